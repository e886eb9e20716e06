/*
 * Checks the converter between library pictures and Qt bitmaps at each accepted depth. It covers
 * the colours each depth shows, and when a BGR24 picture can hold the bitmap's pixels itself
 * instead of being converted. It covers round trips back into a picture, drawing that must reach
 * the picture, failures reported through LastError, and writes that must stay inside the buffers.
 * Local helpers build the source pictures: zeroed library frames, solid colours with a chosen row
 * stride, a smooth YUV gradient, and tightly packed caller memory with guard bytes. Each test uses
 * its own TFormatConverter and calls PictureToBitmap before BitmapToPicture or CopyToBitmap.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/FormatConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Allocates a picture with planes aligned to align bytes and zeroes every buffer; returns null
// when the library cannot allocate it.
ff::FramePtr MakePicture(AVPixelFormat format, int width, int height, int align = 32) {
    ff::FramePtr frame = ff::MakeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), align) < 0) return nullptr;
    // The scaler reads whole blocks, padding included; defined padding keeps valgrind's reports
    // to real faults.
    for (AVBufferRef* buffer : frame->buf)
        if (buffer) std::memset(buffer->data, 0, buffer->size);
    return frame;
}

// A smooth picture the scaler can carry through and back.
ff::FramePtr Gradient(int width, int height) {
    ff::FramePtr frame = MakePicture(AV_PIX_FMT_YUV420P, width, height);
    // Luma climbs from 40 at the top-left corner toward 200 at the bottom right; for 320x240 the
    // far corner gives 40 + 558 * 160 / 560 = 199.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(40 + (x + y) * 160 / (width + height));
    // The chroma planes of 4:2:0 are half size both ways; for 320x240, U rises from 100 to 124
    // across and V falls from 150 to 126 down.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = uint8_t(100 + x * 50 / width);
            frame->data[2][y * frame->linesize[2] + x] = uint8_t(150 - y * 50 / height);
        }
    return frame;
}

// Writes one colour into plane 0 at three bytes a pixel, blue first for BGR24 and red first
// otherwise. With linesize 0 the library allocates the rows; any other value gives one zeroed
// buffer with exactly that row stride.
ff::FramePtr Solid(AVPixelFormat format, int width, int height, int r, int g, int b, int linesize = 0) {
    ff::FramePtr frame = ff::MakeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (linesize == 0) {
        // Asks the library for 1-byte alignment, so rows are not rounded to a larger boundary.
        if (av_frame_get_buffer(frame.get(), 1) < 0) return nullptr;
        std::memset(frame->buf[0]->data, 0, frame->buf[0]->size);
    } else {
        // Padded as decoders pad their pictures: the scaler reads a little past the last row.
        frame->buf[0] = av_buffer_allocz(linesize * height + AV_INPUT_BUFFER_PADDING_SIZE);
        frame->data[0] = frame->buf[0]->data;
        frame->linesize[0] = linesize;
    }
    // Both RGB24 and BGR24 store three bytes a pixel; only their order differs.
    const int bytes = 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * bytes;
            if (format == AV_PIX_FMT_BGR24) {
                p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
            } else {
                p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
            }
        }
    return frame;
}

// An invalid depth must throw with its own number in the text and leave the depth at 24.
TEST(FormatConverter, BitsPixelAcceptsOnlyTheFiveDepths) {
    TFormatConverter converter;
    EXPECT_EQ(converter.BitsPixel(), 24);
    EXPECT_EQ(converter.PixelFormat(), AV_PIX_FMT_BGR24);
    for (int bits : {0, 1, 7, 12, 23, 31, 48, -24}) {
        try {
            converter.SetBitsPixel(bits);
            ADD_FAILURE() << bits;
        } catch (const EEngineError& e) {
            EXPECT_EQ(std::string(e.what()), FormatText("Invalid BitsPixel %d", bits));
        }
    }
    EXPECT_EQ(converter.BitsPixel(), 24);
}

// Each depth's bitmap must show the colours the library wrote in its format.
TEST(FormatConverter, EveryDepthShowsThePicturesColours) {
    // RowBits is the storage a bitmap pixel takes in a row; Tolerance is the colour error allowed
    // per channel, widest for the 8-bit indexed bitmap.
    struct TCase {
        int Bits;
        QImage::Format Bitmap;
        int RowBits;
        int Tolerance;
    };
    const TCase cases[] = {
        {8, QImage::Format_Indexed8, 8, 40}, {15, QImage::Format_RGB555, 16, 8},
        {16, QImage::Format_RGB16, 16, 8},   {24, QImage::Format_BGR888, 24, 1},
        {32, QImage::Format_ARGB32, 32, 1},
    };
    // A width of 66 makes rows that are not a multiple of four bytes at most depths, so the bitmap
    // must pad them.
    ff::FramePtr picture = Solid(AV_PIX_FMT_RGB24, 66, 48, 200, 100, 30);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Bits);
        TFormatConverter converter;
        converter.SetBitsPixel(c.Bits);
        ASSERT_TRUE(converter.PictureToBitmap(picture.get(), true)) << converter.LastError();
        const QImage& bitmap = converter.Bitmap();
        ASSERT_EQ(bitmap.format(), c.Bitmap);
        ASSERT_EQ(bitmap.size(), QSize(66, 48));
        // Rows are rounded up to 32 bits: at 24 bits, 66 * 24 = 1584 bits gives (1584 + 31) / 32 =
        // 50 words, so 200 bytes instead of 198.
        EXPECT_EQ(bitmap.bytesPerLine(), (66 * c.RowBits + 31) / 32 * 4);
        const QRgb pixel = bitmap.pixel(31, 20);
        EXPECT_NEAR(qRed(pixel), 200, c.Tolerance);
        EXPECT_NEAR(qGreen(pixel), 100, c.Tolerance);
        EXPECT_NEAR(qBlue(pixel), 30, c.Tolerance);
        // Only the 32-bit bitmap carries alpha, and it must be opaque.
        if (c.Bits == 32) {
            EXPECT_EQ(qAlpha(pixel), 255);
        }
    }
}

TEST(FormatConverter, AMatchingPictureBacksTheBitmapDirectly) {
    struct TCase {
        int Width, Height, Linesize;
        bool Direct;
    };
    // Only the first case has even dimensions and a stride equal to the bitmap's (640 * 3 = 1920
    // is already a multiple of four). 641 * 3 = 1923 rounds up to the bitmap's 1924, yet the odd
    // width still converts.
    const TCase cases[] = {
        {640, 480, 1920, true},
        {641, 480, 1924, false},  // odd width
        {640, 481, 1920, false},  // odd height
        {640, 480, 2048, false},  // padded rows differ from the bitmap's
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " / " << c.Linesize);
        ff::FramePtr picture = Solid(AV_PIX_FMT_BGR24, c.Width, c.Height, 10, 20, 30, c.Linesize);
        TFormatConverter converter;
        ASSERT_TRUE(converter.PictureToBitmap(picture.get(), true)) << converter.LastError();
        EXPECT_EQ(converter.PictureBacksBitmap(), c.Direct);
        // The bottom-right pixel is the last one in memory, so it shows the whole picture came
        // through on either path.
        EXPECT_EQ(converter.Bitmap().pixel(c.Width - 1, c.Height - 1), qRgb(10, 20, 30));
    }
    // Another library format always converts.
    ff::FramePtr rgb = Solid(AV_PIX_FMT_RGB24, 640, 480, 10, 20, 30, 1920);
    TFormatConverter converter;
    ASSERT_TRUE(converter.PictureToBitmap(rgb.get(), true));
    EXPECT_FALSE(converter.PictureBacksBitmap());
    EXPECT_EQ(converter.Bitmap().pixel(5, 5), qRgb(10, 20, 30));
}

// Averages the absolute byte difference over Y and both half-size chroma planes of two 4:2:0
// pictures, using a's size for both. For 320x240 that is 76800 + 2 * 19200 = 115200 samples.
double MeanDifference(const AVFrame* a, const AVFrame* b) {
    double total = 0;
    int count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? a->width / 2 : a->width, h = plane ? a->height / 2 : a->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, ++count)
                total += std::abs(a->data[plane][y * a->linesize[plane] + x] -
                                  b->data[plane][y * b->linesize[plane] + x]);
    }
    return total / count;
}

TEST(FormatConverter, PictureToBitmapAndBackGivesThePictureAgain) {
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        ff::FramePtr source = Gradient(320, 240);
        ff::FramePtr back = MakePicture(AV_PIX_FMT_YUV420P, 320, 240);
        TFormatConverter converter;
        converter.SetBitsPixel(bits);
        ASSERT_TRUE(converter.PictureToBitmap(source.get(), true)) << converter.LastError();
        ASSERT_TRUE(converter.BitmapToPicture(back.get())) << converter.LastError();
        // Under two levels on average leaves room for the rounding of YUV to RGB and back.
        EXPECT_LT(MeanDifference(source.get(), back.get()), 2.0);
        // Converting again reuses the cached contexts and gives the same result.
        ASSERT_TRUE(converter.PictureToBitmap(source.get(), true));
        ff::FramePtr again = MakePicture(AV_PIX_FMT_YUV420P, 320, 240);
        ASSERT_TRUE(converter.BitmapToPicture(again.get()));
        // The second pass must match the first byte for byte.
        EXPECT_EQ(MeanDifference(back.get(), again.get()), 0.0);
    }
}

// What the application draws on the bitmap must reach the picture on both paths.
TEST(FormatConverter, DrawingOnTheBitmapReachesThePicture) {
    for (int width : {640, 641}) {
        SCOPED_TRACE(width);
        // The stride is rounded to four bytes as a bitmap row is: 1920 for 640, so the bitmap is
        // backed directly; 1924 for 641, where the odd width forces a conversion. Both paths are
        // covered.
        ff::FramePtr picture = Solid(AV_PIX_FMT_BGR24, width, 480, 0, 0, 0, (width * 3 + 3) / 4 * 4);
        TFormatConverter converter;
        ASSERT_TRUE(converter.PictureToBitmap(picture.get(), true));
        {
            QPainter painter(&converter.Bitmap());
            painter.fillRect(QRect(0, 0, 10, 10), QColor(255, 0, 0));
        }
        ASSERT_TRUE(converter.BitmapToPicture(picture.get())) << converter.LastError();
        const uint8_t* corner = picture->data[0];
        EXPECT_EQ(corner[0], 0);    // blue
        EXPECT_EQ(corner[2], 255);  // red
        // Pixel (20, 20) lies outside the 10x10 rectangle and must stay black.
        const uint8_t* outside = picture->data[0] + 20 * picture->linesize[0] + 20 * 3;
        EXPECT_EQ(outside[2], 0);
    }
}

TEST(FormatConverter, ADirectlyBackedBitmapCanBeWrittenIntoAnotherPicture) {
    // A 64x48 BGR24 picture with stride 192 backs the bitmap directly. Writing to an RGB24
    // destination swaps the byte order, so R, G and B come out as 50, 60, 70.
    ff::FramePtr source = Solid(AV_PIX_FMT_BGR24, 64, 48, 50, 60, 70, 192);
    ff::FramePtr destination = MakePicture(AV_PIX_FMT_RGB24, 64, 48);
    TFormatConverter converter;
    ASSERT_TRUE(converter.PictureToBitmap(source.get(), true));
    ASSERT_TRUE(converter.PictureBacksBitmap());
    ASSERT_TRUE(converter.BitmapToPicture(destination.get())) << converter.LastError();
    const uint8_t* p = destination->data[0] + 10 * destination->linesize[0] + 10 * 3;
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 60);
    EXPECT_EQ(p[2], 70);
}

// Every failure here returns false and leaves a text in LastError instead of throwing.
TEST(FormatConverter, FailuresAreReportedNotThrown) {
    TFormatConverter converter;
    // A frame with no format or size cannot give a scaler context.
    ff::FramePtr empty = ff::MakeFrame();
    EXPECT_FALSE(converter.PictureToBitmap(empty.get(), true));
    EXPECT_EQ(converter.LastError(), "Cannot initialize the toRGB conversion context");
    ff::FramePtr target = MakePicture(AV_PIX_FMT_YUV420P, 64, 48);
    // No bitmap has been made yet, so there is nothing to write back.
    EXPECT_FALSE(converter.BitmapToPicture(target.get()));
    // A format the scaler cannot take.
    ff::FramePtr odd = MakePicture(AV_PIX_FMT_YUV420P, 64, 48);
    // A real YUV420P allocation is relabelled as a hardware surface format, so only the format
    // stops the scaler.
    odd->format = AV_PIX_FMT_VAAPI;
    EXPECT_FALSE(converter.PictureToBitmap(odd.get(), true));
    EXPECT_EQ(converter.LastError(), "Cannot initialize the toRGB conversion context");
    ff::FramePtr good = Gradient(64, 48);
    ASSERT_TRUE(converter.PictureToBitmap(good.get(), true));
    // After a good conversion, the write back fails only on the target's format, and the text
    // names the other direction.
    ff::FramePtr hardware = MakePicture(AV_PIX_FMT_YUV420P, 64, 48);
    hardware->format = AV_PIX_FMT_VAAPI;
    EXPECT_FALSE(converter.BitmapToPicture(hardware.get()));
    EXPECT_EQ(converter.LastError(), "Cannot initialize the fromRGB conversion context");
}

}  // namespace

namespace {

// With copy false, the first picture's colours stay in the bitmap until CopyToBitmap is called.
TEST(FormatConverter, WithoutCopyTheBitmapWaitsForCopyToBitmap) {
    ff::FramePtr first = Solid(AV_PIX_FMT_RGB24, 64, 48, 255, 0, 0);
    ff::FramePtr second = Solid(AV_PIX_FMT_RGB24, 64, 48, 0, 0, 255);
    TFormatConverter converter;
    ASSERT_TRUE(converter.PictureToBitmap(first.get(), true));
    ASSERT_TRUE(converter.PictureToBitmap(second.get(), false));
    EXPECT_EQ(converter.Bitmap().pixel(3, 3), qRgb(255, 0, 0));
    converter.CopyToBitmap();
    EXPECT_EQ(converter.Bitmap().pixel(3, 3), qRgb(0, 0, 255));
}

// The application may keep a copy of the bitmap (it is implicitly shared) and draw on the
// converter's: the drawing, not the copy, must reach the picture.
TEST(FormatConverter, DrawingOnASharedBitmapReachesThePicture) {
    // An RGB24 picture always converts, so the bitmap has its own memory.
    ff::FramePtr picture = Solid(AV_PIX_FMT_RGB24, 64, 48, 0, 0, 0);
    TFormatConverter converter;
    ASSERT_TRUE(converter.PictureToBitmap(picture.get(), true));
    // Painting on the converter's shared bitmap detaches it from this copy. The converter must
    // therefore read the bitmap's current memory, not the memory it filled.
    const QImage kept = converter.Bitmap();
    {
        QPainter painter(&converter.Bitmap());
        painter.fillRect(QRect(0, 0, 64, 48), QColor(0, 255, 0));
    }
    ASSERT_TRUE(converter.BitmapToPicture(picture.get())) << converter.LastError();
    const uint8_t* p = picture->data[0] + 5 * picture->linesize[0] + 5 * 3;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(kept.pixel(5, 5), qRgb(0, 0, 0)) << "the kept copy is untouched";
}

TEST(FormatConverter, AReplacedBitmapOfAnotherSizeIsRefused) {
    ff::FramePtr picture = Solid(AV_PIX_FMT_BGR24, 64, 48, 1, 2, 3, 192);
    TFormatConverter converter;
    ASSERT_TRUE(converter.PictureToBitmap(picture.get(), true));
    // Bitmap() returns a writable reference, so the bitmap can be swapped for one of another size.
    converter.Bitmap() = QImage(8, 8, QImage::Format_BGR888);
    EXPECT_FALSE(converter.BitmapToPicture(picture.get()));
    EXPECT_EQ(converter.LastError(), "The bitmap no longer matches the picture");
    // CopyToBitmap throws where BitmapToPicture returns false.
    EXPECT_THROW(converter.CopyToBitmap(), EEngineError);
}

}  // namespace

namespace {

// A picture of any format the scaler takes, of one colour, in padded library memory as a
// decoder would hand it over.
ff::FramePtr SolidPicture(AVPixelFormat format, int width, int height, int r, int g, int b) {
    // The colour is drawn in RGB24 and converted with point sampling, so the target format holds
    // the colour as closely as it can. Null when any step cannot be set up.
    ff::FramePtr rgb = Solid(AV_PIX_FMT_RGB24, width, height, r, g, b);
    ff::FramePtr picture = MakePicture(format, width, height);
    // Full-width chroma input, or an odd width's last pixel is paired with whatever follows it.
    ff::SwsContextPtr scaler(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format,
                                            SWS_POINT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
    if (!rgb || !picture || !scaler) return nullptr;
    // The whole height is converted as one slice.
    sws_scale(scaler.get(), rgb->data, rgb->linesize, 0, height, picture->data, picture->linesize);
    return picture;
}

// Caller memory with no slack at all: rows packed back to back, the planes end to end, then
// guard bytes that must survive whatever is written into the picture.
struct TTightPicture {
    static constexpr size_t GuardBytes = 256;
    static constexpr uint8_t Guard = 0xA5;
    std::vector<uint8_t> Memory;
    uint8_t* Data[4] = {};
    int Linesize[4] = {};
    size_t Size = 0;

    TTightPicture(AVPixelFormat format, int width, int height) {
        // Alignment 1 gives the packed size. For YUV420P at 3x5: 15 luma bytes plus two 2x3 chroma
        // planes, 27 bytes in all.
        Size = static_cast<size_t>(av_image_get_buffer_size(format, width, height, 1));
        Memory.assign(Size + GuardBytes, Guard);
        // Data points into Memory, so a TTightPicture has to be used where it was built.
        av_image_fill_arrays(Data, Linesize, Memory.data(), format, width, height, 1);
    }
    // Only the bytes past Size are checked; the picture's own bytes may hold anything.
    bool GuardIntact() const {
        for (size_t i = Size; i < Memory.size(); ++i)
            if (Memory[i] != Guard) return false;
        return true;
    }
};

// The picture in RGB, to compare pictures of one format by colour rather than by byte.
ff::FramePtr ToRgb(const uint8_t* const data[4], const int linesize[4], AVPixelFormat format, int width,
                   int height) {
    ff::FramePtr rgb = MakePicture(AV_PIX_FMT_RGB24, width, height);
    ff::SwsContextPtr scaler(sws_getContext(width, height, format, width, height, AV_PIX_FMT_RGB24, SWS_POINT,
                                            nullptr, nullptr, nullptr));
    if (!rgb || !scaler) return nullptr;
    sws_scale(scaler.get(), data, linesize, 0, height, rgb->data, rgb->linesize);
    return rgb;
}

// Largest difference of a colour channel between two pictures of one format.
int LargestColourDifference(AVPixelFormat format, int width, int height, const uint8_t* const a[4],
                            const int aLinesize[4], const uint8_t* const b[4], const int bLinesize[4]) {
    const ff::FramePtr first = ToRgb(a, aLinesize, format, width, height);
    const ff::FramePtr second = ToRgb(b, bLinesize, format, width, height);
    // 256 exceeds any real channel difference, so a failed conversion always breaks the tolerance.
    if (!first || !second) return 256;
    int largest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            largest = std::max(largest, std::abs(first->data[0][y * first->linesize[0] + x] -
                                                 second->data[0][y * second->linesize[0] + x]));
    return largest;
}

// The scaler stores whole blocks past the end of a row for many widths (200, 214, 360, 426,
// 540, 1080...); none of that may land outside the converter's own memory, in either direction,
// at any depth and from any common decoder format. Run under valgrind to see writes past the
// bitmap, which AddressSanitizer cannot see inside the library.
TEST(FormatConverter, NoWidthWritesPastTheBitmapOrThePicture) {
    struct TSize {
        int Width, Height;
    };
    // The sizes include 1x1 and odd widths and heights, where chroma subsampling leaves partial
    // blocks.
    const TSize sizes[] = {{1, 1},   {2, 2},   {3, 5},   {17, 9},  {200, 6},  {214, 8},  {360, 6},  {426, 6},
                           {540, 6}, {641, 7}, {720, 6}, {84, 33}, {1080, 4}, {1366, 3}, {1920, 2}, {64, 48}};
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                     AV_PIX_FMT_NV12,    AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB24,
                                     AV_PIX_FMT_BGR24,   AV_PIX_FMT_BGRA,    AV_PIX_FMT_RGB565LE};
    struct TDepthCase {
        int Bits;
        int BitmapTolerance;   // per colour channel of the bitmap
        int PictureTolerance;  // per colour channel, between the picture written back and the source
    };
    // The 8-bit indexed depth gets the widest tolerances because its palette rounds colours most.
    const TDepthCase depths[] = {{8, 64, 80}, {15, 16, 12}, {16, 16, 12}, {24, 6, 8}, {32, 6, 8}};
    const int r = 200, g = 100, b = 30;
    for (const TDepthCase& depth : depths)
        for (AVPixelFormat format : formats) {
            // One converter per depth and format, so its buffers grow and shrink across sizes.
            TFormatConverter converter;
            converter.SetBitsPixel(depth.Bits);
            for (const TSize& size : sizes) {
                SCOPED_TRACE(testing::Message() << depth.Bits << " bits from " << av_get_pix_fmt_name(format)
                                                << ", " << size.Width << "x" << size.Height);
                ff::FramePtr source = SolidPicture(format, size.Width, size.Height, r, g, b);
                ASSERT_TRUE(source);
                ASSERT_TRUE(converter.PictureToBitmap(source.get(), true)) << converter.LastError();
                const QImage& bitmap = converter.Bitmap();
                ASSERT_EQ(bitmap.size(), QSize(size.Width, size.Height));
                int worst = 0;
                for (int y = 0; y < size.Height; ++y)
                    for (int x = 0; x < size.Width; ++x) {
                        const QRgb pixel = bitmap.pixel(x, y);
                        worst = std::max({worst, std::abs(qRed(pixel) - r), std::abs(qGreen(pixel) - g),
                                          std::abs(qBlue(pixel) - b)});
                    }
                EXPECT_LE(worst, depth.BitmapTolerance);

                TTightPicture back(format, size.Width, size.Height);
                // This overload takes plane pointers and strides, then the format, then height
                // before width, and writes into the tight memory.
                ASSERT_TRUE(
                    converter.BitmapToPicture(back.Data, back.Linesize, format, size.Height, size.Width))
                    << converter.LastError();
                EXPECT_TRUE(back.GuardIntact()) << "written past the end of the picture";
                // The result is compared by colour through RGB, because a round trip can give
                // other bytes for the same colour.
                EXPECT_LE(LargestColourDifference(format, size.Width, size.Height, source->data,
                                                  source->linesize, back.Data, back.Linesize),
                          depth.PictureTolerance);
            }
        }
}

}  // namespace
