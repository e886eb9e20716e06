// Filtering: each output stream's video filter graph, rebuilt when the pictures change size, and
// its audio converter (resampling, volume, encoder-sized frames); the black pictures and silence
// that fill a joined input's missing streams.

#include "engine/pipeline/TranscodeCommon.h"
#include "engine/pipeline/Transcoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace pipeline {

// The input side comes from the picture and the output side from the encoder. Zero scaler flags
// become SWS_BICUBIC. A "threads" encoder option is read with atoi, and is 0 when absent.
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

// ost.Graph must exist. A null frame flushes the graph and sends everything it still holds to the
// encoder.
void TTranscoder::FilterVideo(OutputStreamRun& ost, AVFrame* frame) {
    if (frame) {
        const VideoGraphParams& p = ost.Graph->Params();
        // A new size or format rebuilds the graph; a change of aspect ratio alone does not.
        if (frame->width != p.InWidth || frame->height != p.InHeight || frame->format != p.InFormat) {
            Log(llInfo, "Input stream #%d.%d frame changed from size:%dx%d fmt:%s to size:%dx%d fmt:%s",
                ost.Source->In->FileIndex, ost.Source->St->index, p.InWidth, p.InHeight,
                av_get_pix_fmt_name(p.InFormat), frame->width, frame->height,
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
            // Drain what the old graph holds, then continue with one for the new size.
            FilterVideo(ost, nullptr);
            // The new graph takes the picture's aspect ratio as its input aspect ratio.
            ost.Graph = MakeGraph(ost, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->sample_aspect_ratio);
        }
        const int64_t input = frame->pts;
        // Times inside the graph are relative to the output's start. The original pts is restored
        // afterwards, so the other outputs fed by this picture see it unchanged.
        frame->pts = input == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : input - ost.File->StartTime;
        if (frame->pts != AV_NOPTS_VALUE && frame->pts < 0) {
            frame->pts = input;  // before the output's start: not wanted
            return;
        }
        ost.Graph->Push(frame);
        const TInputStream& source = *ost.Source->In;
        // Records where this picture ends in the source. A relative pts of 1000000 with a 40000 µs
        // gap gives 1040000.
        if (frame->pts != AV_NOPTS_VALUE && source.NextPts > source.Pts)
            ost.PictureEnd = frame->pts + (source.NextPts - source.Pts);
        frame->pts = input;
    } else {
        ost.Graph->Push(nullptr);
    }
    for (;;) {
        AVFrame* filtered = ost.Filtered.get();
        const int ret = ost.Graph->Pull(filtered);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) throw EEngineError(ErrorText("Error while filtering", ret));
        // Converts from the graph's output time base to the microseconds that DoVideoOut expects.
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts = av_rescale_q(filtered->pts, ost.Graph->OutTimeBase(), kMicroseconds);
        // Without user filters the picture keeps its own duration, for the frame-rate sync.
        int64_t duration = 0;
        // A packet duration of 3600 at 1/90000, with a 1/25 encoder, gives 1 tick.
        if (ost.Out->Filters.empty() && filtered->pkt_duration > 0)
            duration = lrint(filtered->pkt_duration * av_q2d(ost.Source->St->time_base) /
                             av_q2d(ost.Enc->time_base));
        if (!ost.Finished && !Stopping()) DoVideoOut(ost, filtered, duration);
        // The filtered picture is released even when the stream is finished or stopping.
        av_frame_unref(filtered);
    }
}

void TTranscoder::KeepLastPictureLength(OutputStreamRun& ost) {
    // The last picture lasts as long as it did in the source, not one output frame: the second of
    // two pictures a second apart still shows for its second.
    if (ost.Finished || Stopping() || ost.PictureEnd == AV_NOPTS_VALUE || !ost.LastFrame->buf[0]) return;
    // With PictureEnd at 2000000 µs and 1/25, end is 50. If SyncOpts is 26, the picture is stamped
    // at tick 49 with duration 1, and the sync fills ticks 26 to 49.
    const int64_t end = av_rescale_q(ost.PictureEnd, kMicroseconds, ost.Enc->time_base);
    if (end - ost.SyncOpts < 1) return;
    // One output frame before the end, so the sync fills up to it with copies.
    ost.LastFrame->pts = av_rescale_q(end - 1, ost.Enc->time_base, kMicroseconds);
    // LastFrame is passed as itself, which DoVideoOut recognises and does not re-reference.
    DoVideoOut(ost, ost.LastFrame.get(), 1);
}

// frame->sample_rate must be positive, since it is a divisor. pts is in microseconds.
void TTranscoder::FilterAudio(OutputStreamRun& ost, AVFrame* frame, int64_t pts) {
    const int rate = frame->sample_rate;
    const int64_t rel = pts - ost.File->StartTime;
    const int64_t end = rel + static_cast<int64_t>(frame->nb_samples) * AV_TIME_BASE / rate;
    // Only frames lying wholly before the start are skipped; a frame partly before it is pushed
    // with a negative sample position.
    if (end <= 0) return;  // before the output's start
    // The converter gets its own reference, and the caller's frame stays with the caller.
    ff::FramePtr ref = ff::MakeFrame();
    if (av_frame_ref(ref.get(), frame) < 0) throw EEngineError("Out of memory in do_audio_out");
    AudioFormat before = ost.Audio->InputFormat();
    // The position is given in samples. 1000000 µs at 48000 Hz gives 48000.
    ost.Audio->Push(ref.get(), av_rescale_q(rel, kMicroseconds, AVRational{1, rate}));
    const AudioFormat after = ost.Audio->InputFormat();
    // Before.Rate is 0 at the first push, so nothing is logged then.
    if (before.Rate &&
        (before.Rate != after.Rate || before.Format != after.Format || before.Channels != after.Channels))
        Log(llInfo, "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
            ost.Source->In->FileIndex, ost.Source->St->index, before.Rate,
            av_get_sample_fmt_name(before.Format), before.Channels, after.Rate,
            av_get_sample_fmt_name(after.Format), after.Channels);
    // false: only frames at the encoder's size come out; FlushAudio passes true to release the
    // final partial frame.
    while (!ost.Finished && ost.Audio->Pull(ost.AudioFrame.get(), false))
        DoAudioOut(ost, ost.AudioFrame.get());
}

void TTranscoder::FlushAudio(OutputStreamRun& ost) {
    // Must come after the last FilterAudio for this stream.
    ost.Audio->Drain();
    while (!ost.Finished && ost.Audio->Pull(ost.AudioFrame.get(), true))
        DoAudioOut(ost, ost.AudioFrame.get());
}

void TTranscoder::FillMissing(int64_t upTo) {
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        // Only streams marked Filling get black pictures or silence.
        if (!ost.Filling || !ost.EncodingNeeded || ost.Finished || Stopping()) continue;
        if (ost.Out->Type == AVMEDIA_TYPE_VIDEO)
            FillBlack(ost, upTo);
        else if (ost.Out->Type == AVMEDIA_TYPE_AUDIO)
            FillSilence(ost, upTo);
    }
}

void TTranscoder::FillBlack(OutputStreamRun& ost, int64_t upTo) {
    AVCodecContext* enc = ost.Enc;
    // The black picture is built once from the encoder's settings and reused for every fill
    // picture.
    if (!ost.FillFrame) {
        ff::FramePtr frame = ff::MakeFrame();
        frame->width = enc->width;
        frame->height = enc->height;
        frame->format = enc->pix_fmt;
        frame->sample_aspect_ratio = enc->sample_aspect_ratio;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw EEngineError("Cannot allocate temp picture, check pix fmt");
        const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2],
                                    frame->linesize[3]};
        if (av_image_fill_black(frame->data, lines, enc->pix_fmt, enc->color_range, enc->width, enc->height) <
            0)
            throw EEngineError("Cannot allocate temp picture, check pix fmt");
        ost.FillFrame = std::move(frame);
    }
    // Uses the output rate, then the input rate, then 25/1.
    AVRational rate = ost.FrameRate.num > 0 && ost.FrameRate.den > 0 ? ost.FrameRate : ost.InputFrameRate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    for (;;) {
        // The time of the next fill picture. At 25 fps with FillDone at 3, pts is FillStart +
        // 120000.
        const int64_t pts = ost.FillStart + av_rescale_q(ost.FillDone, av_inv_q(rate), kMicroseconds);
        if (pts >= upTo || ost.Finished || Stopping()) break;
        ++ost.FillDone;
        // FillDone still advances for pictures before the output's start, so later times stay on
        // the same grid.
        if (pts < ost.File->StartTime) continue;
        // Relative to the output's start, as FilterVideo makes it, because this path skips the
        // graph.
        ost.FillFrame->pts = pts - ost.File->StartTime;
        DoVideoOut(ost, ost.FillFrame.get(), 0);
    }
}

void TTranscoder::FillSilence(OutputStreamRun& ost, int64_t upTo) {
    constexpr int kChunk = 1024;
    AVCodecContext* enc = ost.Enc;
    const int rate = enc->sample_rate;
    if (rate <= 0) return;
    // One 1024-sample buffer of silence in the encoder's format is built once. Only nb_samples
    // shrinks for the last piece.
    if (!ost.FillFrame) {
        ff::FramePtr frame = ff::MakeFrame();
        frame->format = enc->sample_fmt;
        frame->sample_rate = rate;
        if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0)
            throw EEngineError("Out of memory in do_audio_out");
        frame->nb_samples = kChunk;
        if (av_frame_get_buffer(frame.get(), 0) < 0) throw EEngineError("Out of memory in do_audio_out");
        av_samples_set_silence(frame->extended_data, 0, kChunk, frame->ch_layout.nb_channels,
                               enc->sample_fmt);
        ost.FillFrame = std::move(frame);
    }
    for (;;) {
        // In this function FillDone counts samples, where FillBlack counts pictures.
        const int64_t pts = ost.FillStart + av_rescale(ost.FillDone, AV_TIME_BASE, rate);
        if (pts >= upTo || ost.Finished || Stopping()) break;
        // Rounds up so the silence reaches upTo. 10000 µs left at 48000 Hz gives 480 samples.
        const int64_t left = av_rescale_rnd(upTo - pts, rate, AV_TIME_BASE, AV_ROUND_UP);
        ost.FillFrame->nb_samples = static_cast<int>(std::min<int64_t>(left, kChunk));
        ost.FillDone += ost.FillFrame->nb_samples;
        // Silence goes through FilterAudio, so it gets the same start trimming and conversion as
        // decoded sound.
        FilterAudio(ost, ost.FillFrame.get(), pts);
    }
}

}  // namespace pipeline
