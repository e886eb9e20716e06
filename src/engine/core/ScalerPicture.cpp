#include "engine/core/ScalerPicture.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

namespace {

// Far more than the scaler's widest block store (a few dozen bytes past a row's end).
constexpr int SparePixels = 64;
constexpr int SpareRows = 2;
constexpr size_t SpareTailBytes = 256;
// Aligned rows also keep the scaler on its fast paths.
constexpr int RowAlign = 64;

}  // namespace

bool TScalerPicture::Allocate(AVPixelFormat format, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    int linesize[4] = {};
    if (av_image_fill_linesizes(linesize, format, width + SparePixels) < 0) return false;
    for (int& l : linesize) l = FFALIGN(l, RowAlign);
    uint8_t* data[4] = {};
    const int bytes = av_image_fill_pointers(data, format, height + SpareRows, nullptr, linesize);
    if (bytes < 0) return false;
    const size_t needed = static_cast<size_t>(bytes) + SpareTailBytes;
    if (!memory_ || needed > capacity_) {
        // Zeroed, so whatever the scaler reads of the padding is defined.
        memory_.reset(static_cast<uint8_t*>(av_mallocz(needed)));
        capacity_ = memory_ ? needed : 0;
        if (!memory_) return false;
    }
    if (av_image_fill_pointers(data, format, height + SpareRows, memory_.get(), linesize) < 0) return false;
    std::copy(data, data + 4, Data);
    std::copy(linesize, linesize + 4, Linesize);
    format_ = format;
    width_ = width;
    height_ = height;
    return true;
}

void TScalerPicture::CopyTo(uint8_t* const data[], const int linesize[]) const {
    uint8_t* dst[4];
    int dstLinesize[4];
    const uint8_t* src[4];
    for (int i = 0; i < 4; ++i) {
        dst[i] = data[i];
        dstLinesize[i] = linesize[i];
        src[i] = Data[i];
    }
    av_image_copy(dst, dstLinesize, src, Linesize, format_, width_, height_);
}
