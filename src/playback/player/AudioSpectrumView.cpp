/*
 * Keeps a ring of recent interleaved samples, filled under a mutex by the audio thread. On each
 * Render from the play thread it takes one window of samples per shown channel, behind the newest
 * ones, and applies a parabolic taper. It transforms each window with a real FFT and paints the
 * magnitudes as one column of a BGRA canvas. The column index advances on each call, so the
 * picture scrolls. The canvas is rebuilt only when the even-rounded surface size changes, and the
 * transform and its buffer only when the needed transform size changes.
 */
#include "playback/player/AudioSpectrumView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avfft.h>
}

namespace player {

AudioSpectrumView::AudioSpectrumView() : samples_(SampleArraySize, 0) {}

AudioSpectrumView::~AudioSpectrumView() {
    if (rdft_) av_rdft_end(rdft_);
}

// Copies in pieces that stop at the ring's end and wrap index_ to 0. With index_ at
// SampleArraySize-10 and count 25, 10 samples fill the end and 15 go to the start. A count larger
// than the ring keeps overwriting older data.
void AudioSpectrumView::AddSamples(const int16_t* samples, int count) {
    std::lock_guard<std::mutex> lock(lock_);
    while (count > 0) {
        const int n = std::min(count, SampleArraySize - index_);
        std::memcpy(samples_.data() + index_, samples, n * sizeof(int16_t));
        samples += n;
        index_ = (index_ + n) % SampleArraySize;
        count -= n;
    }
}

const AVFrame* AudioSpectrumView::Render(QSize surface, int channels, int delaySamples) {
    // Rounded down to even and at least 2: 641x1 becomes 640x2.
    const int width = std::max(surface.width() & ~1, 2), height = std::max(surface.height() & ~1, 2);
    // A new canvas starts black and draws from its first column again.
    if (!canvas_ || canvas_->width != width || canvas_->height != height) {
        canvas_ = ff::MakeFrame();
        if (!canvas_) return nullptr;
        canvas_->format = AV_PIX_FMT_BGRA;
        canvas_->width = width;
        canvas_->height = height;
        if (av_frame_get_buffer(canvas_.get(), 0) < 0) {
            canvas_.reset();
            return nullptr;
        }
        for (int y = 0; y < height; ++y)
            std::memset(canvas_->data[0] + y * canvas_->linesize[0], 0, width * 4);
        xpos_ = 0;
    }
    // bits is the smallest with 2^bits >= 2*height. Height 300 gives bits 10, a 1024-point
    // transform and nbFreq 512, so nbFreq is never below the height.
    int bits = 1;
    while ((1 << bits) < 2 * height) ++bits;
    const int nbFreq = 1 << (bits - 1);
    if (bits != rdftBits_) {
        if (rdft_) av_rdft_end(rdft_);
        rdft_ = av_rdft_init(bits, DFT_R2C);
        rdftBits_ = bits;
        // Room for two channels of 2*nbFreq floats each, zeroed.
        data_.reset(static_cast<float*>(av_calloc(size_t(4) * nbFreq, sizeof(float))));
    }
    // Without a transform the canvas is returned unchanged.
    if (!rdft_ || !data_) return canvas_.get();
    channels = std::max(channels, 1);
    const int shown = std::min(channels, 2);
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Goes back delaySamples plus one whole window (2*nbFreq frames) from the newest sample,
        // counted in interleaved values. The modulo pair then folds a negative result into the
        // ring.
        int start = index_ - (delaySamples + 2 * nbFreq) * channels;
        start = ((start % SampleArraySize) + SampleArraySize) % SampleArraySize;
        for (int ch = 0; ch < shown; ++ch) {
            float* data = data_.get() + size_t(2) * nbFreq * ch;
            int i = (start + ch) % SampleArraySize;
            for (int x = 0; x < 2 * nbFreq; ++x) {
                // w runs from -1 to just under 1 across the window, so 1 - w*w tapers both ends of
                // the block to zero.
                const double w = (x - nbFreq) * (1.0 / nbFreq);
                data[x] = float(samples_[i] * (1.0 - w * w));
                i = (i + channels) % SampleArraySize;
            }
        }
    }
    for (int ch = 0; ch < shown; ++ch) av_rdft_calc(rdft_, data_.get() + size_t(2) * nbFreq * ch);
    const float* left = data_.get();
    // Mono uses the same spectrum for both colours.
    const float* right = shown > 1 ? data_.get() + size_t(2) * nbFreq : left;
    const double scale = 1.0 / std::sqrt(double(nbFreq));
    for (int y = 0; y < height; ++y) {
        const int bin = std::min(y, nbFreq - 1);
        // The magnitude of the value pair at 2*bin, 2*bin+1 is scaled by 1/sqrt(nbFreq),
        // square-rooted to compress its range and capped at 255.
        const double a = std::min(255.0, std::sqrt(scale * std::hypot(left[2 * bin], left[2 * bin + 1])));
        const double b = std::min(255.0, std::sqrt(scale * std::hypot(right[2 * bin], right[2 * bin + 1])));
        // Bin 0 is drawn on the bottom row.
        uint8_t* px = canvas_->data[0] + (height - 1 - y) * canvas_->linesize[0] + xpos_ * 4;
        px[0] = uint8_t((a + b) / 2);  // blue
        px[1] = uint8_t(b);            // green
        px[2] = uint8_t(a);            // red
        px[3] = 255;
    }
    // The next call draws the column to the right, wrapping to 0 at the width.
    xpos_ = (xpos_ + 1) % width;
    return canvas_.get();
}

}  // namespace player
