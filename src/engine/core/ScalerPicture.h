#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/FFPtr.h"

// A picture the scaler may write into freely. For many widths (200, 214, 360, 426, 540,
// 1080...) the scaler stores whole blocks past a row's last pixel and past the last row, so it
// must never write straight into memory sized exactly for the picture (a bitmap's rows, a
// caller's buffer). Rows here are padded and aligned and the planes carry spare rows and
// trailing bytes; the result is then copied out row by row.
class TScalerPicture {
public:
    // Lays out a picture of format and size; keeps the memory when it is large enough. False
    // when the format has no layout or the memory cannot be had.
    bool Allocate(AVPixelFormat format, int width, int height);

    uint8_t* Data[4] = {};
    int Linesize[4] = {};

    // Copies the picture's pixels (no padding) into the destination's planes.
    void CopyTo(uint8_t* const data[], const int linesize[]) const;

private:
    ff::AvBufferPtr<uint8_t> memory_;
    size_t capacity_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    int width_ = 0;
    int height_ = 0;
};
