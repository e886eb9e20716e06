// Input: reading packets, their timestamps made continuous and cut at the recording time, and
// each packet handed to its decoder or copied on.

#include <algorithm>

#include "engine/pipeline/TranscodeCommon.h"
#include "engine/pipeline/Transcoder.h"
#include "engine/pipeline/VideoSync.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace pipeline {

// reading_ is true only while av_read_frame is running, so code that checks it can tell a blocked
// read from other work; the result of av_read_frame is returned unchanged, negative at end of file
// or on error.
int TTranscoder::ReadPacket(TInputFile& in, AVPacket* pkt) {
    reading_ = true;
    const int ret = av_read_frame(in.Context.get(), pkt);
    reading_ = false;
    return ret;
}

// The input's streams sit at inputs_[IstIndex] to inputs_[IstIndex + NbStreams - 1]. Each decoded
// stream with outputs gets one null packet, which drains its decoder. Flushed is set by
// ProcessInputPacket after that null packet, so calling this twice does not flush twice. Copied
// streams are skipped because they have no decoder to drain.
void TTranscoder::EndInput(TInputFile& in) {
    in.EofReached = true;
    // Drain the decoders of this input so its last frames reach the outputs in time.
    for (int i = 0; i < in.NbStreams; ++i) {
        InputStreamRun& ist = inputs_[in.IstIndex + i];
        if (!ist.Outputs.empty() && ist.DecodingNeeded && !ist.Flushed) HandlePacket(ist, nullptr);
    }
}

// Returns the run that should take the packet, or nullptr when the packet is dropped. Timestamps
// are repaired before the end check, so the recording limit is compared with shifted and scaled
// times, not with raw container times.
InputStreamRun* TTranscoder::AcceptPacket(TInputFile& in, AVPacket* pkt) {
    if (settings_.Dump)
        av_pkt_dump_log2(nullptr, AV_LOG_INFO, pkt, settings_.HexDump,
                         in.Context->streams[pkt->stream_index]);
    // A stream that appears after the input was opened has an index of NbStreams or more, and no
    // run exists for it.
    if (pkt->stream_index >= in.NbStreams) return nullptr;
    InputStreamRun& ist = inputs_[in.IstIndex + pkt->stream_index];
    if (ist.Outputs.empty() || ist.In->Discard) return nullptr;
    RepairTimestamps(in, ist, pkt);
    if (PastRecordingEnd(ist, pkt)) return nullptr;
    return &ist;
}

// The input's offset is kept in microseconds and is rescaled to the stream's time base before it
// is added. For example, TsOffset -2,000,000 with time base 1/90000 gives -180000, so a dts of
// 200000 becomes 20000.
void TTranscoder::RepairTimestamps(TInputFile& in, InputStreamRun& ist, AVPacket* pkt) {
    const int64_t offset = av_rescale_q(in.TsOffset, kMicroseconds, ist.St->time_base);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    // Scaling comes after the offset, so the offset is scaled too: a pts of 20000 with TsScale 2.0
    // becomes 40000.
    if (ist.In->TsScale != 1.0) {
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = llrint(pkt->pts * ist.In->TsScale);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = llrint(pkt->dts * ist.In->TsScale);
    }

    // Formats with timestamp discontinuities: a jump beyond the threshold moves the offset.
    if (pkt->dts != AV_NOPTS_VALUE && ist.NextDts != AV_NOPTS_VALUE && !settings_.CopyTs &&
        (in.Context->iformat->flags & AVFMT_TS_DISCONT)) {
        // NextDts is held in microseconds by ProcessInputPacket, so the packet is converted before
        // the two are compared.
        const int64_t pktDts = av_rescale_q(pkt->dts, ist.St->time_base, kMicroseconds);
        const int64_t delta = pktDts - ist.NextDts;
        const int64_t threshold = static_cast<int64_t>(settings_.DtsDeltaThreshold * AV_TIME_BASE);
        // A jump is corrected when it goes past the threshold in either direction, or when the
        // packet falls more than 0.1 s (AV_TIME_BASE/10) behind the larger of the stream's current
        // pts and dts. Example: with a threshold of 10 s and NextDts at 5,000,000, a packet at
        // 20,000,000 gives delta 15,000,000, so the offset drops by that amount and the packet
        // lands on 5,000,000.
        if (delta < -threshold || delta > threshold ||
            pktDts + AV_TIME_BASE / 10 < std::max(ist.In->Pts, ist.Dts)) {
            in.TsOffset -= delta;
            if (settings_.Verbosity > 2)
                Log(llVerbose, "timestamp discontinuity %d, new offset= %d", static_cast<int>(delta),
                    static_cast<int>(in.TsOffset));
            // This packet already carries the old offset, so it is moved by delta directly. Pts
            // moves by the same amount, which keeps the gap between pts and dts.
            pkt->dts -= av_rescale_q(delta, kMicroseconds, ist.St->time_base);
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= av_rescale_q(delta, kMicroseconds, ist.St->time_base);
        }
    } else if (pkt->dts != AV_NOPTS_VALUE && ist.NextDts != AV_NOPTS_VALUE && !settings_.CopyTs &&
               (ist.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ||
                ist.St->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)) {
        // Elsewhere a jump of more than 30 hours is a broken timestamp, not a pause: the decoder
        // guesses the time instead, so the output is not stretched over the jump.
        const int64_t limit = kDtsErrorThreshold * AV_TIME_BASE;
        // Each timestamp is measured against the predicted NextDts in microseconds. Pts is checked
        // against that dts prediction as well.
        auto broken = [&](int64_t ts) {
            const int64_t delta = av_rescale_q(ts, ist.St->time_base, kMicroseconds) - ist.NextDts;
            return delta < -limit || delta > limit;
        };
        if (broken(pkt->dts)) {
            Log(llWarning, "DTS %lld, next:%lld st:%d invalid dropping", static_cast<long long>(pkt->dts),
                static_cast<long long>(ist.NextDts), pkt->stream_index);
            // With its dts cleared, ProcessInputPacket keeps its own predicted Dts instead of
            // taking one from this packet.
            pkt->dts = AV_NOPTS_VALUE;
        }
        if (pkt->pts != AV_NOPTS_VALUE && broken(pkt->pts)) {
            Log(llWarning, "PTS %lld, next:%lld invalid dropping st:%d", static_cast<long long>(pkt->pts),
                static_cast<long long>(ist.NextDts), pkt->stream_index);
            pkt->pts = AV_NOPTS_VALUE;
        }
    }
}

// Two limits are checked here: the stream's RecordingEnd, which is derived from its outputs, and
// the input window's End. Either one marks the stream as past recording time, and InputPastEnd
// reads that mark. Dts is used first, with pts as the fallback.
bool TTranscoder::PastRecordingEnd(InputStreamRun& ist, const AVPacket* pkt) {
    // Recording time: packets at or past start + duration are of no use. The decoding time
    // decides, so reordered pictures shown before the end still reach the decoder.
    if (ist.RecordingEnd != INT64_MAX) {
        const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        // A packet with no timestamp at all cannot be judged, so it passes.
        if (ts == AV_NOPTS_VALUE) {
            Log(llDebug, "no timestamp information to check whether recording time exhausted or not.");
        } else if (av_compare_ts(ts, ist.St->time_base, ist.RecordingEnd, kMicroseconds) >= 0) {
            ist.In->IsPastRecordingTime = true;
            return true;
        }
    }
    // The window end is the input's own recording time, counted on the input's timestamps.
    const int64_t end = windows_[ist.In->FileIndex].End;
    if (end != INT64_MAX) {
        const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (ts != AV_NOPTS_VALUE && av_compare_ts(ts, ist.St->time_base, end, kMicroseconds) >= 0) {
            ist.In->IsPastRecordingTime = true;
            return true;
        }
    }
    return false;
}

// Returns true only when every used, non-discarded stream of this input is past its end. An input
// with no such streams returns false, because any stays false.
bool TTranscoder::InputPastEnd(const TInputFile& in) const {
    bool any = false;
    for (int i = 0; i < in.NbStreams; ++i) {
        const InputStreamRun& ist = inputs_[in.IstIndex + i];
        if (ist.Outputs.empty() || ist.In->Discard) continue;
        if (!ist.In->IsPastRecordingTime) return false;
        any = true;
    }
    return any;
}

// A null pkt means flush. Only EDecodeError is caught here; every other exception goes on to the
// caller.
void TTranscoder::HandlePacket(InputStreamRun& ist, AVPacket* pkt) {
    try {
        ProcessInputPacket(ist, pkt);
    } catch (const EDecodeError&) {
        // Only decoding errors are skipped; encoding, filtering and writing failures end the job.
        const std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.In->FileIndex,
                                            ist.St->index, TypeName(ist.St->codecpar->codec_type));
        if (settings_.ExitOnError) throw EEngineError(text);
        // With ExitOnError off, the stream goes on with its next packet and the error is only
        // logged, at verbose level.
        if (settings_.Verbosity >= 0) Log(llVerbose, "%s", text.c_str());
    }
}

void TTranscoder::ProcessInputPacket(InputStreamRun& ist, const AVPacket* pkt) {
    const AVStream* st = ist.St;
    if (!ist.SawFirstTs) {
        // The first Dts is pulled back by the decoder's delay in frames. For example, has_b_frames
        // 2 at 25 fps gives -2·1,000,000/25 = -80000 µs, so frames delayed by two pictures start
        // near 0.
        ist.Dts =
            st->avg_frame_rate.num && ist.Dec && ist.Dec->has_b_frames
                ? -static_cast<int64_t>(ist.Dec->has_b_frames * AV_TIME_BASE / av_q2d(st->avg_frame_rate))
                : 0;
        ist.In->Pts = 0;
        // For a copied stream, the start is shifted to the first packet's pts, and Pts starts at
        // that same point.
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist.DecodingNeeded) {
            ist.Dts += av_rescale_q(pkt->pts, st->time_base, kMicroseconds);
            ist.In->Pts = ist.Dts;
        }
        ist.SawFirstTs = true;
    }
    // The predictions are seeded only when unset, so they are kept across packets.
    if (ist.NextDts == AV_NOPTS_VALUE) ist.NextDts = ist.Dts;
    if (ist.In->NextPts == AV_NOPTS_VALUE) ist.In->NextPts = ist.In->Pts;
    // A known dts replaces the prediction. Decoded video keeps its previous Pts here, since a
    // picture's presentation time can differ from its decoding time.
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist.NextDts = ist.Dts = av_rescale_q(pkt->dts, st->time_base, kMicroseconds);
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !ist.DecodingNeeded)
            ist.In->NextPts = ist.In->Pts = ist.Dts;
    }

    if (settings_.RateEmulation && pkt) {
        // Wait until the packet is due, in short steps so that a stop is not held up.
        for (;;) {
            // ahead is how far the packet's Pts lies past the time elapsed since ist.Start, in
            // microseconds. Sleeps are capped at 50,000 µs, so Stopping() is polled at least that
            // often. Example: ahead 120,000 gives sleeps of 50,000, 50,000 and then about 20,000.
            const int64_t ahead = ist.In->Pts - (av_gettime_relative() - ist.Start);
            if (ahead <= 1000 || Stopping()) break;
            av_usleep(static_cast<unsigned>(std::min<int64_t>(ahead, 50000)));
        }
    }

    if (ist.DecodingNeeded) {
        // Kinds other than video, audio and subtitle are not decoded even when decoding is
        // flagged.
        switch (st->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                DecodeVideo(ist, pkt);
                break;
            case AVMEDIA_TYPE_AUDIO:
                DecodeAudio(ist, pkt);
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                DecodeSubtitle(ist, pkt);
                break;
            default:
                break;
        }
        // Flushed is set only by a flush call, which EndInput checks.
        if (!pkt) ist.Flushed = true;
    } else if (pkt) {
        // Nothing decoded: the next timestamps follow from the packet's duration.
        ist.Dts = ist.NextDts;
        // The duration comes from the packet if it has one. Otherwise video uses one frame at the
        // average or real frame rate: at 25 fps, av_rescale_q(1, 1/25, µs) gives 40000. Audio uses
        // frame_size over sample_rate: 1024 samples at 48000 Hz gives 21333 µs.
        int64_t duration = 0;
        if (pkt->duration) {
            duration = av_rescale_q(pkt->duration, st->time_base, kMicroseconds);
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
            if (rate.num) duration = av_rescale_q(1, av_inv_q(rate), kMicroseconds);
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->codecpar->sample_rate &&
                   st->codecpar->frame_size) {
            duration =
                static_cast<int64_t>(AV_TIME_BASE) * st->codecpar->frame_size / st->codecpar->sample_rate;
        }
        // When no duration is known, NextDts stays put until the next packet's dts sets it.
        ist.NextDts += duration;
        ist.In->Pts = ist.Dts;
        ist.In->NextPts = ist.NextDts;
    }
    // A flush carries no data, so copied outputs receive nothing from it.
    if (!pkt) return;
    // Every copying output of this stream gets the same packet. Encoded outputs are fed through
    // the decoder path above instead.
    for (OutputStreamRun* ost : ist.Outputs)
        if (!ost->EncodingNeeded) StreamCopy(ist, *ost, pkt);
}

}  // namespace pipeline
