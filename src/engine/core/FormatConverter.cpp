/*
 * Converts decoded pictures into a bitmap of one of five bit depths and back. PictureToBitmap
 * either lets the caller's planes back the bitmap, when their layout already matches, or scales
 * the picture into an owned intermediate picture, and records which one in backing_. CopyToBitmap
 * and CopyFromBitmap then move rows between the bitmap and that backing picture. BitmapToPicture
 * writes the bitmap back into the backing and, unless the caller's own picture is the backing,
 * scales it into a destination picture and copies that to the caller. SetBitsPixel and Reset drop
 * the backing, so a picture must be converted again before any copy.
 */
#include "engine/core/FormatConverter.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngineError.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// One supported depth: its bit count, the bitmap format and the library pixel format with the same
// bytes.
struct TDepth {
    int Bits;
    QImage::Format Bitmap;
    AVPixelFormat Library;
};

// Each bitmap format has exactly the memory layout of its library format (native-endian
// aliases for the 16- and 32-bit ones).
constexpr TDepth Depths[] = {
    {8, QImage::Format_Indexed8, AV_PIX_FMT_BGR8}, {15, QImage::Format_RGB555, AV_PIX_FMT_RGB555},
    {16, QImage::Format_RGB16, AV_PIX_FMT_RGB565}, {24, QImage::Format_BGR888, AV_PIX_FMT_BGR24},
    {32, QImage::Format_ARGB32, AV_PIX_FMT_RGB32},
};

// Linear search of Depths; a bit count not listed (12, say) gives null, which each caller turns
// into "Invalid BitsPixel".
const TDepth* FindDepth(int bits) {
    for (const TDepth& d : Depths)
        if (d.Bits == bits) return &d;
    return nullptr;
}

// bgr8 packs 2 bits blue, 3 green, 3 red (from the top bit); the same levels the scaler uses.
QList<QRgb> Bgr8ColorTable() {
    // Index i maps to red (i & 7) * 36, green ((i >> 3) & 7) * 36 and blue (i >> 6) * 85, so 255
    // gives (252, 252, 255).
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb((i & 7) * 36, ((i >> 3) & 7) * 36, (i >> 6) * 85);
    return table;
}

// Full-width chroma input: without it the scaler pairs the last pixel of an odd-width row of a
// packed RGB picture (every bitmap) with the row's padding, and the right edge comes out in
// the wrong colour.
constexpr int ScaleFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INP;

}  // namespace

TFormatConverter::TFormatConverter() : bitmapFormat_(QImage::Format_BGR888), pixelFormat_(AV_PIX_FMT_BGR24) {}

TFormatConverter::~TFormatConverter() = default;

QImage::Format TFormatConverter::BitmapFormat(int bits) {
    const TDepth* d = FindDepth(bits);
    if (d == nullptr) throw EEngineError(FormatText("Invalid BitsPixel %d", bits));
    return d->Bitmap;
}

AVPixelFormat TFormatConverter::LibraryFormat(int bits) {
    const TDepth* d = FindDepth(bits);
    if (d == nullptr) throw EEngineError(FormatText("Invalid BitsPixel %d", bits));
    return d->Library;
}

void TFormatConverter::SetBitsPixel(int bits) {
    const TDepth* d = FindDepth(bits);
    if (d == nullptr) throw EEngineError(FormatText("Invalid BitsPixel %d", bits));
    // Validation comes first, so an invalid depth throws even when nothing would change; an
    // unchanged depth keeps the current backing.
    if (bits == bitsPixel_) return;
    bitsPixel_ = bits;
    bitmapFormat_ = d->Bitmap;
    pixelFormat_ = d->Library;
    Reset();
}

void TFormatConverter::Reset() {
    if (!bitmap_.isNull()) {
        // Keeps the bitmap's size but recreates it zero-filled in the new format; a null bitmap
        // stays null until the next conversion.
        bitmap_ = QImage(bitmap_.width(), bitmap_.height(), bitmapFormat_);
        if (bitmapFormat_ == QImage::Format_Indexed8) bitmap_.setColorTable(Bgr8ColorTable());
        bitmap_.fill(0);
    }
    backing_ = TBacking::None;
    std::fill(std::begin(callerData_), std::end(callerData_), nullptr);
    std::fill(std::begin(callerLinesize_), std::end(callerLinesize_), 0);
    width_ = height_ = 0;
}

bool TFormatConverter::PictureToBitmap(uint8_t* const data[], const int linesize[], AVPixelFormat pixelFormat,
                                       bool copy, int height, int width) {
    // Cleared first so that every failure below leaves no backing, and CheckBitmap then refuses to
    // copy.
    backing_ = TBacking::None;
    if (width <= 0 || height <= 0 || data == nullptr || data[0] == nullptr) {
        lastError_ = "Cannot initialize the toRGB conversion context";
        return false;
    }
    // Reallocated only when size or format differ, so repeated frames of one size reuse the same
    // bitmap.
    if (bitmap_.width() != width || bitmap_.height() != height || bitmap_.format() != bitmapFormat_) {
        bitmap_ = QImage(width, height, bitmapFormat_);
        if (bitmap_.isNull()) {
            lastError_ = FormatText("Cannot allocate a bitmap of %dx%d", width, height);
            return false;
        }
        if (bitmapFormat_ == QImage::Format_Indexed8) bitmap_.setColorTable(Bgr8ColorTable());
    }
    const int rowBytes = static_cast<int>(bitmap_.bytesPerLine());

    // Zero-copy needs the same format, even sizes and a first-plane stride equal to the bitmap's
    // row. Width 640 in BGR24 gives 1920 bytes, which matches; width 642 gives 1926 against a
    // 4-byte aligned 1928, so it is scaled instead.
    if (pixelFormat == pixelFormat_ && width % 2 == 0 && height % 2 == 0 && linesize[0] == rowBytes) {
        // Same layout: the caller's picture backs the bitmap, nothing to convert.
        for (int i = 0; i < 4; ++i) {
            callerData_[i] = data[i];
            callerLinesize_[i] = linesize[i];
        }
        backing_ = TBacking::Caller;
    } else {
        // The context is released into sws_getCachedContext and the result is owned again, so one
        // context serves every frame of unchanged geometry.
        toBitmap_.reset(sws_getCachedContext(toBitmap_.release(), width, height, pixelFormat, width, height,
                                             pixelFormat_, ScaleFlags, nullptr, nullptr, nullptr));
        if (!toBitmap_) {
            lastError_ = "Cannot initialize the toRGB conversion context";
            return false;
        }
        if (!intermediate_.Allocate(pixelFormat_, width, height)) {
            lastError_ = "Cannot allocate the intermediate picture";
            return false;
        }
        sws_scale(toBitmap_.get(), data, linesize, 0, height, intermediate_.Data, intermediate_.Linesize);
        backing_ = TBacking::Intermediate;
    }
    width_ = width;
    height_ = height;
    // Without copy the bitmap keeps its old rows until CopyToBitmap is called.
    if (copy) CopyToBitmap();
    return true;
}

bool TFormatConverter::PictureToBitmap(AVFrame* picture, bool copy) {
    return PictureToBitmap(picture->data, picture->linesize, static_cast<AVPixelFormat>(picture->format),
                           copy, picture->height, picture->width);
}

void TFormatConverter::CheckBitmap() const {
    if (backing_ == TBacking::None) throw EEngineError("No picture backs the bitmap");
    // The application may have replaced the bitmap; rows of another size must not be copied.
    if (bitmap_.width() != width_ || bitmap_.height() != height_ || bitmap_.format() != bitmapFormat_)
        throw EEngineError("The bitmap no longer matches the picture");
}

void TFormatConverter::BackingPlanes(uint8_t* data[4], int linesize[4]) {
    // Unused planes stay null and zero; with no backing, every plane does.
    std::fill(data, data + 4, nullptr);
    std::fill(linesize, linesize + 4, 0);
    switch (backing_) {
        case TBacking::Caller:
            std::copy(callerData_, callerData_ + 4, data);
            std::copy(callerLinesize_, callerLinesize_ + 4, linesize);
            break;
        case TBacking::Intermediate:
            std::copy(intermediate_.Data, intermediate_.Data + 4, data);
            std::copy(intermediate_.Linesize, intermediate_.Linesize + 4, linesize);
            break;
        case TBacking::None:
            break;
    }
}

size_t TFormatConverter::PixelBytesPerRow() const {
    // Counts only the visible pixel bytes of a row, never padding: 642 BGR24 pixels copy 1926
    // bytes into a 1928-byte row. A negative result from the library becomes 0, which copies
    // nothing.
    return static_cast<size_t>(std::max(0, av_image_get_linesize(pixelFormat_, width_, 0)));
}

void TFormatConverter::CopyToBitmap() {
    CheckBitmap();
    uint8_t* data[4];
    int linesize[4];
    BackingPlanes(data, linesize);
    const size_t bytes = PixelBytesPerRow();
    // Copied row by row because the backing stride and the bitmap stride may differ.
    for (int y = 0; y < height_; ++y)
        std::memcpy(bitmap_.scanLine(y), data[0] + static_cast<ptrdiff_t>(y) * linesize[0], bytes);
}

void TFormatConverter::CopyFromBitmap() {
    CheckBitmap();
    uint8_t* data[4];
    int linesize[4];
    BackingPlanes(data, linesize);
    const size_t bytes = PixelBytesPerRow();
    for (int y = 0; y < height_; ++y)
        std::memcpy(data[0] + static_cast<ptrdiff_t>(y) * linesize[0], bitmap_.constScanLine(y), bytes);
}

bool TFormatConverter::BitmapToPicture(uint8_t* const data[], const int linesize[], AVPixelFormat pixelFormat,
                                       int height, int width) {
    // Copies the bitmap into the backing first, so the application's edits reach it; a missing or
    // mismatched bitmap becomes a false result with the message in lastError_.
    try {
        CopyFromBitmap();
    } catch (const EEngineError& e) {
        lastError_ = e.what();
        return false;
    }
    // When the caller's own picture backed the bitmap it holds the result already; any other
    // destination is converted from the backing picture.
    if (backing_ == TBacking::Caller && data[0] == callerData_[0]) return true;
    // Scales from the backing's size and format to the requested ones, through destination_, which
    // is then copied into the caller's planes.
    fromBitmap_.reset(sws_getCachedContext(fromBitmap_.release(), width_, height_, pixelFormat_, width,
                                           height, pixelFormat, ScaleFlags, nullptr, nullptr, nullptr));
    if (!fromBitmap_) {
        lastError_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    if (!destination_.Allocate(pixelFormat, width, height)) {
        lastError_ = "Cannot allocate the intermediate picture";
        return false;
    }
    uint8_t* source[4];
    int sourceLinesize[4];
    BackingPlanes(source, sourceLinesize);
    sws_scale(fromBitmap_.get(), source, sourceLinesize, 0, height_, destination_.Data,
              destination_.Linesize);
    destination_.CopyTo(data, linesize);
    return true;
}

bool TFormatConverter::BitmapToPicture(AVFrame* picture) {
    return BitmapToPicture(picture->data, picture->linesize, static_cast<AVPixelFormat>(picture->format),
                           picture->height, picture->width);
}
