#include "engine/core/FormatConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/EngineError.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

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

const TDepth* FindDepth(int bits) {
    for (const TDepth& d : Depths)
        if (d.Bits == bits) return &d;
    return nullptr;
}

// bgr8 packs 2 bits blue, 3 green, 3 red (from the top bit); the same levels the scaler uses.
QList<QRgb> Bgr8ColorTable() {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb((i & 7) * 36, ((i >> 3) & 7) * 36, (i >> 6) * 85);
    return table;
}

constexpr int ScaleFlags = SWS_BICUBIC;
// Row alignment of the intermediate picture: keeps the scaler on its fast paths.
constexpr int IntermediateAlign = 32;

int AlignedRow(int bytes) { return (bytes + IntermediateAlign - 1) / IntermediateAlign * IntermediateAlign; }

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
    if (bits == bitsPixel_) return;
    bitsPixel_ = bits;
    bitmapFormat_ = d->Bitmap;
    pixelFormat_ = d->Library;
    Reset();
}

void TFormatConverter::Reset() {
    if (!bitmap_.isNull()) {
        bitmap_ = QImage(bitmap_.width(), bitmap_.height(), bitmapFormat_);
        if (bitmapFormat_ == QImage::Format_Indexed8) bitmap_.setColorTable(Bgr8ColorTable());
        bitmap_.fill(0);
    }
    std::fill(std::begin(backingData_), std::end(backingData_), nullptr);
    std::fill(std::begin(backingLinesize_), std::end(backingLinesize_), 0);
    backing_ = nullptr;
    width_ = height_ = 0;
}

bool TFormatConverter::EnsureIntermediate(int rowBytes, int height) {
    // Some scaler paths write a little past the last row.
    const size_t size = static_cast<size_t>(rowBytes) * static_cast<size_t>(height) + 64;
    if (size > intermediateSize_ || !intermediate_) {
        intermediate_.reset(static_cast<uint8_t*>(av_malloc(size)));
        intermediateSize_ = intermediate_ ? size : 0;
        if (!intermediate_) return false;
    }
    return true;
}

bool TFormatConverter::PictureToBitmap(uint8_t* const data[], const int linesize[], AVPixelFormat pixelFormat,
                                       bool copy, int height, int width) {
    backing_ = nullptr;
    if (width <= 0 || height <= 0 || data == nullptr || data[0] == nullptr) {
        lastError_ = "Cannot initialize the toRGB conversion context";
        return false;
    }
    if (bitmap_.width() != width || bitmap_.height() != height || bitmap_.format() != bitmapFormat_) {
        bitmap_ = QImage(width, height, bitmapFormat_);
        if (bitmap_.isNull()) {
            lastError_ = FormatText("Cannot allocate a bitmap of %dx%d", width, height);
            return false;
        }
        if (bitmapFormat_ == QImage::Format_Indexed8) bitmap_.setColorTable(Bgr8ColorTable());
    }
    const int rowBytes = static_cast<int>(bitmap_.bytesPerLine());

    if (pixelFormat == pixelFormat_ && width % 2 == 0 && height % 2 == 0 && linesize[0] == rowBytes) {
        // Same layout: the caller's picture backs the bitmap, nothing to convert.
        for (int i = 0; i < 4; ++i) {
            backingData_[i] = data[i];
            backingLinesize_[i] = linesize[i];
        }
    } else {
        if (!EnsureIntermediate(AlignedRow(rowBytes), height)) {
            lastError_ = "Cannot allocate the intermediate picture";
            return false;
        }
        toBitmap_.reset(sws_getCachedContext(toBitmap_.release(), width, height, pixelFormat, width, height,
                                             pixelFormat_, ScaleFlags, nullptr, nullptr, nullptr));
        if (!toBitmap_) {
            lastError_ = "Cannot initialize the toRGB conversion context";
            return false;
        }
        std::fill(std::begin(backingData_), std::end(backingData_), nullptr);
        std::fill(std::begin(backingLinesize_), std::end(backingLinesize_), 0);
        backingData_[0] = intermediate_.get();
        backingLinesize_[0] = AlignedRow(rowBytes);
        sws_scale(toBitmap_.get(), data, linesize, 0, height, backingData_, backingLinesize_);
    }
    backing_ = backingData_[0];
    width_ = width;
    height_ = height;
    if (copy) CopyToBitmap();
    return true;
}

bool TFormatConverter::PictureToBitmap(AVFrame* picture, bool copy) {
    return PictureToBitmap(picture->data, picture->linesize, static_cast<AVPixelFormat>(picture->format),
                           copy, picture->height, picture->width);
}

void TFormatConverter::CopyToBitmap() {
    if (backing_ == nullptr) throw EEngineError("No picture backs the bitmap");
    const size_t bytes = std::min<size_t>(static_cast<size_t>(bitmap_.bytesPerLine()),
                                          static_cast<size_t>(std::abs(backingLinesize_[0])));
    for (int y = 0; y < height_; ++y)
        std::memcpy(bitmap_.scanLine(y), backingData_[0] + static_cast<ptrdiff_t>(y) * backingLinesize_[0],
                    bytes);
}

void TFormatConverter::CopyFromBitmap() {
    if (backing_ == nullptr) throw EEngineError("No picture backs the bitmap");
    const size_t bytes = std::min<size_t>(static_cast<size_t>(bitmap_.bytesPerLine()),
                                          static_cast<size_t>(std::abs(backingLinesize_[0])));
    for (int y = 0; y < height_; ++y)
        std::memcpy(backingData_[0] + static_cast<ptrdiff_t>(y) * backingLinesize_[0],
                    bitmap_.constScanLine(y), bytes);
}

bool TFormatConverter::BitmapToPicture(uint8_t* const data[], const int linesize[], AVPixelFormat pixelFormat,
                                       int height, int width) {
    if (backing_ == nullptr) {
        lastError_ = "No picture backs the bitmap";
        return false;
    }
    CopyFromBitmap();
    // When the caller's own picture backed the bitmap it holds the result already; any other
    // destination is converted from the backing picture.
    if (PictureBacksBitmap() && data[0] == backingData_[0]) return true;
    fromBitmap_.reset(sws_getCachedContext(fromBitmap_.release(), width_, height_, pixelFormat_, width,
                                           height, pixelFormat, ScaleFlags, nullptr, nullptr, nullptr));
    if (!fromBitmap_) {
        lastError_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    sws_scale(fromBitmap_.get(), backingData_, backingLinesize_, 0, height_, data, linesize);
    return true;
}

bool TFormatConverter::BitmapToPicture(AVFrame* picture) {
    return BitmapToPicture(picture->data, picture->linesize, static_cast<AVPixelFormat>(picture->format),
                           picture->height, picture->width);
}
