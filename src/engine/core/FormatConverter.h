#pragma once

#include <QImage>
#include <string>

#include "engine/core/FFPtr.h"
#include "engine/core/ScalerPicture.h"

// Converts library pictures to a bitmap (QImage) the application may draw on, and back.
// The bitmap's memory layout equals the library pixel format of its depth:
//   8 -> Indexed8 with a 3-3-2 colour table (bgr8), 15 -> RGB555 (rgb555), 16 -> RGB16 (rgb565),
//   24 -> BGR888 (bgr24, the default), 32 -> ARGB32 (bgra on little-endian machines).
// A picture that already has that layout, even sizes and the bitmap's row size backs the bitmap
// itself; any other goes through an intermediate picture with cached scaling contexts. The scaler
// only ever writes into the converter's own padded pictures, never into the bitmap or a caller's
// memory directly: it stores past the end of rows for many widths.
// One converter serves one thread at a time.
class TFormatConverter {
public:
    TFormatConverter();
    ~TFormatConverter();
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    int BitsPixel() const { return bitsPixel_; }
    // 8, 15, 16, 24 or 32, else EEngineError "Invalid BitsPixel %d". A change resets the
    // converter.
    void SetBitsPixel(int bits);
    // The library pixel format matching the bitmap.
    AVPixelFormat PixelFormat() const { return pixelFormat_; }
    static QImage::Format BitmapFormat(int bits);
    static AVPixelFormat LibraryFormat(int bits);

    // Makes the picture (data/linesize as in AVFrame) the bitmap's backing picture, converting
    // when needed; with copy the rows go into the bitmap at once. False with LastError when no
    // scaling context can be had. The picture
    // must stay valid, and writable when it is to be written back, until the next call.
    bool PictureToBitmap(uint8_t* const data[], const int linesize[], AVPixelFormat pixelFormat, bool copy,
                         int height, int width);
    bool PictureToBitmap(AVFrame* picture, bool copy);

    // Row copies between the backing picture and the bitmap; need a backing picture and a bitmap
    // of its size (else EEngineError).
    void CopyToBitmap();
    void CopyFromBitmap();

    // Writes the bitmap (after CopyFromBitmap) into the destination picture.
    bool BitmapToPicture(uint8_t* const data[], const int linesize[], AVPixelFormat pixelFormat, int height,
                         int width);
    bool BitmapToPicture(AVFrame* picture);

    QImage& Bitmap() { return bitmap_; }
    const QImage& Bitmap() const { return bitmap_; }
    const std::string& LastError() const { return lastError_; }
    // True when the caller's picture, not a converted one, backs the bitmap.
    bool PictureBacksBitmap() const { return backing_ == TBacking::Caller; }

private:
    // What holds the picture the bitmap shows.
    enum class TBacking { None, Caller, Intermediate };

    void Reset();
    void CheckBitmap() const;
    void BackingPlanes(uint8_t* data[4], int linesize[4]);
    // Bytes of one bitmap row that hold pixels (the bitmap's rows are padded to 32-bit words).
    size_t PixelBytesPerRow() const;

    int bitsPixel_ = 24;
    QImage::Format bitmapFormat_;
    AVPixelFormat pixelFormat_;
    QImage bitmap_;
    TBacking backing_ = TBacking::None;
    uint8_t* callerData_[4] = {};  // the caller's picture when it backs the bitmap
    int callerLinesize_[4] = {};
    TScalerPicture intermediate_;  // the converted picture, in the bitmap's format
    TScalerPicture destination_;   // what BitmapToPicture scales before copying it out
    int width_ = 0;
    int height_ = 0;
    ff::SwsContextPtr toBitmap_;
    ff::SwsContextPtr fromBitmap_;
    std::string lastError_;
};
