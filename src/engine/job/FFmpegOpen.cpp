// Opening the job's inputs and outputs.

#include <sys/stat.h>

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"
#include "engine/core/FormatIO.h"
#include "engine/core/InterruptCB.h"
#include "engine/core/UnicodeProtocol.h"
#include "engine/job/FFmpeg.h"
#include "engine/job/FileSettings.h"
#include "engine/job/IOWatch.h"
#include "engine/job/OutputTarget.h"

namespace {

// Reads "strict" from the generic codec options and sets it on a throwaway codec context, so that
// both names such as "experimental" and numbers turn into the library's compliance level. If the
// value is missing or cannot be set, the result is normal compliance.
int StrictnessOf(const TGenericOptions& options, AVMediaType type, bool encoder) {
    ff::DictionaryPtr dictionary = options.CodecOptions(nullptr, type, encoder);
    const AVDictionaryEntry* strict = av_dict_get(dictionary.get(), "strict", nullptr, 0);
    if (!strict) return FF_COMPLIANCE_NORMAL;
    ff::CodecContextPtr probe(avcodec_alloc_context3(nullptr));
    if (!probe || av_opt_set(probe.get(), "strict", strict->value, 0) < 0) return FF_COMPLIANCE_NORMAL;
    return probe->strict_std_compliance;
}

// coverArtOnly: the muxer takes pictures only as cover art (mp3), so only attached pictures count.
bool InputsHaveKind(const TJobState& state, AVMediaType type, bool everyInput, bool coverArtOnly = false) {
    // Without inputs the kind counts as present, except when only cover art would count.
    if (state.InputFiles.empty()) return !coverArtOnly;
    for (const auto& input : state.InputFiles) {
        bool has = false;
        // An input's streams are the range IstIndex to IstIndex + NbStreams - 1 of
        // state.InputStreams.
        for (int i = input->IstIndex; i < input->IstIndex + input->NbStreams; ++i) {
            const TInputStream& stream = *state.InputStreams[i];
            const AVMediaType kind = stream.Type;
            // For cover-art-only muxers, streams without the attached-picture disposition are
            // skipped.
            if (coverArtOnly && !(stream.Disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
            // A data output is also fed by attachment and unknown streams, the kinds
            // OpenInputOrThrow accepts without a decoder.
            if (kind == type || (type == AVMEDIA_TYPE_DATA &&
                                 (kind == AVMEDIA_TYPE_ATTACHMENT || kind == AVMEDIA_TYPE_UNKNOWN)))
                has = true;
        }
        // With everyInput false, the first input that has the kind decides true; with everyInput
        // true, the first input that lacks it decides false.
        if (has && !everyInput) return true;
        if (!has && everyInput) return false;
    }
    // Reached when no input decided: every input had the kind (true), or none had it (false).
    return everyInput;
}

// Local inputs must be regular files: a pipe would block the open (or give an empty result),
// a device or folder is no media file. Demuxers that read no file (devices, lavfi) pass.
TFileIdentity CheckInputFile(const std::string& fileName, const AVInputFormat* format) {
    // Demuxers that read no file get an empty identity.
    if (format && (format->flags & AVFMT_NOFILE)) return {};
    return FileIdentityOf(fileName, true);
}

// Pairs the muxer accepts but that give files players refuse.
struct TUnplayablePair {
    const char* Format;
    AVCodecID Codec;
};
// Table rows: the muxer name compared with strcmp, and the codec refused in it.
constexpr TUnplayablePair kUnplayablePairs[] = {
    {"wav", AV_CODEC_ID_AAC},
    {"avi", AV_CODEC_ID_HEVC},
};

// Refuses, while the task is set up, a codec its container cannot carry playably.
void CheckCodecsFitFormat(const TOutputFile& out) {
    // Checks each encoded stream; copied streams and those without an encoder context or codec id
    // are skipped.
    const AVOutputFormat* format = out.Context->oformat;
    for (const auto& ost : out.Streams) {
        if (ost->StreamCopy || !ost->EncoderContext) continue;
        const AVCodecID id = ost->EncoderContext->codec_id;
        if (id == AV_CODEC_ID_NONE) continue;
        // avformat_query_codec returns 0 only when the muxer surely cannot store the codec; a
        // negative answer means unknown and does not refuse.
        bool refused = avformat_query_codec(format, id, FF_COMPLIANCE_EXPERIMENTAL) == 0;
        for (const TUnplayablePair& pair : kUnplayablePairs)
            if (id == pair.Codec && std::strcmp(format->name, pair.Format) == 0) refused = true;
        if (refused)
            throw EEngineError(
                FormatText("%s: the %s format cannot carry %s %s playably; choose another codec or "
                           "format",
                           out.FileName.c_str(), format->name, avcodec_get_name(id),
                           av_get_media_type_string(ost->Type)));
    }
}

// AV_OPT_SEARCH_FAKE_OBJ searches the class's options without an instance.
bool ClassHas(const AVClass* cls, const char* name) {
    if (!cls) return false;
    const AVClass* c = cls;
    return av_opt_find(&c, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

}  // namespace

bool TCustomFFmpeg::IOInterrupt(void* owner) {
    auto* job = static_cast<TCustomFFmpeg*>(owner);
    const int64_t start = job->ioStart_;
    // -1 means no blocking open is under way, so nothing is interrupted.
    if (start < 0) return false;
    if (start == 0) {
        // The exchange makes the message appear once per job, though the library asks again and
        // again.
        if (!job->ioInterruptLogged_.exchange(true)) job->Log(llInfo, "connecting/reading/writing canceled");
        return true;
    }
    // ioTimeout_ is in ms and the clock in µs: the default 10000 allows 10 000 000 µs.
    if (av_gettime_relative() - start > static_cast<int64_t>(job->ioTimeout_) * 1000) {
        if (!job->ioInterruptLogged_.exchange(true)) job->Log(llInfo, "connecting/reading/writing timeout");
        return true;
    }
    return false;
}

const AVCodec* TCustomFFmpeg::FindCodec(const std::string& name, AVMediaType type, bool encoder) const {
    const char* kind = encoder ? "encoder" : "decoder";
    const AVCodec* codec =
        encoder ? avcodec_find_encoder_by_name(name.c_str()) : avcodec_find_decoder_by_name(name.c_str());
    // An unknown name and a name of the wrong media type are told apart in the message.
    if (!codec) throw EEngineError(FormatText("Unknown %s '%s'", kind, name.c_str()));
    if (codec->type != type) throw EEngineError(FormatText("Invalid %s type '%s'", kind, name.c_str()));
    // An experimental codec is refused unless the options lower "strict" to experimental or below.
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) &&
        StrictnessOf(genericOptions_, type, encoder) > FF_COMPLIANCE_EXPERIMENTAL) {
        std::string message = FormatText(
            "%s '%s' is experimental and might produce bad results.\r\nAdd '-strict experimental' if you "
            "want to use it.",
            kind, codec->name);
        // The default codec for the same id is suggested when it is not experimental itself.
        const AVCodec* other = encoder ? avcodec_find_encoder(codec->id) : avcodec_find_decoder(codec->id);
        if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            message += FormatText("\r\nOr use the non experimental %s '%s'.", kind, other->name);
        throw EEngineError(message);
    }
    return codec;
}

// ---- inputs ----

bool TCustomFFmpeg::OpenInput(const std::string& fileName) {
    try {
        // Counts only inputs already added, so with the default limit of 20 the 21st input fails.
        if (InputFilesCount() >= maxInputFiles_)
            throw EEngineError(FormatText("max input files %d reached", maxInputFiles_));
        OpenInputOrThrow(fileName);
        return true;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        Log(llError, lastError_);
        // A failed file's settings do not pass on to the next file.
        ResetFileSettings();
        return false;
    }
}

void TCustomFFmpeg::OpenInputOrThrow(const std::string& fileName) {
    TFileSettings& file = *file_;
    TJobSettings& settings = state_.Settings;

    const AVInputFormat* format = nullptr;
    // A named format forces the demuxer; an unknown name fails before any file is touched.
    if (!file.FileFormat.empty()) {
        format = av_find_input_format(file.FileFormat.c_str());
        if (!format) throw EEngineError(FormatText("Unknown input format: \"%s\"", file.FileFormat.c_str()));
    }

    // Format parameters for demuxers that need them (raw video, grabbing devices).
    ff::DictionaryPtr formatOptions = genericOptions_.FormatOptions();
    AVDictionary* options = formatOptions.release();
    // Each setting is added only when given, so demuxers that set their own values keep them.
    if (file.AudioSampleRate > 0) av_dict_set_int(&options, "sample_rate", file.AudioSampleRate, 0);
    if (file.AudioChannels > 0) av_dict_set_int(&options, "channels", file.AudioChannels, 0);
    if (file.FrameRate.num && file.FrameRate.den)
        av_dict_set(&options, "framerate",
                    FormatText("%d/%d", file.FrameRate.num, file.FrameRate.den).c_str(), 0);
    if (file.FrameWidth > 0 && file.FrameHeight > 0)
        av_dict_set(&options, "video_size", FormatText("%dx%d", file.FrameWidth, file.FrameHeight).c_str(),
                    0);
    if (file.FramePixFmt != AV_PIX_FMT_NONE)
        av_dict_set(&options, "pixel_format", av_get_pix_fmt_name(file.FramePixFmt), 0);
    if (file.VideoChannel > 0) av_dict_set_int(&options, "channel", file.VideoChannel, 0);
    if (!file.TvStd.empty()) av_dict_set(&options, "standard", file.TvStd.c_str(), 0);
    // "loop_input" loops picture inputs; the image demuxer calls it "loop".
    if (settings.LoopInput) av_dict_set(&options, "loop", "1", 0);
    formatOptions.reset(options);

    // Forced decoders.
    const AVCodec* videoDecoder =
        file.VideoCodecName.empty() ? nullptr : FindCodec(file.VideoCodecName, AVMEDIA_TYPE_VIDEO, false);
    const AVCodec* audioDecoder =
        file.AudioCodecName.empty() ? nullptr : FindCodec(file.AudioCodecName, AVMEDIA_TYPE_AUDIO, false);
    const AVCodec* subtitleDecoder = file.SubtitleCodecName.empty()
                                         ? nullptr
                                         : FindCodec(file.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false);
    auto input = std::make_unique<TInputFile>();
    input->FileName = fileName;
    // The identity recorded here lets ReopenInput and CheckNotAnInput recognise the file later.
    input->Identity = CheckInputFile(fileName, format);
    input->Format = format;
    AVDictionary* copy = nullptr;
    // avformat_open_input consumes its dictionary, so a copy is kept for opening the input again
    // for the run.
    av_dict_copy(&copy, formatOptions.get(), 0);
    input->OpenOptions.reset(copy);
    if (videoDecoder) input->VideoCodecId = videoDecoder->id;
    if (audioDecoder) input->AudioCodecId = audioDecoder->id;
    if (subtitleDecoder) input->SubtitleCodecId = subtitleDecoder->id;
    OpenDemuxer(*input, false);
    AVFormatContext* ic = input->Context.get();

    // With a program id, every stream outside the matching program is discarded; when no program
    // has that id the input fails.
    if (file.ProgramID >= 0) {
        bool found = false;
        for (unsigned p = 0; p < ic->nb_programs; ++p) {
            if (ic->programs[p]->id != file.ProgramID) continue;
            found = true;
            for (unsigned s = 0; s < ic->nb_streams; ++s) {
                bool inProgram = false;
                for (unsigned k = 0; k < ic->programs[p]->nb_stream_indexes; ++k)
                    if (ic->programs[p]->stream_index[k] == s) inProgram = true;
                if (!inProgram) ic->streams[s]->discard = AVDISCARD_ALL;
            }
        }
        if (!found) throw EEngineError("Specified program id not found");
    }

    // The callback may adjust the context, for example its probing limits, before the probe.
    if (state_.Callbacks.OnBeforeFindStreamInfo) state_.Callbacks.OnBeforeFindStreamInfo(*this, ic);
    // Read after the callback, so opening again uses the same limits as this probe.
    input->ProbeSize = ic->probesize;
    input->MaxAnalyzeDuration = ic->max_analyze_duration;
    input->StartTime = file.StartTime;
    if (file.InputDuration != NoTime) input->RecordingTime = file.InputDuration;
    ProbeAndSeek(*input);
    // The key-frame search reads packets past the seek: such an input is opened again for the run.
    bool reusable = keepInputsOpen_;
    // Example: ss 10 s, key frame at 8 s, t 5 s. RecordingTime becomes 5 + 10 - 8 = 7 s and the
    // start becomes 8 s, so reading still ends at 15 s.
    if (file.KeyFrameStart && file.StartTime > 0) {
        reusable = false;
        const int64_t key = KeyFrameAtOrBefore(*input);
        // A key frame at or after the start, or none found, leaves the start as given.
        if (key >= 0 && key < file.StartTime) {
            Log(llInfo, FormatText("%s: starts at the key frame at %0.3f s", fileName.c_str(), key / 1e6));
            // The end stays where it was asked for.
            if (file.InputDuration != NoTime)
                input->RecordingTime = file.InputDuration + file.StartTime - key;
            file.StartTime = key;
            input->StartTime = key;
            input->KeyFrameStart = true;
        }
    }
    if (state_.Callbacks.OnInputProbed) state_.Callbacks.OnInputProbed(*this, *ic);

    // The index of this input, taken before it is added.
    const int fileIndex = InputFilesCount();
    // The input's streams are appended after all earlier inputs' streams.
    input->IstIndex = static_cast<int>(state_.InputStreams.size());
    input->NbStreams = static_cast<int>(ic->nb_streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        auto ist = std::make_unique<TInputStream>();
        ist->FileIndex = fileIndex;
        ist->Stream = st;
        // TsScale is keyed by the stream's index within this file.
        const auto scale = file.TsScale.find(static_cast<int>(i));
        if (scale != file.TsScale.end()) ist->TsScale = scale->second;
        switch (type) {
            case AVMEDIA_TYPE_VIDEO: {
                // A forced decoder wins; otherwise the default decoder for the stream's codec id
                // is used, which can be null.
                ist->Decoder = videoDecoder ? videoDecoder : avcodec_find_decoder(st->codecpar->codec_id);
                const AVRational codecRate = st->r_frame_rate;
                const AVRational containerRate = st->avg_frame_rate;
                // Only logged when both rates are known and they differ.
                if (codecRate.num && containerRate.num && av_cmp_q(codecRate, containerRate) != 0)
                    Log(llInfo,
                        FormatText(
                            "Seems stream %d codec frame rate differs from container frame rate: %2.2f "
                            "(%d/%d) -> %2.2f (%d/%d)",
                            static_cast<int>(i), av_q2d(codecRate), codecRate.num, codecRate.den,
                            av_q2d(containerRate), containerRate.num, containerRate.den));
                if (file.VideoDisable) {
                    ist->Discard = true;
                    st->discard = AVDISCARD_ALL;
                } else if (file.VideoDiscard) {
                    // VideoDiscard is used directly as a discard level for video streams.
                    st->discard = static_cast<AVDiscard>(file.VideoDiscard);
                }
                break;
            }
            case AVMEDIA_TYPE_AUDIO:
                ist->Decoder = audioDecoder ? audioDecoder : avcodec_find_decoder(st->codecpar->codec_id);
                if (file.AudioDisable) {
                    ist->Discard = true;
                    st->discard = AVDISCARD_ALL;
                }
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                ist->Decoder =
                    subtitleDecoder ? subtitleDecoder : avcodec_find_decoder(st->codecpar->codec_id);
                if (file.SubtitleDisable) {
                    ist->Discard = true;
                    st->discard = AVDISCARD_ALL;
                }
                break;
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
            case AVMEDIA_TYPE_UNKNOWN:
                break;
            default:
                // Any other media type makes the whole input fail.
                throw EEngineError("invalid codec_type");
        }
        // Also covers streams discarded by the program filter above.
        if (st->discard == AVDISCARD_ALL) ist->Discard = true;
        ist->Type = type;
        ist->Disposition = st->disposition;
        // r_frame_rate is preferred; avg_frame_rate is used when r_frame_rate is unknown.
        ist->FrameRate = st->r_frame_rate.num ? st->r_frame_rate : st->avg_frame_rate;
        // Saved because ReopenInput sets the discard levels again on a new context.
        ist->DiscardLevel = st->discard;
        // Without the decoder's private state until the run: a queued task stays small.
        NewDecoderContext(*ist, nullptr);
        // The decoder's options are kept with the stream for the run.
        ist->DecoderOptions = genericOptions_.CodecOptions(ist->Decoder, type, false);
        state_.InputStreams.push_back(std::move(ist));
    }

    // What is read of this input: from its "ss" to its end, so that progress can reach 100 %.
    if (ic->duration != AV_NOPTS_VALUE) {
        // Example: a file of 60 s with ss 10 s gives Duration 50 s; with t 20 s the remaining 20 s
        // raises TotalDuration if it is larger. A negative start counts as 0.
        input->Duration = std::max<int64_t>(ic->duration - std::max<int64_t>(file.StartTime, 0), 0);
        const int64_t remaining = std::min(input->Duration, input->RecordingTime);
        if (remaining > state_.TotalDuration) state_.TotalDuration = remaining;
    }
    const int64_t startTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    // Timestamps start at 0 at the position sought to.
    input->TsOffset = file.InputTsOffset - (settings.CopyTs ? 0 : startTime + file.StartTime);

    if (settings.Verbosity >= 0) av_dump_format(ic, fileIndex, fileName.c_str(), 0);
    // Parked until the run: a queued task holds no descriptor and no demuxer buffers. A task
    // about to start keeps its probed demuxer, as the run would only probe the file again.
    for (int i = input->IstIndex; i < input->IstIndex + input->NbStreams; ++i)
        state_.InputStreams[i]->Stream = nullptr;
    // Released unless inputs are kept open and no key-frame search has read past the seek.
    if (!reusable) input->Context.reset();
    state_.InputFiles.push_back(std::move(input));
    ResetFileSettings();
}

void TCustomFFmpeg::CheckNotAnInput(const std::string& outputName) const {
    // Each input is compared by its identity recorded when it was added and by what its name
    // refers to now.
    const TFileIdentity output = FileIdentityOf(outputName, false);
    for (const auto& input : state_.InputFiles)
        if (output == input->Identity || output == FileIdentityOf(input->FileName, false))
            throw EEngineError(
                FormatText("%s: the output is the same file as the input %s; a source is never "
                           "written to",
                           outputName.c_str(), input->FileName.c_str()));
}

void TCustomFFmpeg::OpenDemuxer(TInputFile& input, bool again) {
    // Nothing below may throw until avformat_open_input owns (and on failure frees) the context.
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw EEngineError("avformat_alloc_context failed");
    // Not throwing matters here as well, since raw is not yet owned by anything.
    PrepareFormatContext(raw);
    raw->video_codec_id = input.VideoCodecId;
    raw->audio_codec_id = input.AudioCodecId;
    raw->subtitle_codec_id = input.SubtitleCodecId;
    // An open for the run uses the limits recorded after the first probe.
    if (again) {
        raw->probesize = input.ProbeSize;
        raw->max_analyze_duration = input.MaxAnalyzeDuration;
    }
    TIOWatch watch(*this);
    AVDictionary* options = nullptr;
    av_dict_copy(&options, input.OpenOptions.get(), 0);
    // Options the demuxer does not consume stay in the copy and are freed with it.
    const int result = avformat_open_input(&raw, input.FileName.c_str(), input.Format, &options);
    av_dict_free(&options);
    if (result < 0) throw EEngineError(ErrorText(input.FileName, result));  // raw was freed
    input.Context.reset(raw);
}

void TCustomFFmpeg::ProbeAndSeek(TInputFile& input) {
    AVFormatContext* ic = input.Context.get();
    const char* fileName = input.FileName.c_str();
    TIOWatch watch(*this);
    // A failed probe throws only at verbosity 0 or above; at negative verbosity the input goes on
    // with what was found.
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        const std::string message = FormatText("%s: could not find codec parameters", fileName);
        Log(llVerbose, message);
        if (state_.Settings.Verbosity >= 0) throw EEngineError(message);
    }
    if (input.StartTime != 0) {
        // Example: start_time 1.4 s and StartTime 10 s seek to 11.4 s on the file's clock.
        int64_t timestamp = input.StartTime;
        if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
        // Stream -1 with minimum INT64_MIN and maximum at the target seeks to a position at or
        // before it. A failed seek is only logged, and only at verbosity above 0.
        if (avformat_seek_file(ic, -1, INT64_MIN, timestamp, timestamp, 0) < 0 &&
            state_.Settings.Verbosity > 0)
            Log(llVerbose, FormatText("%s: could not seek to position %0.3f", fileName,
                                      static_cast<double>(timestamp) / AV_TIME_BASE));
    }
}

int64_t TCustomFFmpeg::KeyFrameAtOrBefore(TInputFile& input) {
    // The seek went to the key frame at or before the start: the first picture read is it.
    AVFormatContext* ic = input.Context.get();
    // The key frame is looked for on the best video stream only.
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return -1;
    const AVStream* st = ic->streams[video];
    const int64_t origin = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    TIOWatch watch(*this);
    ff::PacketPtr pkt = ff::MakePacket();
    // Reads at most 4000 packets and stops at the end of the file or on a read error.
    for (int read = 0; read < kKeyFrameSearchPackets && av_read_frame(ic, pkt.get()) >= 0; ++read) {
        const bool found = pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY);
        // Falls back to dts when a packet has no pts.
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        av_packet_unref(pkt.get());
        if (!found) continue;
        if (ts == AV_NOPTS_VALUE) return -1;
        // Example: pts 846000 at time base 1/90000 is 9.4 s; with start_time 1.4 s the result is 8
        // s. Negative results become 0.
        return std::max<int64_t>(av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q) - origin, 0);
    }
    return -1;
}

void TCustomFFmpeg::ReopenInput(TInputFile& input) {
    const TFileIdentity now = CheckInputFile(input.FileName, input.Format);
    // A demuxer kept from set-up still reads the file it probed; a file replaced since is
    // opened anew.
    const bool kept = input.Context && (!input.Identity.Known || now == input.Identity);
    if (!kept) {
        input.Context.reset();
        OpenDemuxer(input, true);
    }
    AVFormatContext* ic = input.Context.get();
    // Sets each stream's discard level as saved at set-up, bounded by both stream counts.
    auto applyDiscard = [&] {
        for (unsigned i = 0; i < ic->nb_streams && static_cast<int>(i) < input.NbStreams; ++i)
            ic->streams[i]->discard = state_.InputStreams[input.IstIndex + i]->DiscardLevel;
    };
    applyDiscard();
    if (!kept) ProbeAndSeek(input);
    // Applied again after a new probe, which can add streams that the first pass could not reach.
    applyDiscard();
    // The file must still have the same number of streams with the same types, or the run fails.
    bool same = static_cast<int>(ic->nb_streams) == input.NbStreams;
    for (int i = 0; same && i < input.NbStreams; ++i)
        same = ic->streams[i]->codecpar->codec_type == state_.InputStreams[input.IstIndex + i]->Type;
    if (!same)
        throw EEngineError(
            FormatText("%s: the file changed after it was added to the task", input.FileName.c_str()));
    for (int i = 0; i < input.NbStreams; ++i) {
        TInputStream& ist = *state_.InputStreams[input.IstIndex + i];
        ist.Stream = ic->streams[i];
        // Now with the decoder, so the context gets its private state for decoding.
        NewDecoderContext(ist, ist.Decoder);
    }
}

void TCustomFFmpeg::NewDecoderContext(TInputStream& ist, const AVCodec* decoder) {
    // A null decoder gives a context without private data.
    ist.DecoderContext.reset(avcodec_alloc_context3(decoder));
    if (!ist.DecoderContext) throw EEngineError("avcodec_alloc_context3 failed");
    if (avcodec_parameters_to_context(ist.DecoderContext.get(), ist.Stream->codecpar) < 0)
        throw EEngineError("avcodec_parameters_to_context failed");
    // Tells the decoder the time base of the packet timestamps.
    ist.DecoderContext->pkt_timebase = ist.Stream->time_base;
    ist.DecoderContext->thread_count = state_.Settings.ThreadCount;
}

// ---- outputs ----

int TCustomFFmpeg::OpenOutput(const std::string& fileName, bool join) {
    try {
        OpenOutputOrThrow(fileName, join);
        return OutputFilesCount() - 1;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        Log(llError, lastError_);
        ResetFileSettings();
        return -1;
    }
}

void TCustomFFmpeg::OpenOutputOrThrow(const std::string& fileName, bool join) {
    TFileSettings& file = *file_;
    TJobSettings& settings = state_.Settings;
    // Once a joined output exists no other output can be added, because all inputs already feed
    // it.
    if (joining_) throw EEngineError("Cannot join more than one output file.");
    if (OutputFilesCount() >= maxOutputFiles_) throw EEngineError("Too many output files.");

    ff::OutputContextPtr context;
    const int result = AllocOutputContext(
        context, nullptr, file.FileFormat.empty() ? nullptr : file.FileFormat.c_str(), fileName);
    if (result < 0) throw EEngineError(ErrorText(fileName, result));
    AVFormatContext* oc = context.get();

    auto output = std::make_unique<TOutputFile>();
    output->FileName = fileName;
    // Shared ownership, because join slots use the same muxer context.
    output->Context = std::shared_ptr<AVFormatContext>(context.release(), ff::OutputContextDeleter());
    // The hook switches of the output record go with the output.
    output->Options = pendingOutput_;
    output->RecordingTime = settings.RecordingTime;
    output->StartTime = file.StartTime;
    output->LimitFileSize = settings.LimitFileSize;
    // Added before any stream is made, because NewOutputStream takes the last output's index as
    // the stream's file index.
    state_.OutputFiles.push_back(std::move(output));
    TOutputFile& out = *state_.OutputFiles.back();
    // Until the output is complete it is not part of the job.
    struct TRollback {
        TCustomFFmpeg& job;
        bool done = false;
        // Unless the output completes, the destructor removes it on any exit, which also frees its
        // context.
        ~TRollback() {
            if (done) return;
            job.state_.OutputFiles.pop_back();
        }
    } rollback{*this};

    // With join each input feeds the output in turn, so a kind must be present in every input.
    const bool everyInput = join;
    bool useVideo = false, useAudio = false, useSubtitle = false, useData = false;
    // Only when the muxer's answer for its default video codec equals the APIC tag do just
    // attached pictures count for video.
    const bool coverArtOnly =
        oc->oformat->video_codec != AV_CODEC_ID_NONE &&
        avformat_query_codec(oc->oformat, oc->oformat->video_codec, 0) == MKTAG('A', 'P', 'I', 'C');
    // Filling makes pictures and sound from nothing; a cover picture is not filled.
    const bool fill = join && pendingOutput_.JoinFill;
    try {
        // Video is used when the muxer has a default video codec or one is named, and the inputs
        // have video. With filling, one input with video is enough, unless only cover art counts.
        useVideo =
            (oc->oformat->video_codec != AV_CODEC_ID_NONE || !file.VideoCodecName.empty()) &&
            InputsHaveKind(state_, AVMEDIA_TYPE_VIDEO, everyInput && (!fill || coverArtOnly), coverArtOnly);
        useAudio = (oc->oformat->audio_codec != AV_CODEC_ID_NONE || !file.AudioCodecName.empty()) &&
                   InputsHaveKind(state_, AVMEDIA_TYPE_AUDIO, everyInput && !fill);
        useSubtitle = (oc->oformat->subtitle_codec != AV_CODEC_ID_NONE || !file.SubtitleCodecName.empty()) &&
                      InputsHaveKind(state_, AVMEDIA_TYPE_SUBTITLE, everyInput);
        useData = !file.DataCodecName.empty() && InputsHaveKind(state_, AVMEDIA_TYPE_DATA, everyInput);
    } catch (const std::exception& error) {
        // Errors from the checks are reported under the step's name.
        throw EEngineError(FormatText("check_inputs fail: %s", error.what()));
    }
    if (file.VideoDisable) useVideo = false;
    if (file.AudioDisable) useAudio = false;
    if (file.SubtitleDisable) useSubtitle = false;

    // Makes each stream kind through a member pointer and adds the step's name to its error.
    // Streams are made in the order video, audio, subtitle, data.
    auto create = [&](bool use, const char* what, void (TCustomFFmpeg::*make)(TOutputFile&)) {
        if (!use) return;
        try {
            (this->*make)(out);
        } catch (const std::exception& error) {
            throw EEngineError(FormatText("%s fail: %s", what, error.what()));
        }
    };
    create(useVideo, "new_video_stream", &TCustomFFmpeg::NewVideoStream);
    create(useAudio, "new_audio_stream", &TCustomFFmpeg::NewAudioStream);
    create(useSubtitle, "new_subtitle_stream", &TCustomFFmpeg::NewSubtitleStream);
    create(useData, "new_data_stream", &TCustomFFmpeg::NewDataStream);
    // Refused pairs throw here, while the task is still being set up.
    CheckCodecsFitFormat(out);

    if (file.RecordingTimestamp != NoTime) {
        // RecordingTimestamp is in µs since the epoch and is written in ISO form in UTC, with
        // milliseconds.
        const QDateTime when =
            QDateTime::fromMSecsSinceEpoch(file.RecordingTimestamp / 1000, QTimeZone::utc());
        av_dict_set(&oc->metadata, "creation_time", when.toString(Qt::ISODateWithMs).toStdString().c_str(),
                    0);
    }
    for (const auto& [key, value] : file.Metadata) av_dict_set(&oc->metadata, key.c_str(), value.c_str(), 0);

    // Image sequences need a number pattern in the name; the image muxer only notices at the
    // second picture, so a sequence of more than one picture is refused now.
    const bool imageSequence =
        (oc->oformat->flags & AVFMT_NEEDNUMBER) || (std::strcmp(oc->oformat->name, "image2") == 0 &&
                                                    useVideo && settings.MaxFrames[AVMEDIA_TYPE_VIDEO] != 1);
    // av_filename_number_test needs a number pattern such as %03d in the name. A single picture
    // (MaxFrames 1) to image2 needs none.
    if (imageSequence && !av_filename_number_test(fileName.c_str()))
        throw EEngineError(ErrorText(fileName, AVERROR(EINVAL)));

    // The file itself is created when the run starts; now only its name is checked.
    out.OverWrite = pendingOutput_.OverWrite;
    // Only muxers that write a file get their name checked.
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        // An empty path means the name is not a local file, and then no check is made.
        const std::string path = TOutputTarget::LocalPath(fileName);
        if (!path.empty()) {
            TOutputTarget::CheckFinalPath(path, fileName, out.OverWrite);
            CheckNotAnInput(fileName);
            // Devices and pipes named as outputs are written directly, as they are.
            struct stat info {};
            // A name that does not exist yet, or a regular file, gets a Target; devices and pipes
            // get none and are written directly.
            if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
                out.Target = std::make_shared<TOutputTarget>(path);
        }
    }

    // Muxer parameters, handed to the muxer when the header is written.
    out.MuxerOptions = genericOptions_.FormatOptions();
    AVDictionary* muxerOptions = out.MuxerOptions.release();
    // MuxDelay is in seconds: 0.7 gives 700000 µs. The value is capped at INT_MAX.
    oc->max_delay = static_cast<int>(std::min<double>(settings.MuxDelay * AV_TIME_BASE, INT_MAX));
    // Preload is passed only when it was given and the muxer declares such an option.
    if (muxPreloadGiven_ && ClassHas(oc->oformat->priv_class, "preload"))
        av_dict_set_int(&muxerOptions, "preload",
                        static_cast<int64_t>(std::min<double>(settings.MuxPreload * AV_TIME_BASE, INT_MAX)),
                        0);
    // A negative LoopOutput leaves the muxer's own default in place.
    if (settings.LoopOutput >= 0 && ClassHas(oc->oformat->priv_class, "loop"))
        av_dict_set_int(&muxerOptions, "loop", settings.LoopOutput, 0);
    out.MuxerOptions.reset(muxerOptions);

    // An encoder's private state (hundreds of kB for AAC) is made again when the run opens it;
    // private options reach it then, from the stream's option dictionary.
    for (const auto& ost : out.Streams) {
        AVCodecContext* ctx = ost->EncoderContext.get();
        if (ost->StreamCopy || !ctx || !ctx->priv_data) continue;
        // av_opt_free releases the option values held inside the private data before the block
        // itself is freed.
        av_opt_free(ctx->priv_data);
        av_freep(&ctx->priv_data);
    }
    // Joining a single input gives a plain output without slots.
    out.Join = join && InputFilesCount() > 1;
    if (out.Join) AddJoinSlots(out);
    // Blocks any further output once a joined one exists.
    joining_ = out.Join;
    // From here the rollback keeps the output.
    rollback.done = true;
    ResetFileSettings();
}

void TCustomFFmpeg::AddJoinSlots(TOutputFile& first) {
    // The inputs follow each other: the expected total is their sum ("t" still limits it).
    int64_t total = 0;
    // Inputs with unknown duration add nothing. Example: 30 s and 45 s give 75 s; with t 60 s the
    // total becomes 60 s.
    for (const auto& input : state_.InputFiles)
        if (input->Duration > 0) total += std::min(input->Duration, input->RecordingTime);
    // The numeric maximum of RecordingTime stands for no limit, and then the total is not capped.
    if (total > 0 && state_.Settings.RecordingTime != std::numeric_limits<int64_t>::max())
        total = std::min(total, state_.Settings.RecordingTime);
    // -1 when no input had a known duration.
    state_.TotalDuration = total > 0 ? total : -1;

    // The output count before the slots are added, kept for undoing them.
    const size_t firstSlot = state_.OutputFiles.size();
    try {
        // One slot per further input: with three inputs, slots for inputs 1 and 2 follow the first
        // output.
        for (int k = 1; k < InputFilesCount(); ++k) {
            auto slot = std::make_unique<TOutputFile>();
            slot->FileName = first.FileName;
            // Every slot writes to the first slot's muxer context and file.
            slot->Context = first.Context;
            slot->Target = first.Target;
            slot->OverWrite = first.OverWrite;
            slot->RecordingTime = first.RecordingTime;
            slot->StartTime = first.StartTime;
            slot->LimitFileSize = first.LimitFileSize;
            slot->Join = true;
            slot->Options = first.Options;
            const int slotIndex = static_cast<int>(state_.OutputFiles.size());
            for (const auto& s : first.Streams) {
                auto ost = std::make_unique<TOutputStream>();
                ost->FileIndex = slotIndex;
                ost->Index = s->Index;
                // The slot's streams use the same muxer streams as the first slot.
                ost->Stream = s->Stream;
                ost->Type = s->Type;
                ost->StreamCopy = s->StreamCopy;
                ost->Encoder = s->Encoder;
                AVDictionary* options = nullptr;
                // Each slot gets its own copy of the encoder options dictionary.
                av_dict_copy(&options, s->EncoderOptions.get(), 0);
                ost->EncoderOptions.reset(options);
                ost->FrameRate = s->FrameRate;
                ost->Aspect = s->Aspect;
                ost->Filters = s->Filters;
                // JoinVideoFilters[k] replaces the filters for input k when that entry exists.
                if (s->Type == AVMEDIA_TYPE_VIDEO &&
                    static_cast<size_t>(k) < first.Options.JoinVideoFilters.size())
                    ost->Filters = first.Options.JoinVideoFilters[k];
                ost->SwsFlags = s->SwsFlags;
                ost->ForceFps = s->ForceFps;
                ost->TopFieldFirst = s->TopFieldFirst;
                ost->ForcedKeyFrames = s->ForcedKeyFrames;
                ost->Deinterlace = s->Deinterlace;
                ost->SameQuant = s->SameQuant;
                ost->BitstreamFilters = s->BitstreamFilters;
                ost->MaxFrames = s->MaxFrames;
                ost->AudioVolume = s->AudioVolume;
                slot->Streams.push_back(std::move(ost));
            }
            state_.OutputFiles.push_back(std::move(slot));
        }
    } catch (const std::bad_alloc&) {
        state_.OutputFiles.resize(firstSlot);
        throw EEngineError("Could not alloc output stream");
    }
    // The first input's own filters replace the output's, as the others' do.
    if (!first.Options.JoinVideoFilters.empty())
        for (const auto& s : first.Streams)
            if (s->Type == AVMEDIA_TYPE_VIDEO) s->Filters = first.Options.JoinVideoFilters[0];
}

TOutputStream& TCustomFFmpeg::NewOutputStream(TOutputFile& output, AVMediaType type,
                                              const std::string& codecName) {
    AVFormatContext* oc = output.Context.get();
    // Adds the stream to the muxer context; its index is the stream's position in that file.
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st) throw EEngineError("Could not alloc stream");
    auto ost = std::make_unique<TOutputStream>();
    // The file index is that of the last output, which the caller has already added.
    ost->FileIndex = static_cast<int>(state_.OutputFiles.size()) - 1;
    ost->Index = st->index;
    ost->Stream = st;
    ost->Type = type;
    const auto id = file_->StreamIds.find(st->index);
    // A stream id given for this index sets the container's id for the stream.
    if (id != file_->StreamIds.end()) st->id = id->second;

    if (codecName == "copy") {
        ost->StreamCopy = true;
        // A copied stream gets a context without a codec; its parameters come from the input
        // later.
        ost->EncoderContext.reset(avcodec_alloc_context3(nullptr));
    } else {
        const AVCodec* codec = nullptr;
        AVCodecID codecId = AV_CODEC_ID_NONE;
        if (codecName.empty()) {
            // Without a name, the codec is guessed from the muxer and the file name.
            codecId = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
            codec = avcodec_find_encoder(codecId);  // none: the routine reports the missing encoder
        } else {
            codec = FindCodec(codecName, type, true);
            codecId = codec->id;
        }
        ost->Encoder = codec;
        ost->EncoderContext.reset(avcodec_alloc_context3(codec));
        // The codec id is set even when no encoder was found.
        if (ost->EncoderContext) ost->EncoderContext->codec_id = codecId;
        ost->EncoderOptions = genericOptions_.CodecOptions(codec, type, true);
    }
    if (!ost->EncoderContext) throw EEngineError("Could not alloc stream");
    AVCodecContext* ctx = ost->EncoderContext.get();
    ctx->codec_type = type;
    ctx->thread_count = state_.Settings.ThreadCount;
    // Muxers that need global headers make the encoder put them in extradata.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The frame limit for this media type applies to the stream.
    ost->MaxFrames = state_.Settings.MaxFrames[type];
    output.Streams.push_back(std::move(ost));
    return *output.Streams.back();
}

void TCustomFFmpeg::NewVideoStream(TOutputFile& output) {
    TFileSettings& file = *file_;
    const TJobSettings& settings = state_.Settings;
    TOutputStream& ost = NewOutputStream(output, AVMEDIA_TYPE_VIDEO, file.VideoCodecName);
    AVCodecContext* ctx = ost.EncoderContext.get();
    AVStream* st = ost.Stream;
    if (file.VideoCodecTag) ctx->codec_tag = file.VideoCodecTag;
    if (!file.VideoLanguage.empty()) av_dict_set(&st->metadata, "language", file.VideoLanguage.c_str(), 0);
    ost.BitstreamFilters = file.VideoBsf;
    ost.Aspect = file.FrameAspectRatio;

    if (ost.StreamCopy) {
        // The display aspect given becomes the copied stream's sample aspect.
        double sar = 0;
        // Example: aspect 16/9 with 720x576 gives 16/9 × 576/720 ≈ 1.4222, which av_d2q with limit
        // 255 turns into 64/45. Without a frame size a 4:3 frame is assumed, so 16/9 gives 4/3.
        if (file.FrameAspectRatio > 0)
            sar = file.FrameWidth > 0 && file.FrameHeight > 0
                      ? file.FrameAspectRatio * file.FrameHeight / file.FrameWidth
                      : file.FrameAspectRatio * 3 / 4;
        // 0/1 marks the sample aspect as unknown.
        st->sample_aspect_ratio = sar > 0 ? av_d2q(sar, 255) : AVRational{0, 1};
        ctx->sample_aspect_ratio = st->sample_aspect_ratio;
    } else {
        ctx->width = file.FrameWidth;
        ctx->height = file.FrameHeight;
        ctx->pix_fmt = file.FramePixFmt;
        ost.FrameRate = file.FrameRate;
        if (file.FrameRate.num && file.FrameRate.den) {
            ctx->framerate = file.FrameRate;
            // For example, 25/1 frames per second gives a time base of 1/25.
            ctx->time_base = av_inv_q(file.FrameRate);
        }
        // A GOP size of 0 makes every frame an intra frame.
        if (settings.IntraOnly) ctx->gop_size = 0;
        if (settings.VideoQScale > 0) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            // The quality scale becomes a lambda: qscale 2 gives 2 × FF_QP2LAMBDA.
            ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * settings.VideoQScale);
        }
        auto setMatrix = [](uint16_t** target, const std::vector<uint16_t>& values) {
            // Only matrices of exactly 64 entries are used; any other size is ignored.
            if (values.size() != 64) return;
            *target = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));  // freed with the context
            if (*target) std::memcpy(*target, values.data(), 64 * sizeof(uint16_t));
        };
        setMatrix(&ctx->intra_matrix, file.IntraMatrix);
        setMatrix(&ctx->inter_matrix, file.InterMatrix);
        // Groups "start,end,q" separated by '/': "0,100,2/101,200,-50" gives frames 0–100 at
        // qscale 2, and frames 101–200 at qscale 0 with quality factor 0.5.
        if (!file.RcOverride.empty()) {
            const char* p = file.RcOverride.c_str();
            std::vector<RcOverride> overrides;
            while (p) {
                int start = 0, end = 0, q = 0;
                // A group that does not parse, including an empty one after a trailing '/',
                // throws.
                if (std::sscanf(p, "%d,%d,%d", &start, &end, &q) != 3)
                    throw EEngineError("error parsing rc_override");
                RcOverride item{};
                item.start_frame = start;
                item.end_frame = end;
                if (q > 0) {
                    item.qscale = q;
                    item.quality_factor = 1.0f;
                } else {
                    item.qscale = 0;
                    item.quality_factor = -q / 100.0f;
                }
                overrides.push_back(item);
                p = std::strchr(p, '/');
                if (p) ++p;
            }
            ctx->rc_override =
                static_cast<RcOverride*>(av_malloc_array(overrides.size(), sizeof(RcOverride)));
            if (!ctx->rc_override) throw EEngineError("error parsing rc_override");
            std::memcpy(ctx->rc_override, overrides.data(), overrides.size() * sizeof(RcOverride));
            ctx->rc_override_count = static_cast<int>(overrides.size());
        }
        // The setting is stored minus 8: a precision of 8 is stored as 0.
        ctx->intra_dc_precision = settings.IntraDcPrecision - 8;
        if (settings.BitsPerRawSample > 0) ctx->bits_per_raw_sample = settings.BitsPerRawSample;
        if (settings.Pass == 1) ctx->flags |= AV_CODEC_FLAG_PASS1;
        if (settings.Pass == 2) ctx->flags |= AV_CODEC_FLAG_PASS2;
        if (settings.Psnr) ctx->flags |= AV_CODEC_FLAG_PSNR;
        ost.Filters = file.VideoFilters;
        ost.ForceFps = file.ForceFps;
        ost.TopFieldFirst = file.TopFieldFirst;
        ost.ForcedKeyFrames = file.ForcedKeyFrames;
        ost.Deinterlace = settings.Deinterlace;
        ost.SameQuant = settings.SameQuant;
        ost.SwsFlags = genericOptions_.SwsFlags();
        // Bicubic scaling is used when no scaler flags are given.
        if (ost.SwsFlags == 0) ost.SwsFlags = SWS_BICUBIC;
    }
    // What this stream took is not handed to the next video stream of the output.
    file.VideoCodecName.clear();
    file.FramePixFmt = AV_PIX_FMT_NONE;
    file.ForcedKeyFrames.clear();
    file.VideoBsf.clear();
    file.VideoFilters.clear();
    file.FrameWidth = file.FrameHeight = 0;
}

void TCustomFFmpeg::NewAudioStream(TOutputFile& output) {
    TFileSettings& file = *file_;
    const TJobSettings& settings = state_.Settings;
    TOutputStream& ost = NewOutputStream(output, AVMEDIA_TYPE_AUDIO, file.AudioCodecName);
    AVCodecContext* ctx = ost.EncoderContext.get();
    if (file.AudioCodecTag) ctx->codec_tag = file.AudioCodecTag;
    if (!file.AudioLanguage.empty())
        av_dict_set(&ost.Stream->metadata, "language", file.AudioLanguage.c_str(), 0);
    ost.BitstreamFilters = file.AudioBsf;
    ost.AudioVolume = settings.AudioVolume;
    if (!ost.StreamCopy) {
        if (file.AudioSampleRate > 0) ctx->sample_rate = file.AudioSampleRate;
        // The channel count gives the library's default layout for that count.
        if (file.AudioChannels > 0) av_channel_layout_default(&ctx->ch_layout, file.AudioChannels);
        ctx->sample_fmt = file.AudioSampleFmt;
        if (file.AudioBitrateTolerance > 0) ctx->bit_rate_tolerance = file.AudioBitrateTolerance;
        // Values above the threshold switch on fixed quality, with the same lambda scaling as
        // video.
        if (settings.AudioQScale > -99998) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * settings.AudioQScale);
        }
    }
    // Only the codec name and bitstream filters are cleared; the other audio settings stay for the
    // next audio stream.
    file.AudioCodecName.clear();
    file.AudioBsf.clear();
}

void TCustomFFmpeg::NewSubtitleStream(TOutputFile& output) {
    TFileSettings& file = *file_;
    TOutputStream& ost = NewOutputStream(output, AVMEDIA_TYPE_SUBTITLE, file.SubtitleCodecName);
    if (file.SubtitleCodecTag) ost.EncoderContext->codec_tag = file.SubtitleCodecTag;
    if (!file.SubtitleLanguage.empty())
        av_dict_set(&ost.Stream->metadata, "language", file.SubtitleLanguage.c_str(), 0);
    // As for audio, only the codec name and bitstream filters are cleared afterwards.
    ost.BitstreamFilters = file.SubtitleBsf;
    file.SubtitleCodecName.clear();
    file.SubtitleBsf.clear();
}

void TCustomFFmpeg::NewDataStream(TOutputFile& output) {
    TFileSettings& file = *file_;
    // Data streams can only be copied; any other codec name throws.
    if (file.DataCodecName != "copy")
        throw EEngineError("Data stream encoding not supported yet (only streamcopy)");
    NewOutputStream(output, AVMEDIA_TYPE_DATA, file.DataCodecName);
    file.DataCodecName.clear();
}
