#include "engine/pipeline/AudioConverter.h"

#include <algorithm>

#include "engine/core/EngineError.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace pipeline {

namespace {

void SetLayout(AVChannelLayout& target, const AVChannelLayout& source) {
    av_channel_layout_uninit(&target);
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&source))
        av_channel_layout_default(&target, source.nb_channels);
    else
        av_channel_layout_copy(&target, &source);
}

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

AudioConverter::AudioConverter(const AudioConverterParams& params)
    : params_(params), queue_(params.OutFormat, params.OutLayout.nb_channels) {
    params_.OutLayout = {};
    SetLayout(params_.OutLayout, params.OutLayout);
    s16_ = ff::MakeFrame();
    if (!s16_) throw EEngineError("av_fifo_alloc fail");
}

AudioConverter::~AudioConverter() {
    av_channel_layout_uninit(&params_.OutLayout);
    av_channel_layout_uninit(&inLayout_);
}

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
    const int capacity = std::max(swr_get_out_samples(swr_.get(), source->nb_samples), 1);
    // Converted straight into the queue: no frame in between.
    NoteWrite(outPts);
    uint8_t* const* out = queue_.Reserve(capacity);
    const int got = swr_convert(swr_.get(), const_cast<uint8_t**>(out), capacity,
                                const_cast<const uint8_t**>(source->extended_data), source->nb_samples);
    if (got < 0) throw EEngineError("av_audio_convert() failed");
    queue_.Commit(got);
}

void AudioConverter::Drain() {
    if (!swr_) return;
    for (;;) {
        const int room = 4096;
        NoteWrite(AV_NOPTS_VALUE);
        uint8_t* const* out = queue_.Reserve(room);
        const int got = swr_convert(swr_.get(), const_cast<uint8_t**>(out), room, nullptr, 0);
        if (got <= 0) break;
        queue_.Commit(got);
    }
}

void AudioConverter::NoteWrite(int64_t pts) {
    if (queue_.Size() == 0 && pts != AV_NOPTS_VALUE) fifoPts_ = pts;
    if (fifoPts_ == AV_NOPTS_VALUE) fifoPts_ = 0;
}

void AudioConverter::Store(AVFrame* frame, int64_t pts) {
    if (frame->nb_samples <= 0) return;
    NoteWrite(pts);
    queue_.Write(frame->extended_data, frame->nb_samples);
}

bool AudioConverter::Pull(AVFrame* frame, bool final) {
    const int available = queue_.Size();
    if (available <= 0) return false;
    const int want = params_.FrameSize > 0 ? params_.FrameSize : available;
    if (available < want && !final) return false;
    const int take = std::min(available, want);
    const bool pad = take < want && !params_.SmallLastFrame;
    av_frame_unref(frame);
    frame->format = params_.OutFormat;
    frame->sample_rate = params_.OutRate;
    av_channel_layout_copy(&frame->ch_layout, &params_.OutLayout);
    if (pad) {
        // The last, short frame is copied into one of full size and filled with silence.
        ff::FramePtr part = ff::MakeFrame();
        part->format = frame->format;
        part->sample_rate = frame->sample_rate;
        av_channel_layout_copy(&part->ch_layout, &params_.OutLayout);
        queue_.Take(part.get(), take);
        frame->nb_samples = want;
        if (av_frame_get_buffer(frame, 0) < 0) throw EEngineError("Out of memory in do_audio_out");
        av_samples_copy(frame->extended_data, part->extended_data, 0, 0, take, params_.OutLayout.nb_channels,
                        params_.OutFormat);
        av_samples_set_silence(frame->extended_data, take, want - take, params_.OutLayout.nb_channels,
                               params_.OutFormat);
    } else {
        queue_.Take(frame, take);
    }
    frame->pts = fifoPts_;
    fifoPts_ += take;
    return true;
}

}  // namespace pipeline
