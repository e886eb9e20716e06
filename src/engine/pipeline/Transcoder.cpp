#include "engine/pipeline/Transcoder.h"

#include "engine/pipeline/ProgressReport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FFLogger.h"
#include "engine/core/InterruptCB.h"
#include "engine/core/MainThread.h"
#include "engine/encoder/EncoderEvents.h"
#include "engine/job/FFmpeg.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

namespace pipeline {

namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
constexpr int64_t kNoPacketWaitUs = 10000;

// A packet the decoder rejected (or, with "xerror", a picture it could only conceal).
class EDecodeError : public EEngineError {
public:
    explicit EDecodeError(int code) : EEngineError(ErrorMessage(code)) {}
};

const char* TypeName(AVMediaType type) {
    static thread_local std::string name;
    name = MediaTypeName(static_cast<int>(type));
    return name.c_str();
}

int64_t MidPred(int64_t a, int64_t b, int64_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The closest fraction with terms up to 255.
AVRational ClosestSar(double value) { return value > 0 ? av_d2q(value, 255) : AVRational{0, 1}; }

void SetOption(ff::DictionaryPtr& dict, const char* key, const char* value, int flags) {
    AVDictionary* raw = dict.release();
    av_dict_set(&raw, key, value, flags);
    dict.reset(raw);
}

bool HasPixFmt(const AVPixelFormat* list, AVPixelFormat fmt) {
    for (; list && *list != AV_PIX_FMT_NONE; ++list)
        if (*list == fmt) return true;
    return false;
}

}  // namespace

TTranscoder::TTranscoder(TCustomFFmpeg& job, TranscodeHooks* hooks)
    : job_(job), state_(job.State()), settings_(job.State().Settings), hooks_(hooks) {
    readPacket_ = ff::MakePacket();
}

TTranscoder::~TTranscoder() {
    for (auto& ost : outputs_) {
        if (ost->PassLog) fclose(ost->PassLog);
        // The library never frees the second pass's statistics it was handed.
        if (ost->Enc) av_freep(&ost->Enc->stats_in);
    }
    if (vstats_) fclose(vstats_);
}

void TTranscoder::Log(int level, const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    TFFLogger::Instance().Log(&job_, static_cast<TLogLevel>(level), buffer);
}

bool TTranscoder::Stopping() const { return state_.StopRequested.load(); }

// ---------------------------------------------------------------------------------------------
// Set-up

void TTranscoder::BuildStreamTable() {
    inputs_.resize(state_.InputStreams.size());
    for (size_t i = 0; i < state_.InputStreams.size(); ++i) {
        InputStreamRun& ist = inputs_[i];
        ist.In = state_.InputStreams[i].get();
        ist.Index = static_cast<int>(i);
        ist.St = ist.In->Stream;
        ist.Dec = ist.In->DecoderContext.get();
        ist.Frame = ff::MakeFrame();
    }
    int global = 0;
    // Joined inputs share one output: slot 0's streams carry every input in its turn.
    joining_ = !state_.OutputFiles.empty() && state_.OutputFiles[0]->Join && state_.InputFiles.size() > 1;
    for (size_t f = 0; f < state_.OutputFiles.size(); ++f) {
        if (joining_ && f > 0) break;
        TOutputFile& file = *state_.OutputFiles[f];
        if (file.Streams.empty())
            throw EEngineError(FormatText("Output file #%d does not contain any stream", static_cast<int>(f)));
        for (auto& out : file.Streams) {
            auto ost = std::make_unique<OutputStreamRun>();
            ost->File = &file;
            ost->Out = out.get();
            ost->FileIndex = static_cast<int>(f);
            ost->GlobalIndex = global++;
            ost->St = out->Stream;
            ost->Enc = out->EncoderContext.get();
            ost->Packet = ff::MakePacket();
            outputs_.push_back(std::move(ost));
        }
    }

    const auto& maps = settings_.StreamMaps;
    if (!maps.empty() && maps.size() != outputs_.size())
        throw EEngineError("Number of stream maps must match number of output streams");

    auto streamIndex = [this](int file, int stream) -> int {
        if (file < 0 || file >= static_cast<int>(state_.InputFiles.size())) return -1;
        const TInputFile& in = *state_.InputFiles[file];
        if (stream < 0 || stream >= in.NbStreams) return -1;
        return in.IstIndex + stream;
    };

    std::vector<bool> used(inputs_.size(), false);
    for (size_t i = 0; i < outputs_.size(); ++i) {
        OutputStreamRun& ost = *outputs_[i];
        const AVMediaType type = ost.Out->Type;
        int source = -1, sync = -1;
        if (!maps.empty()) {
            const TStreamMap& m = maps[i];
            source = streamIndex(m.File, m.Stream);
            if (source < 0) throw EEngineError(FormatText("Could not find input stream #%d.%d", m.File, m.Stream));
            sync = streamIndex(m.SyncFile, m.SyncStream);
            if (sync < 0)
                throw EEngineError(FormatText("Could not find sync stream #%d.%d", m.SyncFile, m.SyncStream));
            const AVMediaType inType = inputs_[source].St->codecpar->codec_type;
            if (inType != type)
                throw EEngineError(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", m.File,
                                              m.Stream, MediaTypeName(inType).c_str(), ost.FileIndex,
                                              ost.St->index, MediaTypeName(type).c_str()));
        } else {
            // The best unused stream of the kind over all inputs; a used one when none is left.
            // Muxers that store cover art as their video (mp3) take attached pictures only.
            const AVOutputFormat* of = ost.File->Context->oformat;
            const bool coverArtOnly = type == AVMEDIA_TYPE_VIDEO &&
                                      avformat_query_codec(of, of->video_codec, 0) == MKTAG('A', 'P', 'I', 'C');
            auto candidate = [&](const InputStreamRun& ist) {
                return !ist.In->Discard && ist.St->codecpar->codec_type == type &&
                       (!joining_ || ist.In->FileIndex == 0) &&
                       (!coverArtOnly || (ist.St->disposition & AV_DISPOSITION_ATTACHED_PIC));
            };
            int64_t bestScore = -1;
            for (size_t j = 0; j < inputs_.size(); ++j) {
                const InputStreamRun& ist = inputs_[j];
                if (used[j] || !candidate(ist)) continue;
                const AVCodecParameters* par = ist.St->codecpar;
                int64_t score = (ist.St->disposition & AV_DISPOSITION_DEFAULT) ? 5000000 : 0;
                if (type == AVMEDIA_TYPE_VIDEO) {
                    score += static_cast<int64_t>(par->width) * par->height;
                    if (ist.St->disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
                } else if (type == AVMEDIA_TYPE_AUDIO) {
                    score += par->ch_layout.nb_channels;
                }
                if (score > bestScore) {
                    bestScore = score;
                    source = static_cast<int>(j);
                }
            }
            if (source < 0) {
                for (size_t j = 0; j < inputs_.size(); ++j) {
                    if (candidate(inputs_[j])) {
                        source = static_cast<int>(j);
                        break;
                    }
                }
            }
            if (source < 0)
                throw EEngineError(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                              ost.FileIndex, ost.St->index, MediaTypeName(type).c_str()));
            sync = source;
        }
        used[source] = true;
        ost.Out->SourceIndex = source;
        ost.Out->SyncIndex = sync;
        ost.Source = &inputs_[source];
        ost.Sync = &inputs_[sync];
        ost.Source->Outputs.push_back(&ost);
        ost.EncodingNeeded = !ost.Out->StreamCopy;
        if (ost.EncodingNeeded) ost.Source->DecodingNeeded = true;
    }

    if (joining_) {
        // Each further input feeds the same streams: its first unused stream of each kind.
        for (auto& p : outputs_) p->JoinSources.assign(1, p->Source);
        for (size_t k = 1; k < state_.InputFiles.size(); ++k) {
            const TInputFile& in = *state_.InputFiles[k];
            TOutputFile* slot = k < state_.OutputFiles.size() ? state_.OutputFiles[k].get() : nullptr;
            for (auto& p : outputs_) {
                OutputStreamRun& ost = *p;
                InputStreamRun* source = nullptr;
                for (int i = 0; i < in.NbStreams && !source; ++i) {
                    InputStreamRun& ist = inputs_[in.IstIndex + i];
                    if (!used[ist.Index] && !ist.In->Discard && ist.St->codecpar->codec_type == ost.Out->Type)
                        source = &ist;
                }
                if (!source)
                    throw EEngineError(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                                  static_cast<int>(k), ost.St->index,
                                                  MediaTypeName(ost.Out->Type).c_str()));
                used[source->Index] = true;
                ost.JoinSources.push_back(source);
                source->Outputs.push_back(&ost);
                if (ost.EncodingNeeded) source->DecodingNeeded = true;
                if (slot && static_cast<size_t>(ost.St->index) < slot->Streams.size()) {
                    slot->Streams[ost.St->index]->SourceIndex = source->Index;
                    slot->Streams[ost.St->index]->SyncIndex = source->Index;
                }
            }
        }
    }

    // The input time past which a stream's packets are of no use to any of its outputs.
    for (auto& ist : inputs_) {
        if (ist.Outputs.empty()) continue;
        int64_t end = 0;
        for (OutputStreamRun* ost : ist.Outputs) {
            if (ost->File->RecordingTime == INT64_MAX) {
                end = INT64_MAX;
                break;
            }
            end = std::max(end, ost->File->RecordingTime + ost->File->StartTime);
        }
        ist.RecordingEnd = end;
    }
}

void TTranscoder::CheckCopyIncompatibilities() {
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.Out->StreamCopy) continue;
        const TOutputOptions& opt = ost.File->Options;
        if (ost.Out->Type == AVMEDIA_TYPE_AUDIO) {
            if (ost.Out->AudioVolume != 256)
                throw EEngineError("-acodec copy and -vol are incompatible (frames are not decoded)");
            if (opt.AudioHook) throw EEngineError("-acodec copy and AudioHook are incompatible (frames are not decoded)");
        } else if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) {
            if (opt.VideoInputHook || opt.VideoOutputHook)
                throw EEngineError("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
            if (opt.FrameInputHook || opt.FrameOutputHook)
                throw EEngineError("-vcodec copy and FrameHook are incompatible (frames are not decoded)");
            if (!settings_.FrameHookModules.empty())
                throw EEngineError("-vcodec copy and -vhook are incompatible (frames are not decoded)");
            if (state_.PreviewFlags != 0)
                throw EEngineError("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        }
    }
}

void TTranscoder::SetupStreamCopy(OutputStreamRun& ost) {
    const AVStream* in = ost.Source->St;
    const AVCodecParameters* src = in->codecpar;
    AVFormatContext* oc = ost.File->Context.get();
    if (src->extradata_size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        throw EEngineError("icodec.extradata_size is invalid (too large)");
    uint32_t codecTag = src->codec_tag;
    if (oc->oformat->codec_tag) {
        unsigned int tag = 0;
        if (av_codec_get_id(oc->oformat->codec_tag, src->codec_tag) != src->codec_id &&
            av_codec_get_tag2(oc->oformat->codec_tag, src->codec_id, &tag))
            codecTag = 0;
    }
    const uint32_t forcedTag = ost.St->codecpar->codec_tag;
    if (avcodec_parameters_copy(ost.St->codecpar, src) < 0) throw EEngineError("av_mallocz fail");
    ost.St->codecpar->codec_tag = forcedTag ? forcedTag : codecTag;
    // The job sets the ratio from "aspect"; otherwise the input's goes on.
    if (ost.St->sample_aspect_ratio.num == 0) ost.St->sample_aspect_ratio = in->sample_aspect_ratio;
    if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) ost.St->codecpar->sample_aspect_ratio = ost.St->sample_aspect_ratio;
    ost.St->time_base = in->time_base;
    ost.St->avg_frame_rate = in->avg_frame_rate;
    ost.St->r_frame_rate = in->r_frame_rate;
    ost.St->disposition = in->disposition;
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& sd = in->side_data[i];
        uint8_t* dst = av_stream_new_side_data(ost.St, sd.type, sd.size);
        if (!dst) throw EEngineError("av_mallocz fail");
        memcpy(dst, sd.data, sd.size);
    }
    ost.MuxTimeBase = in->time_base;
}

std::unique_ptr<VideoFilterGraph> TTranscoder::MakeGraph(OutputStreamRun& ost, int width, int height,
                                                         AVPixelFormat format, AVRational sar) {
    VideoGraphParams params;
    params.InWidth = width;
    params.InHeight = height;
    params.InFormat = format;
    params.InSar = sar;
    params.OutWidth = ost.Enc->width;
    params.OutHeight = ost.Enc->height;
    params.OutFormat = ost.Enc->pix_fmt;
    params.SwsFlags = ost.Out->SwsFlags ? ost.Out->SwsFlags : SWS_BICUBIC;
    params.Filters = ost.Out->Filters;
    params.Deinterlace = ost.Out->Deinterlace || settings_.Deinterlace;
    const AVDictionaryEntry* threads = av_dict_get(ost.Out->EncoderOptions.get(), "threads", nullptr, 0);
    params.Threads = threads ? atoi(threads->value) : 0;
    return std::make_unique<VideoFilterGraph>(params);
}

void TTranscoder::SetupVideoEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodecContext* dec = ost.Source->Dec;
    const AVStream* in = ost.Source->St;
    AVFormatContext* oc = ost.File->Context.get();
    const AVCodec* codec = ost.Out->Encoder;

    const AVPixelFormat inFormat = dec->pix_fmt != AV_PIX_FMT_NONE ? dec->pix_fmt
                                                                   : static_cast<AVPixelFormat>(in->codecpar->format);
    if (inFormat == AV_PIX_FMT_NONE) throw EEngineError("Video pixel format is unknown, stream cannot be encoded");
    const int inWidth = dec->width ? dec->width : in->codecpar->width;
    const int inHeight = dec->height ? dec->height : in->codecpar->height;
    if (enc->width == 0 || enc->height == 0) {
        enc->width = inWidth;
        enc->height = inHeight;
    }

    // Pixel format: the requested one, else the input's; the nearest the encoder supports.
    AVPixelFormat want = enc->pix_fmt != AV_PIX_FMT_NONE ? enc->pix_fmt : inFormat;
    const AVPixelFormat* supported = codec->pix_fmts;
    static const AVPixelFormat kMjpegFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                                  AV_PIX_FMT_NONE};
    if (codec->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL)
        supported = kMjpegFormats;
    if (supported && !HasPixFmt(supported, want)) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(want);
        const bool alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
        const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(supported, want, alpha, nullptr);
        Log(llWarning, "Incompatible pixel format \"%s\" for codec \"%s\", auto-selecting format \"%s\"",
            av_get_pix_fmt_name(want), codec->name, av_get_pix_fmt_name(best));
        want = best;
    }
    enc->pix_fmt = want;

    // Frame rate: the option, else the input's; the nearest the encoder supports.
    AVRational rate = ost.Out->FrameRate;
    ost.InputFrameRate = av_guess_frame_rate(state_.InputFiles[ost.Source->In->FileIndex]->Context.get(),
                                             const_cast<AVStream*>(in), nullptr);
    if (rate.num <= 0 || rate.den <= 0) rate = ost.InputFrameRate;
    if (rate.num <= 0 || rate.den <= 0) rate = in->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    if (codec->supported_framerates && !ost.Out->ForceFps) {
        const int idx = av_find_nearest_q_idx(rate, codec->supported_framerates);
        rate = codec->supported_framerates[idx];
    }
    if (codec->id == AV_CODEC_ID_MPEG4) av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    ost.FrameRate = rate;
    enc->framerate = rate;
    enc->time_base = av_inv_q(rate);
    if (codec->id == AV_CODEC_ID_MPEG4)
        av_reduce(&enc->time_base.num, &enc->time_base.den, enc->time_base.num, enc->time_base.den, 65535);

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
    if (av_q2d(enc->time_base) < 0.001 && settings_.VideoSyncMethod != 0 &&
        (settings_.VideoSyncMethod == 1 ||
         (settings_.VideoSyncMethod < 0 && !(oc->oformat->flags & AVFMT_VARIABLE_FPS))))
        Log(llWarning, "Frame rate very high for a muxer not effciciently supporting it.\nPlease consider "
                       "specifiying a lower framerate, a different muxer or -vsync 2\n");

    // The filter graph decides the final size; the encoder takes the sink's.
    const AVRational inSar = in->sample_aspect_ratio.num ? in->sample_aspect_ratio : dec->sample_aspect_ratio;
    ost.Graph = MakeGraph(ost, inWidth, inHeight, inFormat, inSar);
    enc->width = ost.Graph->OutWidth();
    enc->height = ost.Graph->OutHeight();
    enc->pix_fmt = ost.Graph->OutFormat();
    if (ost.Out->Aspect > 0)
        enc->sample_aspect_ratio = ClosestSar(ost.Out->Aspect * enc->height / enc->width);
    else
        enc->sample_aspect_ratio = ost.Graph->OutSar();
    ost.St->sample_aspect_ratio = enc->sample_aspect_ratio;
    if (ost.Out->TopFieldFirst >= 0)
        enc->field_order = ost.Out->TopFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    if (enc->bits_per_raw_sample == 0) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(enc->pix_fmt);
        if (desc) enc->bits_per_raw_sample = std::min(dec->bits_per_raw_sample, desc->comp[0].depth);
    }
    enc->color_range = dec->color_range;
    enc->color_primaries = dec->color_primaries;
    enc->color_trc = dec->color_trc;
    enc->colorspace = dec->colorspace;
    enc->chroma_sample_location = dec->chroma_sample_location;

    // Forced key frames: comma-separated times in seconds.
    const std::string& kf = ost.Out->ForcedKeyFrames;
    size_t pos = 0;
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
    ost.Filtered = ff::MakeFrame();
    ost.LastFrame = ff::MakeFrame();
}

void TTranscoder::SetupAudioEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodecContext* dec = ost.Source->Dec;
    const AVCodec* codec = ost.Out->Encoder;

    AVSampleFormat inFormat = dec->sample_fmt != AV_SAMPLE_FMT_NONE
                                  ? dec->sample_fmt
                                  : static_cast<AVSampleFormat>(ost.Source->St->codecpar->format);
    AVSampleFormat want = enc->sample_fmt != AV_SAMPLE_FMT_NONE ? enc->sample_fmt : inFormat;
    if (codec->sample_fmts) {
        bool ok = false;
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            ok = ok || *f == want;
        if (!ok) {
            // Same layout of planes first, then the same sample size, then the encoder's first.
            AVSampleFormat best = codec->sample_fmts[0];
            const AVSampleFormat alt = want == AV_SAMPLE_FMT_NONE ? want : av_get_alt_sample_fmt(want, !av_sample_fmt_is_planar(want));
            bool found = false;
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE && !found; ++f)
                if (*f == alt) best = *f, found = true;
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE && !found; ++f)
                if (av_get_bytes_per_sample(*f) >= av_get_bytes_per_sample(want)) best = *f, found = true;
            const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
            if (desc && (desc->props & AV_CODEC_PROP_LOSSLESS) &&
                av_get_bytes_per_sample(best) < av_get_bytes_per_sample(want))
                Log(llError, "Convertion will not be lossless");
            Log(llWarning, "Incompatible sample format \"%s\" for codec \"%s\", auto-selecting format \"%s\"",
                    av_get_sample_fmt_name(want), codec->name, av_get_sample_fmt_name(best));
            want = best;
        }
    }
    enc->sample_fmt = want;

    if (enc->sample_rate <= 0) enc->sample_rate = dec->sample_rate ? dec->sample_rate : ost.Source->St->codecpar->sample_rate;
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

    if (enc->ch_layout.nb_channels <= 0) {
        av_channel_layout_uninit(&enc->ch_layout);
        const AVChannelLayout& src = dec->ch_layout.nb_channels ? dec->ch_layout : ost.Source->St->codecpar->ch_layout;
        if (src.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&enc->ch_layout, src.nb_channels);
        else
            av_channel_layout_copy(&enc->ch_layout, &src);
    } else if (enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = enc->ch_layout.nb_channels;
        // Keep the input's layout when only the same channel count was asked for.
        if (dec->ch_layout.nb_channels == n && dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout);
        else
            av_channel_layout_default(&enc->ch_layout, n);
    }
    if (codec->ch_layouts) {
        bool ok = false;
        const AVChannelLayout* sameCount = nullptr;
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
            if (!av_channel_layout_compare(l, &enc->ch_layout)) ok = true;
            if (!sameCount && l->nb_channels == enc->ch_layout.nb_channels) sameCount = l;
        }
        if (!ok) {
            const AVChannelLayout* pick = sameCount ? sameCount : &codec->ch_layouts[0];
            av_channel_layout_uninit(&enc->ch_layout);
            av_channel_layout_copy(&enc->ch_layout, pick);
        }
    }
    enc->time_base = AVRational{1, enc->sample_rate};
}

void TTranscoder::SetupSubtitleEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodecContext* dec = ost.Source->Dec;
    enc->time_base = kMicroseconds;
    if (!enc->width) {
        enc->width = dec->width ? dec->width : ost.Source->St->codecpar->width;
        enc->height = dec->height ? dec->height : ost.Source->St->codecpar->height;
    }
    if (dec->subtitle_header && dec->subtitle_header_size) {
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
        if (!enc->subtitle_header) throw EEngineError("av_mallocz fail");
        memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
        enc->subtitle_header_size = dec->subtitle_header_size;
    }
}

void TTranscoder::SetupTwoPass(OutputStreamRun& ost) {
    if (settings_.Pass == 0 || ost.Out->Type != AVMEDIA_TYPE_VIDEO) return;
    const std::string prefix = settings_.PassLogFile.empty() ? "ffmpeg2pass" : settings_.PassLogFile;
    std::string name = FormatText("%s-%d.log", prefix.c_str(), ost.GlobalIndex);
    if (name.size() > 1023) name.resize(1023);
    AVCodecContext* enc = ost.Enc;
    if (!strcmp(ost.Out->Encoder->name, "libx264")) {
        // x264 keeps its own statistics file.
        SetOption(ost.Out->EncoderOptions, "stats", name.c_str(), AV_DICT_DONT_OVERWRITE);
    }
    if (settings_.Pass == 1) {
        enc->flags |= AV_CODEC_FLAG_PASS1;
        if (strcmp(ost.Out->Encoder->name, "libx264") != 0) {
            ost.PassLog = fopen(name.c_str(), "wb");
            if (!ost.PassLog) throw EEngineError(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
        }
    } else {
        enc->flags |= AV_CODEC_FLAG_PASS2;
        if (strcmp(ost.Out->Encoder->name, "libx264") != 0) {
            FILE* f = fopen(name.c_str(), "rb");
            if (!f)
                throw EEngineError(
                    FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
            std::string content;
            char buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) content.append(buffer, n);
            fclose(f);
            char* stats = static_cast<char*>(av_malloc(content.size() + 1));
            if (!stats)
                throw EEngineError(FormatText(
                    "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
            memcpy(stats, content.data(), content.size());
            stats[content.size()] = 0;
            av_freep(&enc->stats_in);
            enc->stats_in = stats;
        }
    }
}

void TTranscoder::OpenEncoder(OutputStreamRun& ost) {
    AVCodecContext* enc = ost.Enc;
    const AVCodec* codec = ost.Out->Encoder;
    const char* type = TypeName(ost.Out->Type);
    if (!codec)
        throw EEngineError(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                      static_cast<int>(enc->codec_id), ost.FileIndex, ost.St->index, type));
    AVFormatContext* oc = ost.File->Context.get();
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // As the reference: automatic threading unless a count was given.
    if (!av_dict_get(ost.Out->EncoderOptions.get(), "threads", nullptr, 0) && settings_.ThreadCount == 0)
        SetOption(ost.Out->EncoderOptions, "threads", "auto", 0);
    AVDictionary* opts = nullptr;
    av_dict_copy(&opts, ost.Out->EncoderOptions.get(), 0);
    ff::DictionaryPtr optsOwner;
    const int ret = avcodec_open2(enc, codec, &opts);
    optsOwner.reset(opts);
    if (ret < 0)
        throw EEngineError(FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                                      "parameters such as bit_rate, rate, width or height. Please check error log "
                                      "message to find out more detail information.",
                                      ost.FileIndex, ost.St->index, type));
    if (avcodec_parameters_from_context(ost.St->codecpar, enc) < 0) throw EEngineError("av_mallocz fail");
    if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) {
        ost.St->avg_frame_rate = ost.FrameRate;
        ost.St->r_frame_rate = ost.FrameRate;
    }
    // The muxer may still change the stream's time base when the header is written.
    ost.St->time_base = av_add_q(enc->time_base, AVRational{0, 1});
    ost.MuxTimeBase = enc->time_base;
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        uint8_t* dst = av_stream_new_side_data(ost.St, sd.type, sd.size);
        if (dst) memcpy(dst, sd.data, sd.size);
    }
    extraSize_ += enc->extradata_size;
    if (ost.Out->Type == AVMEDIA_TYPE_AUDIO) {
        AudioConverterParams params;
        params.OutFormat = enc->sample_fmt;
        params.OutRate = enc->sample_rate;
        params.OutLayout = enc->ch_layout;
        params.FrameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : enc->frame_size;
        params.SmallLastFrame = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
        params.Volume = ost.Out->AudioVolume;
        params.SyncMethod = settings_.AudioSyncMethod;
        params.DriftThreshold = settings_.AudioDriftThreshold;
        ost.Audio = std::make_unique<AudioConverter>(params);
        ost.AudioFrame = ff::MakeFrame();
    }
}

void TTranscoder::OpenDecoders() {
    for (auto& ist : inputs_) {
        if (!ist.DecodingNeeded) continue;
        const char* type = TypeName(ist.St->codecpar->codec_type);
        const int fileIndex = ist.In->FileIndex;
        const int streamIndex = ist.St->index;
        if (!ist.In->Decoder || !ist.Dec)
            throw EEngineError(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                          static_cast<int>(ist.St->codecpar->codec_id), fileIndex, streamIndex, type));
        ist.Dec->pkt_timebase = ist.St->time_base;
        AVDictionary* opts = nullptr;
        av_dict_copy(&opts, ist.In->DecoderOptions.get(), 0);
        if (!av_dict_get(opts, "threads", nullptr, 0) && settings_.ThreadCount == 0)
            av_dict_set(&opts, "threads", "auto", 0);
        const int ret = avcodec_open2(ist.Dec, ist.In->Decoder, &opts);
        av_dict_free(&opts);
        if (ret < 0)
            throw EEngineError(
                FormatText("Error while opening decoder for input stream #%d.%d (%s)", fileIndex, streamIndex, type));
        ist.DecoderOpen = true;
    }
}

void TTranscoder::SetupBitstreamFilters(OutputStreamRun& ost) {
    AVCodecParameters* par = ost.St->codecpar;
    AVRational tb = ost.St->time_base;
    for (const std::string& name : ost.Out->BitstreamFilters) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
        if (!filter) throw EEngineError(FormatText("Unknown bitstream filter %s", name.c_str()));
        AVBSFContext* raw = nullptr;
        if (av_bsf_alloc(filter, &raw) < 0) throw EEngineError("av_mallocz fail");
        ff::BsfContextPtr bsf(raw);
        avcodec_parameters_copy(bsf->par_in, par);
        bsf->time_base_in = tb;
        const int ret = av_bsf_init(bsf.get());
        if (ret < 0)
            throw EEngineError(ErrorText(FormatText("%s failed for stream %d, codec %s", name.c_str(), ost.St->index,
                                                    ost.EncodingNeeded ? ost.Out->Encoder->name : "copy"),
                                         ret));
        par = bsf->par_out;
        tb = bsf->time_base_out;
        ost.Bsfs.push_back(std::move(bsf));
    }
    if (!ost.Bsfs.empty()) {
        avcodec_parameters_copy(ost.St->codecpar, par);
        ost.St->time_base = tb;
    }
}

void TTranscoder::CopyMetadataAndChapters() {
    const int nbIn = static_cast<int>(state_.InputFiles.size());
    const int nbOut = static_cast<int>(state_.OutputFiles.size());
    auto selectDict = [](AVFormatContext* ctx, char type, int index, AVDictionary**& out) -> void {
        switch (type) {
        case 'g': out = &ctx->metadata; break;
        case 's':
            if (index < 0 || index >= static_cast<int>(ctx->nb_streams))
                throw EEngineError(FormatText("Invalid %s index %d while processing metadata maps", "stream", index));
            out = &ctx->streams[index]->metadata;
            break;
        case 'c':
            if (index < 0 || index >= static_cast<int>(ctx->nb_chapters))
                throw EEngineError(FormatText("Invalid %s index %d while processing metadata maps", "chapter", index));
            out = &ctx->chapters[index]->metadata;
            break;
        case 'p':
            if (index < 0 || index >= static_cast<int>(ctx->nb_programs))
                throw EEngineError(FormatText("Invalid %s index %d while processing metadata maps", "program", index));
            out = &ctx->programs[index]->metadata;
            break;
        default: out = nullptr;
        }
    };
    for (const TMetadataMap& m : settings_.MetadataMaps) {
        if (m.OutFile < 0 || m.OutFile >= nbOut)
            throw EEngineError(FormatText("Invalid %s index %d while processing metadata maps", "output file", m.OutFile));
        if (m.InFile < 0 || m.InFile >= nbIn)
            throw EEngineError(FormatText("Invalid %s index %d while processing metadata maps", "input file", m.InFile));
        AVDictionary** dst = nullptr;
        AVDictionary** src = nullptr;
        selectDict(state_.OutputFiles[m.OutFile]->Context.get(), m.OutType, m.OutIndex, dst);
        selectDict(state_.InputFiles[m.InFile]->Context.get(), m.InType, m.InIndex, src);
        if (dst && src) av_dict_copy(dst, *src, AV_DICT_DONT_OVERWRITE);
    }
    for (const TChapterMap& m : settings_.ChapterMaps) {
        if (m.InFile < 0 || m.InFile >= nbIn)
            throw EEngineError(FormatText("Invalid input file index %d in chapter mapping.", m.InFile));
        if (m.OutFile < 0 || m.OutFile >= nbOut)
            throw EEngineError(FormatText("Invalid output file index %d in chapter mapping.", m.OutFile));
    }

    auto copyChapters = [this](const TInputFile& in, TOutputFile& out) {
        AVFormatContext* is = in.Context.get();
        AVFormatContext* os = out.Context.get();
        for (unsigned i = 0; i < is->nb_chapters; ++i) {
            const AVChapter* ch = is->chapters[i];
            const int64_t offset = av_rescale_q(in.TsOffset - out.StartTime, kMicroseconds, ch->time_base);
            const int64_t limit = out.RecordingTime == INT64_MAX ? INT64_MAX
                                                                 : av_rescale_q(out.RecordingTime, kMicroseconds, ch->time_base);
            if (ch->end < -offset) continue;
            if (limit != INT64_MAX && ch->start + offset > limit) break;
            AVChapter** grown = static_cast<AVChapter**>(
                av_realloc_array(os->chapters, os->nb_chapters + 1, sizeof(*os->chapters)));
            if (!grown) throw EEngineError("av_mallocz fail");
            os->chapters = grown;
            AVChapter* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!copy) throw EEngineError("av_mallocz fail");
            copy->id = ch->id;
            copy->time_base = ch->time_base;
            copy->start = std::max<int64_t>(0, ch->start + offset);
            copy->end = limit == INT64_MAX ? ch->end + offset : std::min(limit, ch->end + offset);
            if (!settings_.MetadataChaptersManual) av_dict_copy(&copy->metadata, ch->metadata, 0);
            os->chapters[os->nb_chapters++] = copy;
        }
    };

    for (int o = 0; o < nbOut; ++o) {
        TOutputFile& out = *state_.OutputFiles[o];
        AVFormatContext* oc = out.Context.get();
        // Chapters: an explicit map, else the first input that has any.
        bool chaptersMapped = false;
        for (const TChapterMap& m : settings_.ChapterMaps) {
            if (m.OutFile != o) continue;
            chaptersMapped = true;
            copyChapters(*state_.InputFiles[m.InFile], out);
        }
        if (!chaptersMapped && oc->nb_chapters == 0) {
            for (const auto& in : state_.InputFiles) {
                if (in->Context->nb_chapters) {
                    copyChapters(*in, out);
                    break;
                }
            }
        }
        if (!settings_.MetadataGlobalManual && !state_.InputFiles.empty()) {
            av_dict_copy(&oc->metadata, state_.InputFiles[0]->Context->metadata, AV_DICT_DONT_OVERWRITE);
            for (const char* key : {"duration", "creation_time", "company_name", "product_name", "product_version"})
                av_dict_set(&oc->metadata, key, nullptr, 0);
        }
    }
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!settings_.MetadataStreamsManual)
            av_dict_copy(&ost.St->metadata, ost.Source->St->metadata, AV_DICT_DONT_OVERWRITE);
        if (ost.EncodingNeeded) {
            const bool bitexact = (ost.Enc->flags & AV_CODEC_FLAG_BITEXACT) != 0;
            av_dict_set(&ost.St->metadata, "encoder",
                        bitexact ? "Lavc" : FormatText("%s %s", LIBAVCODEC_IDENT, ost.Out->Encoder->name).c_str(), 0);
            av_dict_set(&ost.St->metadata, "duration", nullptr, 0);
        }
    }
}

void TTranscoder::LogStreamMapping() {
    Log(llVerbose, "Stream mapping:");
    for (auto& p : outputs_) {
        const OutputStreamRun& ost = *p;
        std::string line = FormatText("  Stream #%d.%d -> #%d.%d (%s)", ost.Source->In->FileIndex, ost.Source->St->index,
                                      ost.FileIndex, ost.St->index, TypeName(ost.Out->Type));
        if (ost.Sync != ost.Source)
            line += FormatText(" [sync #%d.%d (%s)]", ost.Sync->In->FileIndex, ost.Sync->St->index,
                               TypeName(ost.Sync->St->codecpar->codec_type));
        Log(llVerbose, "%s", line.c_str());
    }
}

void TTranscoder::WriteHeaders() {
    bool allRtp = !state_.OutputFiles.empty();
    std::vector<AVFormatContext*> written;
    for (size_t f = 0; f < state_.OutputFiles.size(); ++f) {
        TOutputFile& out = *state_.OutputFiles[f];
        AVFormatContext* oc = out.Context.get();
        if (std::find(written.begin(), written.end(), oc) != written.end()) continue;
        InstallInterruptCallback(oc);
        AVDictionary* opts = nullptr;
        av_dict_copy(&opts, out.MuxerOptions.get(), 0);
        const int ret = avformat_write_header(oc, &opts);
        av_dict_free(&opts);
        if (ret < 0) {
            LogStreamMapping();
            const std::string text =
                FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", static_cast<int>(f));
            Log(llError, "%s", text.c_str());
            throw EEngineError(text);
        }
        written.push_back(oc);
        if (strcmp(oc->oformat->name, "rtp") != 0) allRtp = false;
    }
    headersWritten_ = true;
    if (allRtp) {
        std::vector<AVFormatContext*> contexts(written);
        char sdp[16384];
        av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof(sdp));
        Log(llInfo, "SDP:\r\n%s", sdp);
    }
}

// ---------------------------------------------------------------------------------------------
// Main loop

int TTranscoder::ChooseInputFile(bool& limitReached) {
    limitReached = false;
    if (joining_) {
        // Only the input being appended is read.
        bool active = false;
        for (auto& p : outputs_) {
            if (p->FrameNumber >= p->Out->MaxFrames) {
                limitReached = true;
                return -1;
            }
            active = active || !p->Finished;
        }
        // An input that had nothing to give is tried again after the loop's short wait.
        if (!active || currentInput_ >= static_cast<int>(state_.InputFiles.size()) || noPacket_[currentInput_])
            return -1;
        return currentInput_;
    }
    int fileIndex = -1;
    double iptsMin = 1e100, optsMin = 1e100;
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        InputStreamRun& ist = *ost.Source;
        const int f = ist.In->FileIndex;
        // Any stream at its frame limit ("vframes", "aframes", "dframes") ends the job.
        if (ost.FrameNumber >= ost.Out->MaxFrames) {
            limitReached = true;
            return -1;
        }
        if (ost.Finished || ist.In->IsPastRecordingTime || noPacket_[f]) continue;
        const double opts = ost.LastMuxDts == AV_NOPTS_VALUE
                                ? -1e100
                                : static_cast<double>(av_rescale_q(ost.LastMuxDts, ost.St->time_base, kMicroseconds));
        const double ipts = static_cast<double>(ist.In->Pts);
        if (!state_.InputFiles[f]->EofReached) {
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (settings_.InputSync) fileIndex = f;
            }
            if (opts < optsMin) {
                optsMin = opts;
                if (!settings_.InputSync) fileIndex = f;
            }
        }
    }
    return fileIndex;
}

bool TTranscoder::NextJoinInput() {
    const int next = currentInput_ + 1;
    if (next >= static_cast<int>(state_.InputFiles.size())) return false;
    // The input just ended reaches as far as its latest picture or sample; the next one starts
    // there, so the output's timestamps go on without a gap or an overlap.
    int64_t end = 0;
    for (auto& p : outputs_) {
        const TInputStream& in = *p->Source->In;
        end = std::max(end, in.NextPts != AV_NOPTS_VALUE ? in.NextPts : in.Pts);
    }
    TInputFile& input = *state_.InputFiles[next];
    input.TsOffset += end;
    TOutputFile* slot = static_cast<size_t>(next) < state_.OutputFiles.size() ? state_.OutputFiles[next].get() : nullptr;
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        InputStreamRun* source = ost.JoinSources[next];
        ost.Source = source;
        ost.Sync = source;
        // The slot's records hold the same settings; hooks and limits read them from there.
        if (slot && static_cast<size_t>(ost.St->index) < slot->Streams.size()) {
            ost.File = slot;
            ost.Out = slot->Streams[ost.St->index].get();
        }
        if (!ost.EncodingNeeded || ost.Out->Type != AVMEDIA_TYPE_VIDEO) continue;
        // The encoder goes on with the first input's format; this input is scaled to it.
        const AVCodecParameters* par = source->St->codecpar;
        const int width = source->Dec->width ? source->Dec->width : par->width;
        const int height = source->Dec->height ? source->Dec->height : par->height;
        const AVPixelFormat format = source->Dec->pix_fmt != AV_PIX_FMT_NONE
                                         ? source->Dec->pix_fmt
                                         : static_cast<AVPixelFormat>(par->format);
        const AVRational sar =
            source->St->sample_aspect_ratio.num ? source->St->sample_aspect_ratio : source->Dec->sample_aspect_ratio;
        ost.Graph = MakeGraph(ost, width, height, format, sar);
        ost.InputFrameRate = av_guess_frame_rate(input.Context.get(), source->St, nullptr);
    }
    currentInput_ = next;
    lastFileIndex_ = next;
    return true;
}

void TTranscoder::MainLoop() {
    noPacket_.assign(state_.InputFiles.size(), false);
    while (!Stopping()) {
        job_.CheckPoint();
        if (Stopping()) break;
        bool limitReached = false;
        const int fileIndex = ChooseInputFile(limitReached);
        if (limitReached) break;
        if (fileIndex < 0) {
            if (std::find(noPacket_.begin(), noPacket_.end(), true) != noPacket_.end()) {
                std::fill(noPacket_.begin(), noPacket_.end(), false);
                av_usleep(kNoPacketWaitUs);
                continue;
            }
            break;
        }
        // "fs": the first output's size limit.
        const TOutputFile& first = *state_.OutputFiles[0];
        if (first.LimitFileSize && first.Context->pb && static_cast<uint64_t>(avio_tell(first.Context->pb)) >= first.LimitFileSize)
            break;

        TInputFile& in = *state_.InputFiles[fileIndex];
        AVPacket* pkt = readPacket_.get();
        reading_ = true;
        const int ret = av_read_frame(in.Context.get(), pkt);
        reading_ = false;
        if (ret == AVERROR(EAGAIN)) {
            noPacket_[fileIndex] = true;
            continue;
        }
        if (ret < 0) {
            in.EofReached = true;
            // Drain the decoders of this input so its last frames reach the outputs in time.
            for (int i = 0; i < in.NbStreams; ++i) {
                InputStreamRun& ist = inputs_[in.IstIndex + i];
                if (!ist.Outputs.empty() && ist.DecodingNeeded && !ist.Flushed) HandlePacket(ist, nullptr);
            }
            if (joining_) {
                if (!NextJoinInput()) break;
                continue;
            }
            if (settings_.Shortest) break;
            continue;
        }
        std::fill(noPacket_.begin(), noPacket_.end(), false);
        lastFileIndex_ = fileIndex;

        if (settings_.Dump) av_pkt_dump_log2(nullptr, AV_LOG_INFO, pkt, settings_.HexDump, in.Context->streams[pkt->stream_index]);

        if (pkt->stream_index >= in.NbStreams) {
            av_packet_unref(pkt);
            continue;
        }
        InputStreamRun& ist = inputs_[in.IstIndex + pkt->stream_index];
        if (ist.Outputs.empty() || ist.In->Discard) {
            av_packet_unref(pkt);
            continue;
        }

        const int64_t offset = av_rescale_q(in.TsOffset, kMicroseconds, ist.St->time_base);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
        if (ist.In->TsScale != 1.0) {
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = llrint(pkt->pts * ist.In->TsScale);
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = llrint(pkt->dts * ist.In->TsScale);
        }

        // Formats with timestamp discontinuities: a jump beyond the threshold moves the offset.
        if (pkt->dts != AV_NOPTS_VALUE && ist.NextDts != AV_NOPTS_VALUE && !settings_.CopyTs &&
            (in.Context->iformat->flags & AVFMT_TS_DISCONT)) {
            const int64_t pktDts = av_rescale_q(pkt->dts, ist.St->time_base, kMicroseconds);
            const int64_t delta = pktDts - ist.NextDts;
            const int64_t threshold = static_cast<int64_t>(settings_.DtsDeltaThreshold * AV_TIME_BASE);
            if (delta < -threshold || delta > threshold || pktDts + AV_TIME_BASE / 10 < std::max(ist.In->Pts, ist.Dts)) {
                in.TsOffset -= delta;
                if (settings_.Verbosity > 2)
                    Log(llVerbose, "timestamp discontinuity %d, new offset= %d", static_cast<int>(delta),
                        static_cast<int>(in.TsOffset));
                pkt->dts -= av_rescale_q(delta, kMicroseconds, ist.St->time_base);
                if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= av_rescale_q(delta, kMicroseconds, ist.St->time_base);
            }
        }

        // Recording time: packets at or past start + duration are of no use. The decoding time
        // decides, so reordered pictures shown before the end still reach the decoder.
        if (ist.RecordingEnd != INT64_MAX) {
            const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (ts == AV_NOPTS_VALUE) {
                Log(llDebug, "no timestamp information to check whether recording time exhausted or not.");
            } else if (av_compare_ts(ts, ist.St->time_base, ist.RecordingEnd, kMicroseconds) >= 0) {
                ist.In->IsPastRecordingTime = true;
                av_packet_unref(pkt);
                continue;
            }
        }

        HandlePacket(ist, pkt);
        av_packet_unref(pkt);

        const int64_t now = av_gettime_relative();
        if (now - lastReportTime_ > state_.ProgressInterval) {
            Report(false);
            lastReportTime_ = now;
        }
    }
}

void TTranscoder::HandlePacket(InputStreamRun& ist, AVPacket* pkt) {
    try {
        ProcessInputPacket(ist, pkt);
    } catch (const EDecodeError&) {
        // Only decoding errors are skipped; encoding, filtering and writing failures end the job.
        const std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.In->FileIndex,
                                            ist.St->index, TypeName(ist.St->codecpar->codec_type));
        if (settings_.ExitOnError) throw EEngineError(text);
        if (settings_.Verbosity >= 0) Log(llVerbose, "%s", text.c_str());
    }
}

void TTranscoder::ProcessInputPacket(InputStreamRun& ist, const AVPacket* pkt) {
    const AVStream* st = ist.St;
    if (!ist.SawFirstTs) {
        ist.Dts = st->avg_frame_rate.num && ist.Dec && ist.Dec->has_b_frames
                      ? -static_cast<int64_t>(ist.Dec->has_b_frames * AV_TIME_BASE / av_q2d(st->avg_frame_rate))
                      : 0;
        ist.In->Pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist.DecodingNeeded) {
            ist.Dts += av_rescale_q(pkt->pts, st->time_base, kMicroseconds);
            ist.In->Pts = ist.Dts;
        }
        ist.SawFirstTs = true;
    }
    if (ist.NextDts == AV_NOPTS_VALUE) ist.NextDts = ist.Dts;
    if (ist.In->NextPts == AV_NOPTS_VALUE) ist.In->NextPts = ist.In->Pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist.NextDts = ist.Dts = av_rescale_q(pkt->dts, st->time_base, kMicroseconds);
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !ist.DecodingNeeded) ist.In->NextPts = ist.In->Pts = ist.Dts;
    }

    if (settings_.RateEmulation && pkt) {
        // Wait until the packet is due, in short steps so that a stop is not held up.
        for (;;) {
            const int64_t ahead = ist.In->Pts - (av_gettime_relative() - ist.Start);
            if (ahead <= 1000 || Stopping()) break;
            av_usleep(static_cast<unsigned>(std::min<int64_t>(ahead, 50000)));
        }
    }

    if (ist.DecodingNeeded) {
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO: DecodeVideo(ist, pkt); break;
        case AVMEDIA_TYPE_AUDIO: DecodeAudio(ist, pkt); break;
        case AVMEDIA_TYPE_SUBTITLE: DecodeSubtitle(ist, pkt); break;
        default: break;
        }
        if (!pkt) ist.Flushed = true;
    } else if (pkt) {
        // Nothing decoded: the next timestamps follow from the packet's duration.
        ist.Dts = ist.NextDts;
        int64_t duration = 0;
        if (pkt->duration) {
            duration = av_rescale_q(pkt->duration, st->time_base, kMicroseconds);
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
            if (rate.num) duration = av_rescale_q(1, av_inv_q(rate), kMicroseconds);
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->codecpar->sample_rate &&
                   st->codecpar->frame_size) {
            duration = static_cast<int64_t>(AV_TIME_BASE) * st->codecpar->frame_size / st->codecpar->sample_rate;
        }
        ist.NextDts += duration;
        ist.In->Pts = ist.Dts;
        ist.In->NextPts = ist.NextDts;
    }
    if (!pkt) return;
    for (OutputStreamRun* ost : ist.Outputs)
        if (!ost->EncodingNeeded) StreamCopy(ist, *ost, pkt);
}

void TTranscoder::DecodeVideo(InputStreamRun& ist, const AVPacket* pkt) {
    int ret = avcodec_send_packet(ist.Dec, pkt);
    if (ret < 0 && ret != AVERROR_EOF) throw EDecodeError(ret);
    int pictures = 0;
    for (;;) {
        AVFrame* frame = ist.Frame.get();
        ret = avcodec_receive_frame(ist.Dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) throw EDecodeError(ret);
        ++pictures;
        HandleVideoFrame(ist, frame);
        av_frame_unref(frame);
    }
    // Packed bitstreams (several pictures in one packet) are worth a note.
    if (pkt && pictures > 1 &&
        (settings_.Verbosity > 1 || (settings_.Verbosity > 0 && !ist.MultipleFramesLogged))) {
        Log(llError, "Multiple frames in a packet from stream %d", ist.St->index);
        ist.MultipleFramesLogged = true;
    }
    if (!pkt) {
        // The end: pictures still inside the filter graphs come out now.
        for (OutputStreamRun* ost : ist.Outputs)
            if (ost->EncodingNeeded && ost->Graph) FilterVideo(*ost, nullptr);
    }
}

void TTranscoder::HandleVideoFrame(InputStreamRun& ist, AVFrame* frame) {
    const AVStream* st = ist.St;
    // With "xerror" a picture the decoder could only conceal counts as a decoding error.
    if (settings_.ExitOnError && (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)))
        throw EDecodeError(AVERROR_INVALIDDATA);
    const int64_t best = frame->best_effort_timestamp;
    if (best != AV_NOPTS_VALUE) ist.In->Pts = av_rescale_q(best, st->time_base, kMicroseconds);
    else ist.In->Pts = ist.In->NextPts;
    int64_t duration = 0;
    if (frame->pkt_duration > 0) {
        duration = av_rescale_q(frame->pkt_duration, st->time_base, kMicroseconds);
    } else {
        const AVRational rate = av_guess_frame_rate(nullptr, const_cast<AVStream*>(st), frame);
        if (rate.num > 0 && rate.den > 0) duration = av_rescale_q(1, av_inv_q(rate), kMicroseconds);
    }
    ist.In->NextPts = ist.In->Pts + duration;
    frame->pts = ist.In->Pts;

    if (hooks_ && hooks_->HasInputHooks()) {
        hooks_->InputPicture(ist.Index, *frame, ist.In->Pts);
        frame->pts = ist.In->Pts;  // a replaced picture keeps the decoded one's time
    }

    for (OutputStreamRun* ost : ist.Outputs) {
        if (!ost->EncodingNeeded || ost->Finished || Stopping()) continue;
        FilterVideo(*ost, frame);
    }
}

void TTranscoder::FilterVideo(OutputStreamRun& ost, AVFrame* frame) {
    if (frame) {
        const VideoGraphParams& p = ost.Graph->Params();
        if (frame->width != p.InWidth || frame->height != p.InHeight || frame->format != p.InFormat) {
            Log(llInfo, "Input stream #%d.%d frame changed from size:%dx%d fmt:%s to size:%dx%d fmt:%s",
                ost.Source->In->FileIndex, ost.Source->St->index, p.InWidth, p.InHeight,
                av_get_pix_fmt_name(p.InFormat), frame->width, frame->height,
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
            // Drain what the old graph holds, then continue with one for the new size.
            FilterVideo(ost, nullptr);
            ost.Graph = MakeGraph(ost, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->sample_aspect_ratio);
        }
        const int64_t input = frame->pts;
        frame->pts = input == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : input - ost.File->StartTime;
        if (frame->pts != AV_NOPTS_VALUE && frame->pts < 0) {
            frame->pts = input;  // before the output's start: not wanted
            return;
        }
        ost.Graph->Push(frame);
        frame->pts = input;
    } else {
        ost.Graph->Push(nullptr);
    }
    for (;;) {
        AVFrame* filtered = ost.Filtered.get();
        const int ret = ost.Graph->Pull(filtered);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) throw EEngineError(ErrorText("Error while filtering", ret));
        if (filtered->pts != AV_NOPTS_VALUE) filtered->pts = av_rescale_q(filtered->pts, ost.Graph->OutTimeBase(), kMicroseconds);
        // Without user filters the picture keeps its own duration, for the frame-rate sync.
        int64_t duration = 0;
        if (ost.Out->Filters.empty() && filtered->pkt_duration > 0)
            duration = lrint(filtered->pkt_duration * av_q2d(ost.Source->St->time_base) / av_q2d(ost.Enc->time_base));
        if (!ost.Finished && !Stopping()) DoVideoOut(ost, filtered, duration);
        av_frame_unref(filtered);
    }
}

bool TTranscoder::CheckRecordingTime(OutputStreamRun& ost) {
    const int64_t limit = ost.File->RecordingTime;
    if (limit != INT64_MAX &&
        av_compare_ts(ost.SyncOpts, ost.Enc->time_base, limit, kMicroseconds) >= 0) {
        CloseOutputStream(ost);
        return false;
    }
    return true;
}

void TTranscoder::CloseOutputStream(OutputStreamRun& ost) { ost.Finished = true; }

void TTranscoder::DoVideoOut(OutputStreamRun& ost, AVFrame* picture, int64_t frameDuration) {
    AVCodecContext* enc = ost.Enc;
    double syncIpts = static_cast<double>(picture->pts) / AV_TIME_BASE / av_q2d(enc->time_base);
    // A picture lasts one input frame, at most one output frame.
    double duration = 1.0;
    if (ost.InputFrameRate.num > 0 && ost.InputFrameRate.den > 0)
        duration = 1.0 / (av_q2d(ost.InputFrameRate) * av_q2d(enc->time_base));
    if (ost.FrameRate.num > 0) duration = std::min(duration, 1.0 / (av_q2d(ost.FrameRate) * av_q2d(enc->time_base)));
    if (frameDuration > 0) duration = static_cast<double>(frameDuration);

    ost.VSyncState.SyncOpts = ost.SyncOpts;
    ost.VSyncState.FrameNumber = ost.FrameNumber;
    const VideoSyncResult sync = DecideVideoFrames(ost.VSyncState, ost.VSync, syncIpts, duration, ost.Out->MaxFrames);
    ost.SyncOpts = ost.VSyncState.SyncOpts;
    const int64_t nbFrames = sync.Frames, nb0Frames = sync.FromPrevious;
    if (sync.DroppedPrevious) {
        ++framesDrop_;
        if (settings_.Verbosity > 2) Log(llVerbose, "*** drop!");
    }
    if (sync.Duplicated) {
        framesDup_ += sync.Duplicated;
        if (settings_.Verbosity > 2) Log(llVerbose, "*** %d dup!", static_cast<int>(nbFrames - 1));
    }

    for (int64_t i = 0; i < nbFrames; ++i) {
        if (Stopping()) break;
        AVFrame* in = (i < nb0Frames && ost.LastFrame->buf[0]) ? ost.LastFrame.get() : picture;
        if (!CheckRecordingTime(ost)) return;
        ff::FramePtr copy;
        AVFrame* toEncode = in;
        if (hooks_ && hooks_->HasOutputHooks(*ost.Out)) {
            // Hooks draw on their own copy; a duplicate starts again from the filtered picture.
            copy = ff::MakeFrame();
            if (av_frame_ref(copy.get(), in) < 0 || av_frame_make_writable(copy.get()) < 0)
                throw EEngineError("Cannot allocate temp picture, check pix fmt");
            hooks_->OutputPicture(*ost.Out, *copy, static_cast<int>(ost.FrameNumber),
                                  av_rescale_q(ost.SyncOpts, enc->time_base, kMicroseconds));
            toEncode = copy.get();
        }
        toEncode->pts = ost.SyncOpts;
        // "sameq": the quantiser the source picture was coded with, when the decoder tells it.
        toEncode->quality = ost.Out->SameQuant && in->quality > 0 ? in->quality : enc->global_quality;
        toEncode->pict_type = AV_PICTURE_TYPE_NONE;
        if (ost.ForcedKeyFrameIndex < ost.ForcedKeyFrames.size() &&
            toEncode->pts >= ost.ForcedKeyFrames[ost.ForcedKeyFrameIndex]) {
            toEncode->pict_type = AV_PICTURE_TYPE_I;
            ++ost.ForcedKeyFrameIndex;
        }
        if (ost.FirstPts == AV_NOPTS_VALUE) ost.FirstPts = ost.SyncOpts;
        EncodeFrame(ost, toEncode);
        ost.SyncOpts++;
        ost.FrameNumber++;
    }
    if (picture != ost.LastFrame.get()) {
        av_frame_unref(ost.LastFrame.get());
        av_frame_ref(ost.LastFrame.get(), picture);
    }
}

void TTranscoder::DecodeAudio(InputStreamRun& ist, const AVPacket* pkt) {
    int ret = avcodec_send_packet(ist.Dec, pkt);
    if (ret < 0 && ret != AVERROR_EOF) throw EDecodeError(ret);
    for (;;) {
        AVFrame* frame = ist.Frame.get();
        ret = avcodec_receive_frame(ist.Dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) throw EDecodeError(ret);
        HandleAudioFrame(ist, frame);
        av_frame_unref(frame);
    }
}

void TTranscoder::HandleAudioFrame(InputStreamRun& ist, AVFrame* frame) {
    const AVStream* st = ist.St;
    if (settings_.ExitOnError && (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)))
        throw EDecodeError(AVERROR_INVALIDDATA);
    if (frame->pts != AV_NOPTS_VALUE) ist.In->Pts = av_rescale_q(frame->pts, st->time_base, kMicroseconds);
    else ist.In->Pts = ist.In->NextPts;
    const int rate = frame->sample_rate;
    if (rate <= 0) return;
    ist.In->NextPts = ist.In->Pts + static_cast<int64_t>(frame->nb_samples) * AV_TIME_BASE / rate;
    const int64_t pts = ist.In->Pts;

    // The audio hook sees the decoded samples before any volume change, as one buffer.
    for (OutputStreamRun* ost : ist.Outputs) {
        if (ost->EncodingNeeded && ost->File->Options.AudioHook && state_.Callbacks.OnAudioHook) {
            CallAudioHook(*frame, pts);
            break;
        }
    }

    for (OutputStreamRun* ost : ist.Outputs) {
        if (!ost->EncodingNeeded || ost->Finished || Stopping()) continue;
        const int64_t rel = pts - ost->File->StartTime;
        const int64_t end = rel + static_cast<int64_t>(frame->nb_samples) * AV_TIME_BASE / rate;
        if (end <= 0) continue;  // before the output's start
        ff::FramePtr ref = ff::MakeFrame();
        if (av_frame_ref(ref.get(), frame) < 0) throw EEngineError("Out of memory in do_audio_out");
        AudioFormat before = ost->Audio->InputFormat();
        ost->Audio->Push(ref.get(), av_rescale_q(rel, kMicroseconds, AVRational{1, rate}));
        const AudioFormat after = ost->Audio->InputFormat();
        if (before.Rate && (before.Rate != after.Rate || before.Format != after.Format || before.Channels != after.Channels))
            Log(llInfo, "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
                ist.In->FileIndex, st->index, before.Rate, av_get_sample_fmt_name(before.Format), before.Channels,
                after.Rate, av_get_sample_fmt_name(after.Format), after.Channels);
        while (!ost->Finished && ost->Audio->Pull(ost->AudioFrame.get(), false)) DoAudioOut(*ost, ost->AudioFrame.get());
    }
}

void TTranscoder::CallAudioHook(const AVFrame& frame, int64_t pts) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const int size = av_samples_get_buffer_size(nullptr, channels, frame.nb_samples, format, 1);
    if (size <= 0) return;
    uint8_t* data = frame.extended_data[0];
    AVSampleFormat handed = format;
    if (av_sample_fmt_is_planar(format) && channels > 1) {
        // Planes are separate buffers; the hook gets the samples interleaved instead.
        hookBuffer_.resize(static_cast<size_t>(size));
        const int bytes = av_get_bytes_per_sample(format);
        for (int c = 0; c < channels; ++c) {
            const uint8_t* plane = frame.extended_data[c];
            for (int i = 0; i < frame.nb_samples; ++i)
                memcpy(&hookBuffer_[(static_cast<size_t>(i) * channels + c) * bytes], plane + static_cast<size_t>(i) * bytes,
                       bytes);
        }
        data = hookBuffer_.data();
        handed = av_get_packed_sample_fmt(format);
    }
    state_.Callbacks.OnAudioHook(job_, pts, data, size, frame.sample_rate, channels, handed);
}

void TTranscoder::DoAudioOut(OutputStreamRun& ost, AVFrame* frame) {
    if (frame->pts == AV_NOPTS_VALUE || settings_.AudioSyncMethod < 0) frame->pts = ost.SyncOpts;
    ost.SyncOpts = frame->pts;
    if (!CheckRecordingTime(ost)) return;
    if (ost.FrameNumber >= ost.Out->MaxFrames) {
        CloseOutputStream(ost);
        return;
    }
    ost.SyncOpts = frame->pts + frame->nb_samples;
    if (ost.FirstPts == AV_NOPTS_VALUE) ost.FirstPts = frame->pts;
    ost.FrameNumber++;
    EncodeFrame(ost, frame);
}

void TTranscoder::DecodeSubtitle(InputStreamRun& ist, const AVPacket* pkt) {
    if (!pkt) return;
    AVSubtitle sub{};
    int got = 0;
    const int ret = avcodec_decode_subtitle2(ist.Dec, &sub, &got, const_cast<AVPacket*>(pkt));
    if (ret < 0) throw EDecodeError(ret);
    if (!got) return;
    struct SubtitleOwner {
        AVSubtitle* s;
        ~SubtitleOwner() { avsubtitle_free(s); }
    } owner{&sub};
    int64_t pts = sub.pts != AV_NOPTS_VALUE ? sub.pts : (pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, ist.St->time_base, kMicroseconds) : AV_NOPTS_VALUE);
    for (OutputStreamRun* ost : ist.Outputs) {
        if (!ost->EncodingNeeded || ost->Finished) continue;
        if (pts == AV_NOPTS_VALUE) throw EEngineError("Subtitle packets must have a pts");
        const int64_t rel = pts - ost->File->StartTime;
        if (rel < 0) continue;
        if (ost->File->RecordingTime != INT64_MAX && rel >= ost->File->RecordingTime) {
            CloseOutputStream(*ost);
            continue;
        }
        // DVB subtitles need one packet to show and one to clear.
        const int count = ost->Enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            AVSubtitle copy = sub;
            copy.pts = rel + av_rescale_q(copy.start_display_time, AVRational{1, 1000}, kMicroseconds);
            copy.end_display_time -= copy.start_display_time;
            copy.start_display_time = 0;
            if (i == 1) copy.num_rects = 0;
            std::vector<uint8_t> buffer(1024 * 1024);
            const int size = avcodec_encode_subtitle(ost->Enc, buffer.data(), static_cast<int>(buffer.size()), &copy);
            if (size < 0) throw EEngineError("Subtitle encoding failed");
            AVPacket* out = ost->Packet.get();
            av_packet_unref(out);
            if (av_new_packet(out, size) < 0) throw EEngineError("Subtitle encoding failed");
            memcpy(out->data, buffer.data(), size);
            out->pts = av_rescale_q(copy.pts, kMicroseconds, ost->MuxTimeBase);
            out->duration = av_rescale_q(copy.end_display_time, AVRational{1, 1000}, ost->MuxTimeBase);
            if (ost->Enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE && i == 1)
                out->pts += av_rescale_q(copy.end_display_time, AVRational{1, 1000}, ost->MuxTimeBase);
            out->dts = out->pts;
            subtitleSize_ += size;
            ost->FrameNumber++;
            OutputPacket(*ost, out, false);
        }
    }
}

void TTranscoder::StreamCopy(InputStreamRun& ist, OutputStreamRun& ost, const AVPacket* pkt) {
    if (ost.Finished) return;
    if (!ost.CopyStarted && !(pkt->flags & AV_PKT_FLAG_KEY) && !settings_.CopyInitialNonKeyFrames) return;
    const int64_t start = ost.File->StartTime;
    // Packets before an explicit start are dropped; without one everything is kept, priming
    // packets with negative times included.
    if (!ost.CopyStarted && start > 0) {
        const bool early = pkt->pts == AV_NOPTS_VALUE ? ist.In->Pts < start
                                                      : pkt->pts < av_rescale_q(start, kMicroseconds, ist.St->time_base);
        if (early) return;
    }
    if (ost.File->RecordingTime != INT64_MAX && ist.In->Pts >= ost.File->RecordingTime + start) {
        CloseOutputStream(ost);
        return;
    }
    if (ost.FrameNumber >= ost.Out->MaxFrames) {
        CloseOutputStream(ost);
        return;
    }
    ost.CopyStarted = true;
    AVPacket* out = ost.Packet.get();
    av_packet_unref(out);
    if (av_packet_ref(out, pkt) < 0) throw EEngineError("av_mallocz fail");
    const int64_t startTb = av_rescale_q(start, kMicroseconds, ost.MuxTimeBase);
    if (pkt->pts != AV_NOPTS_VALUE) out->pts = av_rescale_q(pkt->pts, ist.St->time_base, ost.MuxTimeBase) - startTb;
    if (pkt->dts == AV_NOPTS_VALUE)
        out->dts = av_rescale_q(ist.Dts, kMicroseconds, ost.MuxTimeBase);
    else
        out->dts = av_rescale_q(pkt->dts, ist.St->time_base, ost.MuxTimeBase);
    out->dts -= startTb;
    out->duration = av_rescale_q(pkt->duration, ist.St->time_base, ost.MuxTimeBase);
    if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) ost.SyncOpts++;
    ost.FrameNumber++;
    OutputPacket(ost, out, false);
}

void TTranscoder::EncodeFrame(OutputStreamRun& ost, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc;
    const char* failure = ost.Out->Type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed";
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0 && !(ret == AVERROR_EOF && !frame)) throw EEngineError(failure);
    for (;;) {
        AVPacket* pkt = ost.Packet.get();
        av_packet_unref(pkt);
        ret = avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN)) return;
        if (ret == AVERROR_EOF) {
            OutputPacket(ost, nullptr, true);
            return;
        }
        if (ret < 0) throw EEngineError(failure);
        if (ost.PassLog && enc->stats_out) fputs(enc->stats_out, ost.PassLog);
        size_t sdSize = 0;
        const uint8_t* sd = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &sdSize);
        if (sd && sdSize >= 4) ost.Quality = AV_RL32(sd);
        if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) {
            videoSize_ += pkt->size;
            if (!settings_.VStatsFile.empty())
                WriteVideoStats(ost, pkt->size, (pkt->flags & AV_PKT_FLAG_KEY) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_P);
        } else {
            audioSize_ += pkt->size;
        }
        av_packet_rescale_ts(pkt, enc->time_base, ost.MuxTimeBase);
        OutputPacket(ost, pkt, false);
    }
}

void TTranscoder::WriteVideoStats(OutputStreamRun& ost, int frameSize, int pictureType) {
    if (!vstats_) {
        vstats_ = fopen(settings_.VStatsFile.c_str(), "w");
        if (!vstats_) throw EEngineError("fopen fail: " + settings_.VStatsFile);
    }
    const double q = ost.Quality >= 0 ? ost.Quality / static_cast<double>(FF_QP2LAMBDA) : 0.0;
    const double ti = ost.FrameNumber * av_q2d(ost.Enc->time_base);
    const double bitrate = ti > 0 ? (frameSize * 8) / av_q2d(ost.Enc->time_base) / 1000.0 : 0.0;
    const double avgBitrate = ti > 0 ? videoSize_ * 8 / ti / 1000.0 : 0.0;
    fprintf(vstats_, "frame= %5d q= %2.1f ", static_cast<int>(ost.FrameNumber + 1), q);
    fprintf(vstats_, "f_size= %6d ", frameSize);
    fprintf(vstats_, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", videoSize_ / 1024.0, ti,
            bitrate, avgBitrate);
    fprintf(vstats_, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(pictureType)));
}

void TTranscoder::OutputPacket(OutputStreamRun& ost, AVPacket* pkt, bool eof) {
    if (ost.Bsfs.empty()) {
        if (!eof) WritePacket(ost, pkt);
        return;
    }
    // Each filter's output feeds the next one; the last one's output is written.
    std::function<void(size_t, AVPacket*)> feed = [&](size_t idx, AVPacket* in) {
        if (idx == ost.Bsfs.size()) {
            WritePacket(ost, in);
            return;
        }
        AVBSFContext* bsf = ost.Bsfs[idx].get();
        int ret = av_bsf_send_packet(bsf, in);
        auto fail = [&](int code) {
            const std::string text = ErrorText(
                FormatText("%s failed for stream %d, codec %s", bsf->filter->name, ost.St->index,
                           ost.EncodingNeeded ? ost.Out->Encoder->name : "copy"),
                code);
            if (settings_.ExitOnError) throw EEngineError(text);
            Log(llError, "%s", text.c_str());
        };
        if (ret < 0) {
            fail(ret);
            return;
        }
        ff::PacketPtr out = ff::MakePacket();
        for (;;) {
            ret = av_bsf_receive_packet(bsf, out.get());
            if (ret == AVERROR(EAGAIN)) return;
            if (ret == AVERROR_EOF) {
                feed(idx + 1, nullptr);
                return;
            }
            if (ret < 0) {
                fail(ret);
                return;
            }
            feed(idx + 1, out.get());
            av_packet_unref(out.get());
        }
    };
    if (pkt) {
        // The filters work in the stream's time base before the header was written.
        av_packet_rescale_ts(pkt, ost.MuxTimeBase, ost.Bsfs.front()->time_base_in);
    }
    feed(0, eof ? nullptr : pkt);
}

void TTranscoder::WritePacket(OutputStreamRun& ost, AVPacket* pkt) {
    if (!pkt) return;
    AVFormatContext* oc = ost.File->Context.get();
    AVStream* st = ost.St;
    const AVRational from = ost.Bsfs.empty() ? ost.MuxTimeBase : ost.Bsfs.back()->time_base_out;
    av_packet_rescale_ts(pkt, from, st->time_base);
    if (!(oc->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            const int64_t last = ost.LastMuxDts == AV_NOPTS_VALUE ? INT64_MIN : ost.LastMuxDts + 1;
            const int64_t a = pkt->pts, b = pkt->dts, c = last;
            pkt->pts = pkt->dts = MidPred(a, b, c == INT64_MIN ? std::min(a, b) : c);
        }
        if ((st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO || st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ||
             st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) &&
            pkt->dts != AV_NOPTS_VALUE && ost.LastMuxDts != AV_NOPTS_VALUE) {
            const int64_t max = ost.LastMuxDts + !(oc->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                if (pkt->pts >= pkt->dts) pkt->pts = std::max(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    ost.LastMuxDts = pkt->dts;
    ost.DataSize += pkt->size;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts != AV_NOPTS_VALUE) {
        const int64_t end = av_rescale_q(ts + pkt->duration, st->time_base, kMicroseconds);
        ost.EndTime = std::max(ost.EndTime, end);
    }
    if (!ost.EncodingNeeded) {
        if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) videoSize_ += pkt->size;
        else if (ost.Out->Type == AVMEDIA_TYPE_AUDIO) audioSize_ += pkt->size;
        else if (ost.Out->Type == AVMEDIA_TYPE_SUBTITLE) subtitleSize_ += pkt->size;
    }
    pkt->stream_index = st->index;
    const int ret = av_interleaved_write_frame(oc, pkt);
    if (ret < 0) throw EEngineError(ErrorText("av_interleaved_write_frame()", ret));
}

// ---------------------------------------------------------------------------------------------
// The end

void TTranscoder::FlushAll() {
    for (auto& ist : inputs_) {
        // Joined inputs after the current one were never read (a stop or a limit came first).
        if (joining_ && ist.In->FileIndex > currentInput_) continue;
        if (ist.DecodingNeeded && !ist.Flushed && !ist.Outputs.empty()) HandlePacket(ist, nullptr);
    }
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.EncodingNeeded || ost.EncoderFlushed) continue;
        if (ost.Out->Type == AVMEDIA_TYPE_AUDIO && ost.Audio && !ost.Finished) {
            ost.Audio->Drain();
            while (!ost.Finished && ost.Audio->Pull(ost.AudioFrame.get(), true)) DoAudioOut(ost, ost.AudioFrame.get());
        }
        ost.EncoderFlushed = true;
        if (ost.Out->Type == AVMEDIA_TYPE_SUBTITLE) continue;
        EncodeFrame(ost, nullptr);
    }
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.EncodingNeeded && !ost.Bsfs.empty()) OutputPacket(ost, nullptr, true);
    }
}

void TTranscoder::WriteTrailers() {
    std::vector<AVFormatContext*> done;
    for (auto& out : state_.OutputFiles) {
        AVFormatContext* oc = out->Context.get();
        if (std::find(done.begin(), done.end(), oc) != done.end()) continue;
        done.push_back(oc);
        const int ret = av_write_trailer(oc);
        if (ret < 0 && !Stopping()) throw EEngineError(ErrorText("av_write_trailer()", ret));
    }
}

void TTranscoder::Report(bool final) {
    if (outputs_.empty() || state_.OutputFiles.empty()) return;
    ProgressSnapshot snapshot;
    for (auto& p : outputs_) {
        ProgressStream stream;
        stream.Encoded = p->EncodingNeeded;
        stream.EncodesVideo = p->EncodingNeeded && p->Out->Type == AVMEDIA_TYPE_VIDEO;
        stream.Frames = p->FrameNumber;
        stream.Quality = p->Quality;
        stream.EndTime = p->EndTime;
        snapshot.Streams.push_back(stream);
    }
    snapshot.FileIndex = lastFileIndex_;
    snapshot.Elapsed = (av_gettime_relative() - startTime_) / 1e6;
    AVFormatContext* oc = state_.OutputFiles[0]->Context.get();
    if (oc->pb) {
        snapshot.Size = avio_size(oc->pb);
        if (snapshot.Size <= 0) snapshot.Size = avio_tell(oc->pb);
        if (snapshot.Size < 0) snapshot.Size = 0;
    }
    snapshot.TotalDuration = state_.TotalDuration;
    snapshot.Dup = framesDup_;
    snapshot.Drop = framesDrop_;
    snapshot.Final = final;
    TProgressInfo info;
    std::string status;
    if (!MakeProgressReport(snapshot, info, status)) return;
    const int64_t size = snapshot.Size;

    if (state_.Callbacks.OnProgress) {
        state_.Callbacks.OnProgress(job_, info);
        if (final && (framesDup_ || framesDrop_) && settings_.Verbosity >= 0) Log(llVerbose, "%s", status.c_str());
    } else if (settings_.Verbosity >= 0) {
        Log(llVerbose, "%s", status.c_str());
    }
    if (final && settings_.Verbosity >= 0) {
        const int64_t raw = videoSize_ + audioSize_ + subtitleSize_ + extraSize_;
        const double overhead = raw > 0 ? 100.0 * (size - raw) / raw : 0.0;
        Log(llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
            videoSize_ / 1024.0, audioSize_ / 1024.0, extraSize_ / 1024.0, overhead);
    }
}

// ---------------------------------------------------------------------------------------------

void TTranscoder::Run() {
    BuildStreamTable();
    CheckCopyIncompatibilities();
    OpenDecoders();
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.EncodingNeeded) {
            SetupStreamCopy(ost);
        } else {
            if (!ost.Enc)
                throw EEngineError(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)", 0,
                                              ost.FileIndex, ost.St->index, TypeName(ost.Out->Type)));
            switch (ost.Out->Type) {
            case AVMEDIA_TYPE_VIDEO: SetupVideoEncoder(ost); break;
            case AVMEDIA_TYPE_AUDIO: SetupAudioEncoder(ost); break;
            case AVMEDIA_TYPE_SUBTITLE: SetupSubtitleEncoder(ost); break;
            default:
                throw EEngineError(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                              static_cast<int>(ost.Enc->codec_id), ost.FileIndex, ost.St->index,
                                              TypeName(ost.Out->Type)));
            }
            SetupTwoPass(ost);
            OpenEncoder(ost);
        }
    }
    for (auto& p : outputs_) SetupBitstreamFilters(*p);
    CopyMetadataAndChapters();
    WriteHeaders();
    LogStreamMapping();

    startTime_ = av_gettime_relative();
    lastReportTime_ = startTime_;
    for (auto& ist : inputs_) ist.Start = startTime_;

    {
        // A stop request interrupts blocking reads on this thread. Writes are left alone: cutting
        // them short would leave a stopped task's output without its trailer, unplayable.
        std::unique_ptr<TInterruptRegistration> registration;
        if (!IsMainThread())
            registration = std::make_unique<TInterruptRegistration>(this, [](void* owner) {
                const auto* self = static_cast<const TTranscoder*>(owner);
                return self->reading_ && self->Stopping();
            });
        for (auto& in : state_.InputFiles) InstallInterruptCallback(in->Context.get());

        MainLoop();
        FlushAll();
        WriteTrailers();
        Report(true);
    }
}

}  // namespace pipeline
