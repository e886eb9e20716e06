// Encoding: the frame-rate sync of pictures (copies, drops, the hooks on the final picture),
// audio frames and subtitles into the encoders, and the coded packets on to the muxer.

#include <cstring>
#include <vector>

#include "engine/pipeline/TranscodeCommon.h"
#include "engine/pipeline/Transcoder.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace pipeline {

// Compares the next output tick with the output file's limit. At 1/25, SyncOpts 250 equals a
// 10000000 µs limit, so the stream is closed.
bool TTranscoder::CheckRecordingTime(OutputStreamRun& ost) {
    const int64_t limit = ost.File->RecordingTime;
    if (limit != INT64_MAX && av_compare_ts(ost.SyncOpts, ost.Enc->time_base, limit, kMicroseconds) >= 0) {
        CloseOutputStream(ost);
        return false;
    }
    return true;
}

// Only sets the flag; the loops seen here skip streams whose Finished is set.
void TTranscoder::CloseOutputStream(OutputStreamRun& ost) { ost.Finished = true; }

void TTranscoder::DoVideoOut(OutputStreamRun& ost, AVFrame* picture, int64_t frameDuration) {
    AVCodecContext* enc = ost.Enc;
    // The picture time in encoder ticks. 2000000 µs at 1/25 gives 50.0.
    double syncIpts = static_cast<double>(picture->pts) / AV_TIME_BASE / av_q2d(enc->time_base);
    // A picture lasts one input frame, at most one output frame.
    double duration = 1.0;
    if (ost.InputFrameRate.num > 0 && ost.InputFrameRate.den > 0)
        duration = 1.0 / (av_q2d(ost.InputFrameRate) * av_q2d(enc->time_base));
    if (ost.FrameRate.num > 0)
        duration = std::min(duration, 1.0 / (av_q2d(ost.FrameRate) * av_q2d(enc->time_base)));
    if (frameDuration > 0) duration = static_cast<double>(frameDuration);

    // The sync state works on copies of SyncOpts and FrameNumber; only SyncOpts is taken back.
    ost.VSyncState.SyncOpts = ost.SyncOpts;
    ost.VSyncState.FrameNumber = ost.FrameNumber;
    const VideoSyncResult sync =
        DecideVideoFrames(ost.VSyncState, ost.VSync, syncIpts, duration, ost.Out->MaxFrames);
    ost.SyncOpts = ost.VSyncState.SyncOpts;
    const int64_t nbFrames = sync.Frames, nb0Frames = sync.FromPrevious;
    if (sync.DroppedPrevious) {
        ++framesDrop_;
        if (settings_.Verbosity > 2) Log(llVerbose, "*** drop!");
    }
    if (sync.TooLarge) {
        ++framesDrop_;
        Log(llError, "%lld frame duplication too large, skipping", static_cast<long long>(sync.TooLarge - 1));
        // The picture is dropped entirely, and LastFrame keeps the earlier picture.
        return;
    }
    if (sync.Duplicated) {
        framesDup_ += sync.Duplicated;
        if (settings_.Verbosity > 2) Log(llVerbose, "*** %d dup!", static_cast<int>(nbFrames - 1));
    }

    for (int64_t i = 0; i < nbFrames; ++i) {
        if (Stopping()) break;
        // The first nb0Frames outputs repeat the previous picture, when one has been kept.
        AVFrame* in = (i < nb0Frames && ost.LastFrame->buf[0]) ? ost.LastFrame.get() : picture;
        // Checked for each copy, so a run of duplicates stops at the limit.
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
        // Output pictures get consecutive encoder ticks.
        toEncode->pts = ost.SyncOpts;
        // "sameq": the quantiser the source picture was coded with, when the decoder tells it.
        toEncode->quality = ost.Out->SameQuant && in->quality > 0 ? in->quality : enc->global_quality;
        // Cleared so that the encoder chooses the type, unless a key frame is forced below.
        toEncode->pict_type = AV_PICTURE_TYPE_NONE;
        // Only one forced time is used per picture, so several times passed together are used up
        // on the following pictures.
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
    // Keeps a reference for later copies. When picture is LastFrame itself, unreferencing it first
    // would lose it, so this step is skipped.
    if (picture != ost.LastFrame.get()) {
        av_frame_unref(ost.LastFrame.get());
        av_frame_ref(ost.LastFrame.get(), picture);
    }
}

void TTranscoder::DoAudioOut(OutputStreamRun& ost, AVFrame* frame) {
    // A negative AudioSyncMethod always stamps frames back to back from SyncOpts.
    if (frame->pts == AV_NOPTS_VALUE || settings_.AudioSyncMethod < 0) frame->pts = ost.SyncOpts;
    ost.SyncOpts = frame->pts;
    if (!CheckRecordingTime(ost)) return;
    // MaxFrames here counts encoded audio frames.
    if (ost.FrameNumber >= ost.Out->MaxFrames) {
        CloseOutputStream(ost);
        return;
    }
    // SyncOpts moves on by the frame's sample count.
    ost.SyncOpts = frame->pts + frame->nb_samples;
    if (ost.FirstPts == AV_NOPTS_VALUE) ost.FirstPts = frame->pts;
    ost.FrameNumber++;
    EncodeFrame(ost, frame);
}

void TTranscoder::EncodeSubtitle(OutputStreamRun& ost, const AVSubtitle& sub, int64_t pts) {
    if (pts == AV_NOPTS_VALUE) throw EEngineError("Subtitle packets must have a pts");
    // Subtitles before the output's start are dropped.
    const int64_t rel = pts - ost.File->StartTime;
    if (rel < 0) return;
    if (ost.File->RecordingTime != INT64_MAX && rel >= ost.File->RecordingTime) {
        CloseOutputStream(ost);
        return;
    }
    // DVB subtitles need one packet to show and one to clear.
    const int count = ost.Enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        AVSubtitle copy = sub;
        // Moves the start delay from milliseconds into pts. A relative pts of 5000000 with a 200
        // ms start gives 5200000, and the end becomes relative to that start.
        copy.pts = rel + av_rescale_q(copy.start_display_time, AVRational{1, 1000}, kMicroseconds);
        copy.end_display_time -= copy.start_display_time;
        copy.start_display_time = 0;
        // The second DVB packet carries no rectangles, which clears the screen.
        if (i == 1) copy.num_rects = 0;
        // Each packet is encoded into a new 1 MiB buffer.
        std::vector<uint8_t> buffer(1024 * 1024);
        const int size =
            avcodec_encode_subtitle(ost.Enc, buffer.data(), static_cast<int>(buffer.size()), &copy);
        if (size < 0) throw EEngineError("Subtitle encoding failed");
        AVPacket* out = ost.Packet.get();
        av_packet_unref(out);
        if (av_new_packet(out, size) < 0) throw EEngineError("Subtitle encoding failed");
        memcpy(out->data, buffer.data(), size);
        out->pts = av_rescale_q(copy.pts, kMicroseconds, ost.MuxTimeBase);
        out->duration = av_rescale_q(copy.end_display_time, AVRational{1, 1000}, ost.MuxTimeBase);
        // The clearing packet is placed at the end of the display time.
        if (ost.Enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE && i == 1)
            out->pts += av_rescale_q(copy.end_display_time, AVRational{1, 1000}, ost.MuxTimeBase);
        out->dts = out->pts;
        subtitleSize_ += size;
        ost.FrameNumber++;
        OutputPacket(ost, out, false);
    }
}

// A null frame flushes the encoder. AVERROR_EOF from sending null is accepted because draining may
// already have started. Every ready packet is received and passed on before returning.
void TTranscoder::EncodeFrame(OutputStreamRun& ost, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc;
    const char* failure =
        ost.Out->Type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed";
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0 && !(ret == AVERROR_EOF && !frame)) throw EEngineError(failure);
    for (;;) {
        AVPacket* pkt = ost.Packet.get();
        av_packet_unref(pkt);
        ret = avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN)) return;
        if (ret == AVERROR_EOF) {
            // VP8 and VP9 hand over their whole first-pass statistics only when drained.
            if (enc->stats_out) ost.PassLog.Write(enc->stats_out);
            // A null packet with the end flag tells the muxing stage that this stream is complete.
            OutputPacket(ost, nullptr, true);
            return;
        }
        if (ret < 0) throw EEngineError(failure);
        // Each packet's statistics are appended to the first-pass log.
        if (enc->stats_out) ost.PassLog.Write(enc->stats_out);
        size_t sdSize = 0;
        const uint8_t* sd = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &sdSize);
        // The first 32-bit little-endian word of the quality side data is the quality in lambda
        // units, which vstats prints as q.
        if (sd && sdSize >= 4) ost.Quality = AV_RL32(sd);
        if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) {
            videoSize_ += pkt->size;
            if (vstats_.Enabled())
                vstats_.Line(ost.FrameNumber, ost.Quality, pkt->size, videoSize_, av_q2d(enc->time_base),
                             (pkt->flags & AV_PKT_FLAG_KEY) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_P);
        } else {
            audioSize_ += pkt->size;
        }
        // Packets leave the encoder time base for the muxer's.
        av_packet_rescale_ts(pkt, enc->time_base, ost.MuxTimeBase);
        OutputPacket(ost, pkt, false);
    }
}

}  // namespace pipeline
