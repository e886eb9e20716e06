#pragma once

#include <QSize>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/FFPtr.h"

struct RDFTContext;

namespace player {

// The scrolling spectrum shown for files without pictures: each call draws one column of the
// recent samples' spectrum (left channel red, right green) into a BGRA canvas.
class AudioSpectrumView {
public:
    AudioSpectrumView();
    ~AudioSpectrumView();
    AudioSpectrumView(const AudioSpectrumView&) = delete;
    AudioSpectrumView& operator=(const AudioSpectrumView&) = delete;

    // Audio thread: keeps the samples being played (interleaved signed 16-bit).
    void AddSamples(const int16_t* samples, int count);
    // Play thread: draws the column for the samples delaySamples (per channel) behind the
    // newest ones and returns the canvas (null when it cannot be made).
    const AVFrame* Render(QSize surface, int channels, int delaySamples);

private:
    static constexpr int SampleArraySize = 8 * 65536;

    std::mutex lock_;  // guards samples_ and index_
    std::vector<int16_t> samples_;
    int index_ = 0;
    ff::FramePtr canvas_;  // play thread only, as are the rest
    int xpos_ = 0;
    RDFTContext* rdft_ = nullptr;
    int rdftBits_ = 0;
    ff::AvBufferPtr<float> data_;  // aligned for the transform's vector code
};

}  // namespace player
