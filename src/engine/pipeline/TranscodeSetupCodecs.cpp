// Set-up of a run, second part: encoder parameters from the source and the options (pixel and
// sample formats, rates, layouts, the filter graph's size), two-pass logs, opening the codecs.

#include <algorithm>
#include <cstring>

#include "engine/pipeline/TranscodeCommon.h"
#include "engine/pipeline/Transcoder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace pipeline {

// Fills the video encoder's fields in this order: size, pixel format, frame rate, the sync method,
// and then the filter graph, whose sink overrides the size, format and aspect chosen before it.
// The function only prepares the encoder, so Run calls it before SetupTwoPass and OpenEncoder.
void TTranscoder::SetupVideoEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodecContext* dec = ost.Source->Dec;
    const AVStream* in = ost.Source->St;
    AVFormatContext* oc = ost.File->Context.get();
    const AVCodec* codec = ost.Out->Encoder;

    // The decoder's format wins; the stream's parameters are the fallback. If neither is known,
    // the stream is refused.
    const AVPixelFormat inFormat =
        dec->pix_fmt != AV_PIX_FMT_NONE ? dec->pix_fmt : static_cast<AVPixelFormat>(in->codecpar->format);
    if (inFormat == AV_PIX_FMT_NONE)
        throw EEngineError("Video pixel format is unknown, stream cannot be encoded");
    const int inWidth = dec->width ? dec->width : in->codecpar->width;
    const int inHeight = dec->height ? dec->height : in->codecpar->height;
    // A requested size is kept only when both dimensions are set. A zero in either one takes the
    // input's whole size.
    if (enc->width == 0 || enc->height == 0) {
        enc->width = inWidth;
        enc->height = inHeight;
    }

    // Pixel format: the requested one, else the input's; the nearest the encoder supports.
    AVPixelFormat want = enc->pix_fmt != AV_PIX_FMT_NONE ? enc->pix_fmt : inFormat;
    const AVPixelFormat* supported = codec->pix_fmts;
    // With strictness above unofficial, MJPEG is limited to these full-range formats. The list
    // ends in AV_PIX_FMT_NONE, as the lookup helpers expect of a format list.
    static const AVPixelFormat kMjpegFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                                  AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
    if (codec->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL)
        supported = kMjpegFormats;
    if (supported && !HasPixFmt(supported, want)) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(want);
        // Passing the alpha flag lets the best-format search weigh losing an alpha channel.
        const bool alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
        const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(supported, want, alpha, nullptr);
        Log(llWarning, "Incompatible pixel format \"%s\" for codec \"%s\", auto-selecting format \"%s\"",
            av_get_pix_fmt_name(want), codec->name, av_get_pix_fmt_name(best));
        want = best;
    }
    enc->pix_fmt = want;

    // Frame rate: the option, else the input's; the nearest the encoder supports.
    AVRational rate = ost.Out->FrameRate;
    // InputFrameRate is stored whether or not a rate was requested.
    ost.InputFrameRate = av_guess_frame_rate(state_.InputFiles[ost.Source->In->FileIndex]->Context.get(),
                                             const_cast<AVStream*>(in), nullptr);
    // The fallback chain is the option, then the guessed rate, then r_frame_rate, then 25/1. For
    // example, an unset option with a guess of 30000/1001 gives 30000/1001.
    if (rate.num <= 0 || rate.den <= 0) rate = ost.InputFrameRate;
    if (rate.num <= 0 || rate.den <= 0) rate = in->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    // Snaps to the encoder's nearest listed rate unless ForceFps is set. For example, 24/1 against
    // {24000/1001, 24/1, 25/1} stays 24/1.
    if (codec->supported_framerates && !ost.Out->ForceFps) {
        const int idx = av_find_nearest_q_idx(rate, codec->supported_framerates);
        rate = codec->supported_framerates[idx];
    }
    // For MPEG-4, av_reduce approximates the rate so that neither numerator nor denominator
    // exceeds 65535. The time base gets the same treatment below.
    if (codec->id == AV_CODEC_ID_MPEG4) av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    ost.FrameRate = rate;
    enc->framerate = rate;
    // One tick per frame: a rate of 25/1 gives a time base of 1/25.
    enc->time_base = av_inv_q(rate);
    if (codec->id == AV_CODEC_ID_MPEG4)
        av_reduce(&enc->time_base.num, &enc->time_base.den, enc->time_base.num, enc->time_base.den, 65535);

    // A negative setting means automatic. AVI gets vfr. Variable-rate muxers get vfr, or
    // passthrough when they store no timestamps. All others get cfr, which becomes vsVsCfr when
    // the input has a single stream and no offset, or when timestamps are copied.
    int vsync = settings_.VideoSyncMethod;
    if (vsync < 0) {
        if (!strcmp(oc->oformat->name, "avi"))
            vsync = vsVfr;
        else
            vsync = (oc->oformat->flags & AVFMT_VARIABLE_FPS)
                        ? ((oc->oformat->flags & AVFMT_NOTIMESTAMPS) ? vsPassthrough : vsVfr)
                        : vsCfr;
        const TInputFile& inFile = *state_.InputFiles[ost.Source->In->FileIndex];
        if (vsync == vsCfr && ((inFile.Context->nb_streams == 1 && inFile.TsOffset == 0) || settings_.CopyTs))
            vsync = vsVsCfr;
    }
    ost.VSync = vsync;
    // Warns when a tick is under a millisecond (above 1000 fps) and constant rate was either
    // forced (1) or chosen automatically for a fixed-rate muxer. The test reads the setting, not
    // the resolved vsync.
    if (av_q2d(enc->time_base) < 0.001 && settings_.VideoSyncMethod != 0 &&
        (settings_.VideoSyncMethod == 1 ||
         (settings_.VideoSyncMethod < 0 && !(oc->oformat->flags & AVFMT_VARIABLE_FPS))))
        Log(llWarning,
            "Frame rate very high for a muxer not effciciently supporting it.\nPlease consider "
            "specifiying a lower framerate, a different muxer or -vsync 2\n");

    // The filter graph decides the final size; the encoder takes the sink's.
    const AVRational inSar = in->sample_aspect_ratio.num ? in->sample_aspect_ratio : dec->sample_aspect_ratio;
    // The graph is built from the input's properties; the encoder's size and pixel format are then
    // taken from its output.
    ost.Graph = MakeGraph(ost, inWidth, inHeight, inFormat, inSar);
    enc->width = ost.Graph->OutWidth();
    enc->height = ost.Graph->OutHeight();
    enc->pix_fmt = ost.Graph->OutFormat();
    // Aspect is a display ratio; the sample ratio is display × height ÷ width. For example, 16/9
    // at 720×576 gives 1.778 × 576 ÷ 720 ≈ 1.422, which ClosestSar turns into a fraction.
    if (ost.Out->Aspect > 0)
        enc->sample_aspect_ratio = ClosestSar(ost.Out->Aspect * enc->height / enc->width);
    else
        enc->sample_aspect_ratio = ost.Graph->OutSar();
    // The stream gets the same ratio so the muxer records what the encoder uses.
    ost.St->sample_aspect_ratio = enc->sample_aspect_ratio;
    // A negative TopFieldFirst leaves the field order as it was.
    if (ost.Out->TopFieldFirst >= 0) enc->field_order = ost.Out->TopFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    // Set only when not given. It is the smaller of the decoder's bits and the format's first
    // component depth, so a 10-bit source into an 8-bit format gives 8.
    if (enc->bits_per_raw_sample == 0) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(enc->pix_fmt);
        if (desc) enc->bits_per_raw_sample = std::min(dec->bits_per_raw_sample, desc->comp[0].depth);
    }
    // Colour properties pass through from the decoder unchanged.
    enc->color_range = dec->color_range;
    enc->color_primaries = dec->color_primaries;
    enc->color_trc = dec->color_trc;
    enc->colorspace = dec->colorspace;
    enc->chroma_sample_location = dec->chroma_sample_location;

    // Forced key frames: comma-separated times in seconds.
    const std::string& kf = ost.Out->ForcedKeyFrames;
    // Each comma-separated item is parsed as a duration in microseconds and rescaled to the
    // encoder time base with rounding. For example, "2.5" at 1/25 gives 2500000 µs, which is 62.5
    // ticks and rounds to 63. Empty or unparsable items are skipped, and the list is then sorted.
    size_t pos = 0;
    // The bound pos <= size lets a trailing comma yield one empty, skipped item. The loop ends
    // when no comma is left.
    while (!kf.empty() && pos <= kf.size()) {
        size_t comma = kf.find(',', pos);
        const std::string item = kf.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int64_t t = 0;
        if (!item.empty() && av_parse_time(&t, item.c_str(), 1) >= 0)
            ost.ForcedKeyFrames.push_back(av_rescale_q(t, kMicroseconds, enc->time_base));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    std::sort(ost.ForcedKeyFrames.begin(), ost.ForcedKeyFrames.end());
    // Both frames are allocated here, once per stream, before encoding begins.
    ost.Filtered = ff::MakeFrame();
    ost.LastFrame = ff::MakeFrame();
}

// Chooses the sample format, rate and channel layout, each the requested value or else the
// input's, adjusted to the encoder's lists. The time base becomes one tick per sample.
void TTranscoder::SetupAudioEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodecContext* dec = ost.Source->Dec;
    const AVCodec* codec = ost.Out->Encoder;

    AVSampleFormat inFormat = dec->sample_fmt != AV_SAMPLE_FMT_NONE
                                  ? dec->sample_fmt
                                  : static_cast<AVSampleFormat>(ost.Source->St->codecpar->format);
    // The requested format wins; otherwise the decoder's, then the stream's.
    AVSampleFormat want = enc->sample_fmt != AV_SAMPLE_FMT_NONE ? enc->sample_fmt : inFormat;
    if (codec->sample_fmts) {
        bool ok = false;
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            ok = ok || *f == want;
        // Fallback order: the planar/packed twin of the wanted format, then the first listed
        // format with at least as many bytes per sample, then the encoder's first. For example,
        // packed s16 against {fltp, s16p} picks s16p.
        if (!ok) {
            // Same layout of planes first, then the same sample size, then the encoder's first.
            AVSampleFormat best = codec->sample_fmts[0];
            // When no format is wanted, the twin is also NONE and the first search finds nothing.
            const AVSampleFormat alt = want == AV_SAMPLE_FMT_NONE
                                           ? want
                                           : av_get_alt_sample_fmt(want, !av_sample_fmt_is_planar(want));
            bool found = false;
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE && !found; ++f)
                if (*f == alt) best = *f, found = true;
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE && !found; ++f)
                if (av_get_bytes_per_sample(*f) >= av_get_bytes_per_sample(want)) best = *f, found = true;
            const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
            // Narrowing the sample size on a lossless codec logs an error but does not stop the
            // set-up.
            if (desc && (desc->props & AV_CODEC_PROP_LOSSLESS) &&
                av_get_bytes_per_sample(best) < av_get_bytes_per_sample(want))
                Log(llError, "Convertion will not be lossless");
            Log(llWarning, "Incompatible sample format \"%s\" for codec \"%s\", auto-selecting format \"%s\"",
                av_get_sample_fmt_name(want), codec->name, av_get_sample_fmt_name(best));
            want = best;
        }
    }
    enc->sample_fmt = want;

    // The rate is the requested one, else the decoder's, else the stream's.
    if (enc->sample_rate <= 0)
        enc->sample_rate = dec->sample_rate ? dec->sample_rate : ost.Source->St->codecpar->sample_rate;
    // Picks the listed rate with the smallest absolute difference; on a tie the earlier entry
    // stays, and the list ends at zero. For example, 44100 against {48000, 32000} gives 48000 (a
    // gap of 3900 against 12100).
    if (codec->supported_samplerates) {
        int best = codec->supported_samplerates[0];
        bool exact = false;
        for (const int* r = codec->supported_samplerates; *r; ++r) {
            if (*r == enc->sample_rate) exact = true;
            if (std::abs(*r - enc->sample_rate) < std::abs(best - enc->sample_rate)) best = *r;
        }
        if (!exact) {
            Log(llWarning, "Requested sampling rate unsupported using closest supported (%d)", best);
            enc->sample_rate = best;
        }
    }

    // With no channels requested, the source's layout is copied. If that layout has no order, the
    // default layout for its channel count is used instead.
    if (enc->ch_layout.nb_channels <= 0) {
        av_channel_layout_uninit(&enc->ch_layout);
        const AVChannelLayout& src =
            dec->ch_layout.nb_channels ? dec->ch_layout : ost.Source->St->codecpar->ch_layout;
        if (src.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&enc->ch_layout, src.nb_channels);
        else
            av_channel_layout_copy(&enc->ch_layout, &src);
    } else if (enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // Only a channel count was requested.
        const int n = enc->ch_layout.nb_channels;
        // Keep the input's layout when only the same channel count was asked for.
        if (dec->ch_layout.nb_channels == n && dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout);
        else
            av_channel_layout_default(&enc->ch_layout, n);
    }
    // The encoder's list ends with a zero-channel entry. An exact match is kept; otherwise the
    // first entry with the same count, else the first entry.
    if (codec->ch_layouts) {
        bool ok = false;
        const AVChannelLayout* sameCount = nullptr;
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
            if (!av_channel_layout_compare(l, &enc->ch_layout)) ok = true;
            if (!sameCount && l->nb_channels == enc->ch_layout.nb_channels) sameCount = l;
        }
        if (!ok) {
            const AVChannelLayout* pick = sameCount ? sameCount : &codec->ch_layouts[0];
            // Uninit releases any custom channel map before the copy replaces the layout.
            av_channel_layout_uninit(&enc->ch_layout);
            av_channel_layout_copy(&enc->ch_layout, pick);
        }
    }
    // One tick per sample: 48000 Hz gives 1/48000.
    enc->time_base = AVRational{1, enc->sample_rate};
}

// Subtitles use a microsecond time base and take the source's size when none was set.
void TTranscoder::SetupSubtitleEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodecContext* dec = ost.Source->Dec;
    enc->time_base = kMicroseconds;
    // Only the width is tested; both dimensions are replaced together.
    if (!enc->width) {
        enc->width = dec->width ? dec->width : ost.Source->St->codecpar->width;
        enc->height = dec->height ? dec->height : ost.Source->St->codecpar->height;
    }
    if (dec->subtitle_header && dec->subtitle_header_size) {
        // One extra zeroed byte follows the copied header, so a text header ends in a terminator.
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
        if (!enc->subtitle_header) throw EEngineError("av_mallocz fail");
        memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
        enc->subtitle_header_size = dec->subtitle_header_size;
    }
}

// Does nothing without a pass number or for non-video streams. Pass 1 sets PASS1 and opens the log
// for writing; any other pass sets PASS2 and loads the log into the encoder. This must precede
// OpenEncoder, which reads these flags and options.
void TTranscoder::SetupTwoPass(OutputStreamRun& ost) {
    if (settings_.Pass == 0 || ost.Out->Type != AVMEDIA_TYPE_VIDEO) return;
    // The log is named "<prefix>-<global index>.log" and capped at 1023 characters.
    const std::string prefix = settings_.PassLogFile.empty() ? "ffmpeg2pass" : settings_.PassLogFile;
    std::string name = FormatText("%s-%d.log", prefix.c_str(), ost.GlobalIndex);
    if (name.size() > 1023) name.resize(1023);
    AVCodecContext* enc = ost.Enc;
    // A "stats" option set by the user is not overwritten. For this encoder no log of its own is
    // opened or loaded.
    if (!strcmp(ost.Out->Encoder->name, "libx264")) {
        // x264 keeps its own statistics file.
        SetOption(ost.Out->EncoderOptions, "stats", name.c_str(), AV_DICT_DONT_OVERWRITE);
    }
    if (settings_.Pass == 1) {
        enc->flags |= AV_CODEC_FLAG_PASS1;
        if (strcmp(ost.Out->Encoder->name, "libx264") != 0) ost.PassLog.OpenForWriting(name);
    } else {
        enc->flags |= AV_CODEC_FLAG_PASS2;
        if (strcmp(ost.Out->Encoder->name, "libx264") != 0) ost.PassLog.LoadInto(enc, name);
    }
}

// Opens the encoder with a copy of its options, then moves the results into the output stream.
// These are the codec parameters, frame rates, time base and side data. For audio, it also builds
// the converter that shapes frames for this encoder.
void TTranscoder::OpenEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodec* codec = ost.Out->Encoder;
    const char* type = TypeName(ost.Out->Type);
    if (!codec)
        throw EEngineError(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                      static_cast<int>(enc->codec_id), ost.FileIndex, ost.St->index, type));
    AVFormatContext* oc = ost.File->Context.get();
    // Muxers that want headers up front get the encoder's extradata as global header data.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // As the reference: automatic threading unless a count was given.
    if (!av_dict_get(ost.Out->EncoderOptions.get(), "threads", nullptr, 0) && settings_.ThreadCount == 0)
        SetOption(ost.Out->EncoderOptions, "threads", "auto", 0);
    // A copy is passed, because avcodec_open2 replaces the dictionary with the options it did not
    // use. The leftover is freed through optsOwner.
    AVDictionary* opts = nullptr;
    av_dict_copy(&opts, ost.Out->EncoderOptions.get(), 0);
    ff::DictionaryPtr optsOwner;
    const int ret = avcodec_open2(enc, codec, &opts);
    optsOwner.reset(opts);
    if (ret < 0)
        throw EEngineError(
            FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                       "parameters such as bit_rate, rate, width or height. Please check error log "
                       "message to find out more detail information.",
                       ost.FileIndex, ost.St->index, type));
    // Parameters are copied after opening, so the extradata and frame size set by the open are
    // included.
    if (avcodec_parameters_from_context(ost.St->codecpar, enc) < 0) throw EEngineError("av_mallocz fail");
    if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) {
        ost.St->avg_frame_rate = ost.FrameRate;
        ost.St->r_frame_rate = ost.FrameRate;
    }
    // The muxer may still change the stream's time base when the header is written.
    ost.St->time_base = av_add_q(enc->time_base, AVRational{0, 1});
    ost.MuxTimeBase = enc->time_base;
    // Each coded side-data entry is copied into new side data on the stream.
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        uint8_t* dst = av_stream_new_side_data(ost.St, sd.type, sd.size);
        if (dst) memcpy(dst, sd.data, sd.size);
    }
    // Accumulates extradata for the "global headers" figure in the final report.
    extraSize_ += enc->extradata_size;
    if (ost.Out->Type == AVMEDIA_TYPE_AUDIO) {
        AudioConverterParams params;
        params.OutFormat = enc->sample_fmt;
        params.OutRate = enc->sample_rate;
        params.OutLayout = enc->ch_layout;
        // Passes 0 when the encoder accepts any frame size, otherwise the fixed frame_size set by
        // avcodec_open2.
        params.FrameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : enc->frame_size;
        params.SmallLastFrame = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
        params.Volume = ost.Out->AudioVolume;
        params.SyncMethod = settings_.AudioSyncMethod;
        params.DriftThreshold = settings_.AudioDriftThreshold;
        ost.Audio = std::make_unique<AudioConverter>(params);
        ost.AudioFrame = ff::MakeFrame();
    }
}

// Opens a decoder only for input streams that need decoding, and throws when one is missing or
// fails to open. The packet time base is set before opening. Each stream's options are copied,
// given "threads=auto" when no count is set, and freed after the open.
void TTranscoder::OpenDecoders() {
    for (auto& ist : inputs_) {
        if (!ist.DecodingNeeded) continue;
        const char* type = TypeName(ist.St->codecpar->codec_type);
        const int fileIndex = ist.In->FileIndex;
        const int streamIndex = ist.St->index;
        if (!ist.In->Decoder || !ist.Dec)
            throw EEngineError(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                          static_cast<int>(ist.St->codecpar->codec_id), fileIndex,
                                          streamIndex, type));
        ist.Dec->pkt_timebase = ist.St->time_base;
        AVDictionary* opts = nullptr;
        av_dict_copy(&opts, ist.In->DecoderOptions.get(), 0);
        if (!av_dict_get(opts, "threads", nullptr, 0) && settings_.ThreadCount == 0)
            av_dict_set(&opts, "threads", "auto", 0);
        const int ret = avcodec_open2(ist.Dec, ist.In->Decoder, &opts);
        av_dict_free(&opts);
        if (ret < 0)
            throw EEngineError(FormatText("Error while opening decoder for input stream #%d.%d (%s)",
                                          fileIndex, streamIndex, type));
        ist.DecoderOpen = true;
    }
}

}  // namespace pipeline
