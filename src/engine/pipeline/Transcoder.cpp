#include "engine/pipeline/Transcoder.h"

#include "engine/pipeline/ProgressReport.h"
#include "engine/pipeline/TranscodeCommon.h"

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

constexpr int64_t kNoPacketWaitUs = 10000;

}  // namespace

TTranscoder::TTranscoder(TCustomFFmpeg& job, TranscodeHooks* hooks)
    : job_(job),
      state_(job.State()),
      settings_(job.State().Settings),
      hooks_(hooks),
      vstats_(job.State().Settings.VStatsFile) {
    readPacket_ = ff::MakePacket();
}

TTranscoder::~TTranscoder() = default;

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
    for (OutputStreamRun* ost : ist.Outputs)
        if (ost->EncodingNeeded && !ost->Finished) EncodeSubtitle(*ost, sub, pts);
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
