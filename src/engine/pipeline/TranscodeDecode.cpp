// Decoding: packets into pictures, sound and subtitles, with their times; pictures pass the
// input hooks, then every output stream fed by their stream gets them.

#include <algorithm>
#include <cstring>

#include "engine/pipeline/TranscodeCommon.h"
#include "engine/pipeline/Transcoder.h"

namespace pipeline {

// A null pkt starts draining: after a null send, every buffered picture is received until
// AVERROR_EOF. AVERROR_EOF from the send itself is tolerated because the decoder may already be
// draining. Each picture is unreferenced after handling so that ist.Frame can be reused.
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
        // At verbosity 1 this is logged once per stream, through MultipleFramesLogged; above 1 it
        // is logged every time.
        Log(llError, "Multiple frames in a packet from stream %d", ist.St->index);
        ist.MultipleFramesLogged = true;
    }
    // A null pkt pushes null into each graph to flush it, then stretches the last picture to its
    // source length.
    if (!pkt) {
        // The end: pictures still inside the filter graphs come out now.
        for (OutputStreamRun* ost : ist.Outputs)
            if (ost->EncodingNeeded && ost->Graph) {
                FilterVideo(*ost, nullptr);
                KeepLastPictureLength(*ost);
            }
    }
}

void TTranscoder::HandleVideoFrame(InputStreamRun& ist, AVFrame* frame) {
    const AVStream* st = ist.St;
    // With "xerror" a picture the decoder could only conceal counts as a decoding error.
    if (settings_.ExitOnError && (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)))
        throw EDecodeError(AVERROR_INVALIDDATA);
    // The best-effort timestamp is in the stream's time base and is rescaled to microseconds.
    // Without one, the picture takes the time predicted from the previous picture.
    const int64_t best = frame->best_effort_timestamp;
    if (best != AV_NOPTS_VALUE)
        ist.In->Pts = av_rescale_q(best, st->time_base, kMicroseconds);
    else
        ist.In->Pts = ist.In->NextPts;
    // Uses the packet duration if it is known; otherwise one frame at the guessed rate (25/1 gives
    // 40000 µs). If neither is known it stays 0, so a following picture without a time repeats
    // this one's.
    int64_t duration = 0;
    if (frame->pkt_duration > 0) {
        duration = av_rescale_q(frame->pkt_duration, st->time_base, kMicroseconds);
    } else {
        const AVRational rate = av_guess_frame_rate(nullptr, const_cast<AVStream*>(st), frame);
        if (rate.num > 0 && rate.den > 0) duration = av_rescale_q(1, av_inv_q(rate), kMicroseconds);
    }
    ist.In->NextPts = ist.In->Pts + duration;
    frame->pts = ist.In->Pts;
    // NextPts has already advanced, so pictures outside the input's time window still keep the
    // prediction going.
    if (!windows_[ist.In->FileIndex].Contains(ist.In->Pts)) return;

    if (hooks_ && hooks_->HasInputHooks()) {
        hooks_->InputPicture(ist.Index, *frame, ist.In->Pts);
        frame->pts = ist.In->Pts;  // a replaced picture keeps the decoded one's time
    }

    for (OutputStreamRun* ost : ist.Outputs) {
        if (!ost->EncodingNeeded || ost->Finished || Stopping()) continue;
        FilterVideo(*ost, frame);
    }
}

// Follows the same send and receive pattern as DecodeVideo. A null pkt only drains the decoder.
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
    if (frame->pts != AV_NOPTS_VALUE)
        ist.In->Pts = av_rescale_q(frame->pts, st->time_base, kMicroseconds);
    else
        ist.In->Pts = ist.In->NextPts;
    const int rate = frame->sample_rate;
    // A zero rate skips the frame before the division below.
    if (rate <= 0) return;
    // 1024 samples at 48000 Hz advance NextPts by 21333 µs.
    ist.In->NextPts = ist.In->Pts + static_cast<int64_t>(frame->nb_samples) * AV_TIME_BASE / rate;
    int64_t pts = ist.In->Pts;
    // May drop samples from the front or back and move pts to the first sample kept.
    if (!ClipToWindow(ist, frame, pts)) return;

    // The audio hook sees the decoded samples before any volume change, as one buffer.
    for (OutputStreamRun* ost : ist.Outputs) {
        // The hook runs at most once per frame, however many outputs want it; the break stops
        // further calls.
        if (ost->EncodingNeeded && ost->File->Options.AudioHook && state_.Callbacks.OnAudioHook) {
            CallAudioHook(*frame, pts);
            break;
        }
    }

    for (OutputStreamRun* ost : ist.Outputs) {
        if (!ost->EncodingNeeded || ost->Finished || Stopping()) continue;
        FilterAudio(*ost, frame, pts);
    }
}

void TTranscoder::CallAudioHook(const AVFrame& frame, int64_t pts) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    // The size covers every channel packed with no padding (alignment 1).
    const int size = av_samples_get_buffer_size(nullptr, channels, frame.nb_samples, format, 1);
    if (size <= 0) return;
    uint8_t* data = frame.extended_data[0];
    AVSampleFormat handed = format;
    // Planar stereo float, for example: sample i of channel c goes to byte (i × 2 + c) × 4.
    if (av_sample_fmt_is_planar(format) && channels > 1) {
        // Planes are separate buffers; the hook gets the samples interleaved instead.
        hookBuffer_.resize(static_cast<size_t>(size));
        const int bytes = av_get_bytes_per_sample(format);
        for (int c = 0; c < channels; ++c) {
            const uint8_t* plane = frame.extended_data[c];
            for (int i = 0; i < frame.nb_samples; ++i)
                memcpy(&hookBuffer_[(static_cast<size_t>(i) * channels + c) * bytes],
                       plane + static_cast<size_t>(i) * bytes, bytes);
        }
        data = hookBuffer_.data();
        // The packed counterpart of the format, for example AV_SAMPLE_FMT_FLTP becomes
        // AV_SAMPLE_FMT_FLT.
        handed = av_get_packed_sample_fmt(format);
    }
    state_.Callbacks.OnAudioHook(job_, pts, data, size, frame.sample_rate, channels, handed);
}

void TTranscoder::DecodeSubtitle(InputStreamRun& ist, const AVPacket* pkt) {
    // A null pkt only marks the end, and subtitles are not drained.
    if (!pkt) return;
    AVSubtitle sub{};
    int got = 0;
    const int ret = avcodec_decode_subtitle2(ist.Dec, &sub, &got, const_cast<AVPacket*>(pkt));
    if (ret < 0) throw EDecodeError(ret);
    if (!got) return;
    // Frees the decoded subtitle on every exit, including an exception thrown by EncodeSubtitle.
    struct SubtitleOwner {
        AVSubtitle* s;
        ~SubtitleOwner() { avsubtitle_free(s); }
    } owner{&sub};
    // The decoder already gives sub.pts in AV_TIME_BASE units; only the packet's pts needs
    // rescaling.
    int64_t pts = sub.pts != AV_NOPTS_VALUE
                      ? sub.pts
                      : (pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, ist.St->time_base, kMicroseconds)
                                                    : AV_NOPTS_VALUE);
    for (OutputStreamRun* ost : ist.Outputs)
        if (ost->EncodingNeeded && !ost->Finished) EncodeSubtitle(*ost, sub, pts);
}

// Returns false when no sample lies inside the input window. INT64_MIN and INT64_MAX mark open
// ends.
bool TTranscoder::ClipToWindow(const InputStreamRun& ist, AVFrame* frame, int64_t& pts) const {
    const InputWindow& window = windows_[ist.In->FileIndex];
    if (window.Start == INT64_MIN && window.End == INT64_MAX) return true;
    const AVRational sample{1, frame->sample_rate};
    int64_t first = 0, last = frame->nb_samples;
    if (window.Start != INT64_MIN && pts < window.Start)
        first = std::min<int64_t>(last, av_rescale_q(window.Start - pts, kMicroseconds, sample));
    if (window.End != INT64_MAX)
        last = std::clamp<int64_t>(av_rescale_q(window.End - pts, kMicroseconds, sample), 0, last);
    if (last <= first) return false;
    if (first > 0) {
        // The samples before the start are skipped by moving the frame's planes on.
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
        // Packed audio holds every channel in one plane, so the step is multiplied by channels.
        // Skipping 480 samples of packed 16-bit stereo moves 1920 bytes.
        const int64_t step = first * av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
        for (int p = 0; p < planes; ++p) {
            frame->extended_data[p] += step;
            // When extended_data is the data array itself, the first increment already moved
            // data[p]; the comparison stops it moving twice.
            if (p < AV_NUM_DATA_POINTERS && frame->data[p] != frame->extended_data[p]) frame->data[p] += step;
        }
        pts += av_rescale_q(first, sample, kMicroseconds);
    }
    frame->nb_samples = static_cast<int>(last - first);
    return true;
}

}  // namespace pipeline
