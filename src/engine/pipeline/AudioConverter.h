#pragma once

// Turns decoded audio of one input stream into frames the encoder of one output stream accepts:
// volume on 16-bit samples, sample format, rate and channel layout through libswresample (with
// drift compensation for "async"), and a FIFO that cuts the encoder's frame size.

#include <cstdint>

#include "engine/core/FFPtr.h"

namespace pipeline {

struct AudioConverterParams {
    AVSampleFormat OutFormat = AV_SAMPLE_FMT_NONE;
    int OutRate = 0;
    AVChannelLayout OutLayout{};
    int FrameSize = 0;            // 0 = the encoder takes any size
    bool SmallLastFrame = false;  // the encoder accepts a short last frame
    int Volume = 256;             // "vol"
    int SyncMethod = 0;           // "async"
    double DriftThreshold = 0.1;  // "adrift_threshold"
};

struct AudioFormat {
    int Rate = 0;
    AVSampleFormat Format = AV_SAMPLE_FMT_NONE;
    int Channels = 0;
};

class AudioConverter {
public:
    // A hole in the input's timestamps at least this long is filled with silence...
    static constexpr int kMinFilledGapMs = 40;
    // ...and one longer than this is taken for a break in the timestamps, not lost sound.
    static constexpr int kMaxFilledGapS = 60;

    explicit AudioConverter(const AudioConverterParams& params);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Adds decoded samples; pts is in 1/input-rate units relative to the output's start, or
    // AV_NOPTS_VALUE. Throws EEngineError on failures.
    void Push(AVFrame* frame, int64_t pts);
    // Drains the resampler at the end of the stream.
    void Drain();
    // Takes one encoder frame (pts in 1/output-rate units) into frame; with final, the rest is
    // given out too (padded with silence when the encoder needs whole frames). false: none left.
    bool Pull(AVFrame* frame, bool final);

    // What the converter was last set up for (Rate 0 before the first samples).
    AudioFormat InputFormat() const { return {inRate_, inFormat_, inLayout_.nb_channels}; }

private:
    void Configure(const AVFrame* frame);
    void ApplyVolume(AVFrame* frame);
    void Store(AVFrame* frame, int64_t pts);
    void WriteSilence(int samples);

    AudioConverterParams params_;
    ff::SwrContextPtr toS16_;  // only when the volume must work on a format other than s16
    ff::SwrContextPtr swr_;
    ff::AudioFifoPtr fifo_;
    ff::FramePtr s16_;
    ff::FramePtr converted_;
    ff::FramePtr silence_;  // one chunk of silence, made on the first hole
    int inRate_ = 0;
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout inLayout_{};
    bool configured_ = false;
    int64_t fifoPts_ = AV_NOPTS_VALUE;  // pts of the first sample in the FIFO
};

}  // namespace pipeline
