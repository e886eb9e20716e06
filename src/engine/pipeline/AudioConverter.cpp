/*
 * Push brings each decoded frame to the output in up to three steps: volume on 16-bit samples
 * (through toS16_ when the input is another format), then format, rate and layout through swr_
 * when any of them differ or async is on, then Store into the FIFO. Store keeps the pts of the
 * FIFO's first sample and fills lost stretches with silence. Pull cuts encoder frames from the
 * FIFO and stamps them. Drain has to run before the final Pulls, since it adds the resampler's
 * tail to the FIFO.
 */
#include "engine/pipeline/AudioConverter.h"

#include <algorithm>

#include "engine/core/EngineError.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace pipeline {

namespace {

// An unspecified or invalid source becomes the default layout for its channel count (2 unspecified
// channels become the default stereo layout), so that it can be compared and copied; anything else
// is copied. target's old layout is released first, so it must not share memory with the source.
void SetLayout(AVChannelLayout& target, const AVChannelLayout& source) {
    av_channel_layout_uninit(&target);
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&source))
        av_channel_layout_default(&target, source.nb_channels);
    else
        av_channel_layout_copy(&target, &source);
}

// Only allocates and sets the options; the caller still runs swr_init, after any further options
// such as async.
ff::SwrContextPtr MakeSwr(const AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                          const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate) {
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&outLayout), outFormat, outRate,
                            const_cast<AVChannelLayout*>(&inLayout), inFormat, inRate, 0, nullptr) < 0)
        throw EEngineError(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                      inLayout.nb_channels, inRate, outLayout.nb_channels, outRate));
    return ff::SwrContextPtr(raw);
}

}  // namespace

AudioConverter::AudioConverter(const AudioConverterParams& params) : params_(params) {
    // params_ got a shallow copy of the caller's layout, so it is cleared before SetLayout
    // releases it; otherwise the caller's layout could lose memory it still points to.
    params_.OutLayout = {};
    SetLayout(params_.OutLayout, params.OutLayout);
    s16_ = ff::MakeFrame();
    converted_ = ff::MakeFrame();
    fifo_.reset(av_audio_fifo_alloc(params_.OutFormat, params_.OutLayout.nb_channels, 1024));
    if (!fifo_ || !s16_ || !converted_) throw EEngineError("av_fifo_alloc fail");
}

AudioConverter::~AudioConverter() {
    av_channel_layout_uninit(&params_.OutLayout);
    av_channel_layout_uninit(&inLayout_);
}

// Both resamplers are rebuilt from scratch for this frame. Example: fltp stereo at 48000 Hz in,
// s16 stereo at 44100 Hz out, volume 512: toS16_ turns fltp into s16 at 48000 Hz, and swr_ then
// only changes the rate.
void AudioConverter::Configure(const AVFrame* frame) {
    inRate_ = frame->sample_rate;
    inFormat_ = static_cast<AVSampleFormat>(frame->format);
    SetLayout(inLayout_, frame->ch_layout);
    toS16_.reset();
    swr_.reset();

    AVSampleFormat mainFormat = inFormat_;
    const bool volume = params_.Volume != 256;
    if (volume && inFormat_ != AV_SAMPLE_FMT_S16 && inFormat_ != AV_SAMPLE_FMT_S16P) {
        // The volume works on 16-bit samples; other formats get there first.
        toS16_ = MakeSwr(inLayout_, AV_SAMPLE_FMT_S16, inRate_, inLayout_, inFormat_, inRate_);
        if (swr_init(toS16_.get()) < 0)
            throw EEngineError(FormatText("Cannot convert %s sample format to %s sample format",
                                          av_get_sample_fmt_name(inFormat_),
                                          av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
        mainFormat = AV_SAMPLE_FMT_S16;
    }
    const bool sameLayout = av_channel_layout_compare(&inLayout_, &params_.OutLayout) == 0;
    // Without swr_, Push stores the samples as they come; with async, swr_ is always built because
    // the compensation happens inside it.
    if (mainFormat != params_.OutFormat || inRate_ != params_.OutRate || !sameLayout ||
        params_.SyncMethod > 0) {
        swr_ = MakeSwr(params_.OutLayout, params_.OutFormat, params_.OutRate, inLayout_, mainFormat, inRate_);
        if (params_.SyncMethod > 0) {
            // Stretch, squeeze, fill and trim toward the timestamps, starting the output at 0.
            av_opt_set_double(swr_.get(), "async", params_.SyncMethod, 0);
            av_opt_set_double(swr_.get(), "min_hard_comp", params_.DriftThreshold, 0);
            av_opt_set_int(swr_.get(), "first_pts", 0, 0);
        }
        if (swr_init(swr_.get()) < 0)
            throw EEngineError(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                          inLayout_.nb_channels, inRate_, params_.OutLayout.nb_channels,
                                          params_.OutRate));
    }
    configured_ = true;
}

// Only S16 or S16P frames reach this, because Configure puts toS16_ in front of any other format.
// 256 is unity. Example: sample 20000 at volume 512 gives (10240000 + 128) >> 8 = 40000, clipped
// to 32767.
void AudioConverter::ApplyVolume(AVFrame* frame) {
    // (sample * volume + 128) >> 8, clipped to the 16-bit range.
    const int volume = params_.Volume;
    auto scale = [volume](int16_t* samples, int count) {
        for (int i = 0; i < count; ++i) {
            const int v = (samples[i] * volume + 128) >> 8;
            samples[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
        }
    };
    const int channels = frame->ch_layout.nb_channels;
    if (frame->format == AV_SAMPLE_FMT_S16) {
        scale(reinterpret_cast<int16_t*>(frame->extended_data[0]), frame->nb_samples * channels);
    } else {
        for (int c = 0; c < channels; ++c)
            scale(reinterpret_cast<int16_t*>(frame->extended_data[c]), frame->nb_samples);
    }
}

void AudioConverter::Push(AVFrame* frame, int64_t pts) {
    AVChannelLayout layout{};
    SetLayout(layout, frame->ch_layout);
    // The frame's layout is normalized the same way as inLayout_, so an unspecified default layout
    // does not reconfigure on every frame.
    const bool changed = !configured_ || frame->sample_rate != inRate_ || frame->format != inFormat_ ||
                         av_channel_layout_compare(&layout, &inLayout_) != 0;
    av_channel_layout_uninit(&layout);
    if (changed) Configure(frame);

    AVFrame* source = frame;
    if (params_.Volume != 256) {
        if (toS16_) {
            av_frame_unref(s16_.get());
            s16_->format = AV_SAMPLE_FMT_S16;
            s16_->sample_rate = inRate_;
            av_channel_layout_copy(&s16_->ch_layout, &inLayout_);
            s16_->nb_samples = frame->nb_samples;
            if (av_frame_get_buffer(s16_.get(), 0) < 0) throw EEngineError("Out of memory in do_audio_out");
            if (swr_convert(toS16_.get(), s16_->extended_data, s16_->nb_samples,
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples) < 0)
                throw EEngineError("av_audio_convert() failed");
            source = s16_.get();
        } else if (av_frame_make_writable(frame) < 0) {
            throw EEngineError("Out of memory in do_audio_out");
        }
        ApplyVolume(source);
    }

    // Without swr_ the input rate equals OutRate, so pts is already in output units.
    if (!swr_) {
        Store(source, pts);
        return;
    }
    int64_t outPts = AV_NOPTS_VALUE;
    if (pts != AV_NOPTS_VALUE) {
        // The resampler works in 1/(in rate * out rate) units; this also steers the compensation.
        const int64_t next = swr_next_pts(swr_.get(), pts * params_.OutRate);
        outPts = (next + (next >= 0 ? inRate_ / 2 : -inRate_ / 2)) / inRate_;
    }
    // An upper bound that includes the samples the resampler still holds; at least 1, so the
    // buffer request is never for zero samples.
    const int capacity = swr_get_out_samples(swr_.get(), source->nb_samples);
    av_frame_unref(converted_.get());
    converted_->format = params_.OutFormat;
    converted_->sample_rate = params_.OutRate;
    av_channel_layout_copy(&converted_->ch_layout, &params_.OutLayout);
    converted_->nb_samples = std::max(capacity, 1);
    if (av_frame_get_buffer(converted_.get(), 0) < 0) throw EEngineError("Out of memory in do_audio_out");
    const int got = swr_convert(swr_.get(), converted_->extended_data, converted_->nb_samples,
                                const_cast<const uint8_t**>(source->extended_data), source->nb_samples);
    if (got < 0) throw EEngineError("av_audio_convert() failed");
    converted_->nb_samples = got;
    Store(converted_.get(), outPts);
}

// With no input, the resampler gives out what it still holds, 4096 samples at a time until it
// returns none. These samples carry no pts and follow on behind the FIFO's contents.
void AudioConverter::Drain() {
    if (!swr_) return;
    for (;;) {
        av_frame_unref(converted_.get());
        converted_->format = params_.OutFormat;
        converted_->sample_rate = params_.OutRate;
        av_channel_layout_copy(&converted_->ch_layout, &params_.OutLayout);
        converted_->nb_samples = 4096;
        if (av_frame_get_buffer(converted_.get(), 0) < 0) throw EEngineError("Out of memory in do_audio_out");
        const int got =
            swr_convert(swr_.get(), converted_->extended_data, converted_->nb_samples, nullptr, 0);
        if (got <= 0) break;
        converted_->nb_samples = got;
        Store(converted_.get(), AV_NOPTS_VALUE);
    }
}

void AudioConverter::Store(AVFrame* frame, int64_t pts) {
    if (frame->nb_samples <= 0) return;
    const int waiting = av_audio_fifo_size(fifo_.get());
    // The next sample is expected at fifoPts_ + waiting. The first stored samples start the clock
    // at their pts, or at 0 when they have none.
    if (fifoPts_ == AV_NOPTS_VALUE) {
        fifoPts_ = pts != AV_NOPTS_VALUE ? pts : 0;
    } else if (pts != AV_NOPTS_VALUE) {
        // Sound the source lost (a damaged or dropped packet) becomes silence, so what follows
        // keeps its time against the picture and the output its length. A jump too long to be
        // lost sound is a break in the timestamps: the samples simply follow on.
        const int64_t gap = pts - (fifoPts_ + waiting);
        const int rate = params_.OutRate;
        // At 48000 Hz, gaps from 1920 samples (40 ms) to 2880000 (60 s) are filled. Example:
        // samples expected at 96000 that arrive with pts 100800 get 4800 silent samples first.
        if (gap >= rate * kMinFilledGapMs / 1000 && gap <= static_cast<int64_t>(rate) * kMaxFilledGapS) {
            WriteSilence(static_cast<int>(gap));
        } else if (waiting == 0) {
            fifoPts_ = pts;
        }
    }
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), frame->nb_samples) <
        frame->nb_samples)
        throw EEngineError("av_fifo_realloc2() failed");
}

void AudioConverter::WriteSilence(int samples) {
    const int channels = params_.OutLayout.nb_channels;
    constexpr int kChunk = 4096;
    // One silent chunk of 4096 samples is built once and written as often as a gap needs.
    if (!silence_) {
        silence_ = ff::MakeFrame();
        if (!silence_) throw EEngineError("Out of memory in do_audio_out");
        silence_->format = params_.OutFormat;
        silence_->nb_samples = kChunk;
        av_channel_layout_copy(&silence_->ch_layout, &params_.OutLayout);
        if (av_frame_get_buffer(silence_.get(), 0) < 0) throw EEngineError("Out of memory in do_audio_out");
        av_samples_set_silence(silence_->extended_data, 0, kChunk, channels, params_.OutFormat);
    }
    while (samples > 0) {
        const int n = std::min(samples, kChunk);
        if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence_->extended_data), n) < n)
            throw EEngineError("av_fifo_realloc2() failed");
        samples -= n;
    }
}

// Returns false until a whole frame is waiting, unless final. Example: FrameSize 1024, 700
// waiting, final: without SmallLastFrame, a 1024-sample frame holds the 700 plus 324 silent
// samples; with it, the frame has 700 samples. Either way fifoPts_ advances by the 700 real
// samples only.
bool AudioConverter::Pull(AVFrame* frame, bool final) {
    const int available = av_audio_fifo_size(fifo_.get());
    if (available <= 0) return false;
    const int want = params_.FrameSize > 0 ? params_.FrameSize : available;
    if (available < want && !final) return false;
    const int take = std::min(available, want);
    const bool pad = take < want && !params_.SmallLastFrame;
    av_frame_unref(frame);
    frame->format = params_.OutFormat;
    frame->sample_rate = params_.OutRate;
    av_channel_layout_copy(&frame->ch_layout, &params_.OutLayout);
    frame->nb_samples = pad ? want : take;
    if (av_frame_get_buffer(frame, 0) < 0) throw EEngineError("Out of memory in do_audio_out");
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), take) < take)
        throw EEngineError("Internal error, buffer size too small");
    if (pad)
        av_samples_set_silence(frame->extended_data, take, want - take, params_.OutLayout.nb_channels,
                               params_.OutFormat);
    frame->pts = fifoPts_;
    fifoPts_ += take;
    return true;
}

}  // namespace pipeline
