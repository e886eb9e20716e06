// The native filters on their own: parameters, clamping and its log lines, pixel formats and
// the rotation's geometry and sampling.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/NativeFilterTestSupport.h"
#include "engine/core/EngineError.h"
#include "engine/filters/FilterValues.h"
#include "engine/filters/NativeEqualizer.h"
#include "engine/filters/NativeRotate.h"

using namespace nativetest;

namespace {

// Builds the format that Configure takes, with the sample aspect ratio square (1:1) unless given.
TNativePictureFormat Format(int w, int h, AVPixelFormat f, AVRational sar = {1, 1}) { return {w, h, f, sar}; }

// Both filter families list the same ten planar YUV formats but in different orders, and whole
// vectors are compared, so order counts as much as membership. Configuring for packed RGB, which
// is on neither list, must throw.
TEST(NativeFilterBehaviour, PixelFormats_AreThePlanarYuvListsInOrder) {
    const std::vector<AVPixelFormat> eq = {AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,
                                           AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUV411P,  AV_PIX_FMT_YUV440P,
                                           AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                           AV_PIX_FMT_YUVJ440P};
    const std::vector<AVPixelFormat> rotate = {AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV420P,
                                               AV_PIX_FMT_YUV411P,  AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUVJ444P,
                                               AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV440P,
                                               AV_PIX_FMT_YUVJ440P};
    EXPECT_EQ(TNativeEqFilter("").PixelFormats(), eq);
    EXPECT_EQ(TNativeHueFilter("").PixelFormats(), eq);
    EXPECT_EQ(TNativeRotateFilter("").PixelFormats(), rotate);
    EXPECT_THROW(TNativeEqFilter("1:1").Configure(Format(16, 16, AV_PIX_FMT_RGB24)), EEngineError);
}

// Each text is read as colon-separated integer fields. The first two set First and Second, and
// blank or missing fields count as zero. Spaces around fields are ignored, and "$" and "0x" both
// mean hexadecimal, so "$10:0x10" gives 16 and 16. Zeros in later fields are accepted. Trailing
// junk, letters, fractions and values past the int range all throw.
TEST(NativeFilterBehaviour, Parameters_FieldsSetTheValuesAndBadFieldsFail) {
    struct Case {
        const char* Text;
        bool Valid;
        int First, Second;
    };
    const Case cases[] = {
        {"", true, 0, 0},
        {"10:20", true, 10, 20},
        {" 10 : -20 ", true, 10, -20},
        {":5", true, 0, 5},
        {"7", true, 7, 0},
        {"$10:0x10", true, 16, 16},
        {"10:20:0:0", true, 10, 20},
        {"abc", false, 0, 0},
        {"1:2x", false, 0, 0},
        {"1:2:zz", false, 0, 0},
        {"1.5", false, 0, 0},
        {"99999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a log line from an earlier case cannot satisfy this
        // one.
        LogCapture log;
        if (!c.Valid) {
            EXPECT_THROW(TNativeEqFilter filter(c.Text), EEngineError) << c.Text;
            bool logged = false;
            // rfind at position 0 can only match at the start, so this is a prefix test on the
            // error line.
            for (const auto& line : log.Lines())
                logged |=
                    line.Level == AV_LOG_ERROR && line.Text.rfind("failed to parsing parameters: '", 0) == 0;
            EXPECT_TRUE(logged) << c.Text;
            continue;
        }
        TNativeEqFilter filter(c.Text);
        EXPECT_EQ(filter.First(), c.First) << c.Text;
        EXPECT_EQ(filter.Second(), c.Second) << c.Text;
    }
    // Past the prefix, the full line quotes the offending field and ends with a newline.
    LogCapture log;
    EXPECT_THROW(TNativeEqFilter("abc"), EEngineError);
    EXPECT_TRUE(log.Has(AV_LOG_ERROR, "failed to parsing parameters: 'abc' is not a valid integer value\n"));
}

// The third field is taken as an address, and only one handed out by TPublishedFilterValue is
// accepted. The address of an ordinary local must be refused.
TEST(NativeFilterBehaviour, Parameters_AnAddressMustBePublished) {
    int loose = 5;
    const std::string text = "0:0:" + std::to_string(reinterpret_cast<uintptr_t>(&loose));
    EXPECT_THROW(TNativeEqFilter filter(text), EEngineError);
    TPublishedFilterValue value(30);
    // Read through the published address, the first value is 30, so the filter reports that it
    // will process pictures.
    TNativeEqFilter filter("0:0:" + std::to_string(value.Address()));
    EXPECT_EQ(filter.First(), 30);
    EXPECT_TRUE(filter.Processing());
}

// Out-of-range values are not errors. Each is forced to the nearest bound of -100..100, and an
// error-level line names both the value and its replacement, so brightness 150 becomes 100.
// In-range values give a debug line with both values instead.
TEST(NativeFilterBehaviour, Clamping_ForcesValuesIntoRangeAndLogsThem) {
    struct Case {
        bool Hue;
        const char* Text;
        const char* Line;
        int First, Second;
    };
    const Case cases[] = {
        {false, "150:0", "Invalid brightness value 150, force to 100\n", 100, 0},
        {false, "0:-101", "Invalid contrast value -101, force to -100\n", 0, -100},
        {true, "-300:0", "Invalid hue value -300, force to -100\n", -100, 0},
        {true, "0:101", "Invalid saturation value 101, force to 100\n", 0, 100},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Both kinds are held through the TNativeEqualizer base, so First and Second are read the
        // same way for either.
        std::unique_ptr<TNativeEqualizer> filter;
        if (c.Hue)
            filter = std::make_unique<TNativeHueFilter>(c.Text);
        else
            filter = std::make_unique<TNativeEqFilter>(c.Text);
        EXPECT_TRUE(log.Has(AV_LOG_ERROR, c.Line)) << c.Text;
        EXPECT_EQ(filter->First(), c.First);
        EXPECT_EQ(filter->Second(), c.Second);
    }
    LogCapture log;
    TNativeEqFilter filter("20:30");
    EXPECT_TRUE(log.Has(AV_LOG_DEBUG, "brightness:20, contrast:30\n"));
    TNativeHueFilter hue("0:-30");
    EXPECT_TRUE(log.Has(AV_LOG_DEBUG, "hue:0, saturation:-30\n"));
}

// The filter reads the published values again for every picture, not once at construction. When it
// clamps one, it writes the clamped value back into the published slot.
TEST(NativeFilterBehaviour, AddressedValues_AreReadPerPictureAndCorrectedInPlace) {
    TPublishedFilterValue brightness(150);
    TPublishedFilterValue contrast(0);
    LogCapture log;
    TNativeEqFilter filter("0:0:" + std::to_string(brightness.Address()) + ":" +
                           std::to_string(contrast.Address()));
    EXPECT_EQ(brightness.Get(), 100);  // corrected at its source
    // The constructor has already clamped, so the Set calls below are what the first picture sees.
    filter.Configure(Format(16, 8, AV_PIX_FMT_YUV420P));

    brightness.Set(20);
    contrast.Set(30);
    ff::FramePtr frame = Picture(16, 8, AV_PIX_FMT_YUV420P, 100, 128, 128);
    filter.Process(frame);
    // Brightness 20 and contrast 30 turn a flat luma of 100 into 141, the same number the graph
    // tests expect.
    EXPECT_EQ(At(*frame, 0, 3, 5), 141);
    EXPECT_TRUE(log.Has(AV_LOG_DEBUG, "brightness:20, contrast:30\n"));

    contrast.Set(-120);
    frame = Picture(16, 8, AV_PIX_FMT_YUV420P, 100, 128, 128);
    filter.Process(frame);
    // A value changed between pictures is checked again at processing time, with the same log line
    // as at construction.
    EXPECT_TRUE(log.Has(AV_LOG_ERROR, "Invalid contrast value -120, force to -100\n"));
    EXPECT_EQ(contrast.Get(), -100);

    // Both back to zero: pictures pass untouched.
    brightness.Set(0);
    contrast.Set(0);
    frame = Picture(16, 8, AV_PIX_FMT_YUV420P, 100, 128, 128);
    filter.Process(frame);
    EXPECT_EQ(At(*frame, 0, 0, 0), 100);
}

// With both values zero the filter does not process. Process keeps the same frame object, not a
// copy, and leaves its samples as they were.
TEST(NativeFilterBehaviour, ZeroValues_LeavePicturesUntouched) {
    TNativeEqFilter eq("0:0");
    EXPECT_FALSE(eq.Processing());
    eq.Configure(Format(16, 8, AV_PIX_FMT_YUV420P));
    ff::FramePtr frame = Picture(16, 8, AV_PIX_FMT_YUV420P, 100, 90, 160);
    AVFrame* before = frame.get();
    eq.Process(frame);
    EXPECT_EQ(frame.get(), before);
    EXPECT_EQ(At(*frame, 0, 7, 15), 100);
}

// A 15 x 9 picture at 4:2:0 has an 8 x 5 chroma plane after rounding up, and the last column and
// row there cover a single luma column and row. Saturation 100 drives U from 200 to 255, V at the
// neutral 128 stays put, and luma is not touched.
TEST(NativeFilterBehaviour, Hue_CoversTheWholeChromaPlaneOfOddSizes) {
    TNativeHueFilter hue("0:100");
    hue.Configure(Format(15, 9, AV_PIX_FMT_YUV420P));
    ff::FramePtr frame = Picture(15, 9, AV_PIX_FMT_YUV420P, 50, 200, 128);
    hue.Process(frame);
    EXPECT_EQ(At(*frame, 1, 0, 0), 255);
    EXPECT_EQ(At(*frame, 1, 4, 7), 255);  // last row and column of the 8 x 5 chroma plane
    EXPECT_EQ(At(*frame, 2, 4, 7), 128);
    EXPECT_EQ(At(*frame, 0, 8, 14), 50);
}

// A 90 degree turn swaps width and height and inverts the sample aspect ratio, so 4:3 becomes 3:4.
// Output column 0 maps to input row 480, one past the last row, so it gets background: 16 for
// luma, 128 for chroma.
TEST(NativeFilterBehaviour, Rotate90_TurnsTheFrameAndLeavesTheFirstColumnBackground) {
    TNativeRotateFilter rotate("90");
    const TNativePictureFormat out = rotate.Configure(Format(640, 480, AV_PIX_FMT_YUV420P, {4, 3}));
    EXPECT_EQ(out.Width, 480);
    EXPECT_EQ(out.Height, 640);
    EXPECT_EQ(av_cmp_q(out.SampleAspectRatio, AVRational{3, 4}), 0);

    // Row 0 gets 250, which no other row can hold since 20 + (r + c) % 200 stays in 20..219. Its
    // absence therefore shows that the row is dropped, not shifted.
    ff::FramePtr frame = Picture(640, 480, AV_PIX_FMT_YUV420P, 0, 60, 200);
    for (int r = 0; r < 480; ++r)
        for (int c = 0; c < 640; ++c)
            frame->data[0][r * frame->linesize[0] + c] = r == 0 ? 250 : 20 + (r + c) % 200;
    frame->pts = 1234;
    frame->sample_aspect_ratio = {4, 3};
    rotate.Process(frame);
    ASSERT_EQ(frame->width, 480);
    ASSERT_EQ(frame->height, 640);
    EXPECT_EQ(frame->pts, 1234);
    EXPECT_EQ(av_cmp_q(frame->sample_aspect_ratio, AVRational{3, 4}), 0);
    for (int i = 0; i < 640; ++i) {
        EXPECT_EQ(At(*frame, 0, i, 0), 16) << i;  // maps to input row 480: outside
        // Column j shows input row 480 - j, column i.
        EXPECT_EQ(At(*frame, 0, i, 1), 20 + (479 + i) % 200) << i;
    }
    // The turned 480 x 640 frame has a 240 x 320 chroma plane. Its column 0 is background and the
    // rest carries the input's flat 60 and 200.
    for (int i = 0; i < 320; ++i) {
        EXPECT_EQ(At(*frame, 1, i, 0), 128) << i;
        EXPECT_EQ(At(*frame, 2, i, 0), 128) << i;
        EXPECT_EQ(At(*frame, 1, i, 1), 60) << i;
        EXPECT_EQ(At(*frame, 2, i, 100), 200) << i;
    }
    // Input row 0 is not shown.
    for (int i = 0; i < 640; ++i)
        for (int j = 0; j < 480; ++j) ASSERT_NE(At(*frame, 0, i, j), 250);
}

TEST(NativeFilterBehaviour, Rotate0_ReturnsThePictureUnchanged) {
    TNativeRotateFilter rotate("0");
    const TNativePictureFormat out = rotate.Configure(Format(64, 48, AV_PIX_FMT_YUV420P));
    EXPECT_EQ(out.Width, 64);
    EXPECT_EQ(out.Height, 48);
    ff::FramePtr frame = Picture(64, 48, AV_PIX_FMT_YUV420P, 0, 0, 0);
    // The pattern varies with row, column and plane, so a transposed or swapped plane would not
    // match its clone.
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < (p ? 24 : 48); ++r)
            for (int c = 0; c < (p ? 32 : 64); ++c)
                frame->data[p][r * frame->linesize[p] + c] = (r * 7 + c * 13 + p) % 251;
    ff::FramePtr original(av_frame_clone(frame.get()));
    rotate.Process(frame);
    ASSERT_EQ(frame->width, 64);
    ASSERT_EQ(frame->height, 48);
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < (p ? 24 : 48); ++r)
            for (int c = 0; c < (p ? 32 : 64); ++c)
                ASSERT_EQ(At(*frame, p, r, c), At(*original, p, r, c)) << p << r << c;
}

// An empty text gives the default angle of 45. The output is the bounding square of the turned
// frame, and 791.96 is truncated to 791, not rounded. A sample aspect ratio with numerator 0 comes
// out with numerator 0.
TEST(NativeFilterBehaviour, RotateDefault_Turns45DegreesWithBlackCorners) {
    TNativeRotateFilter rotate("");
    EXPECT_EQ(rotate.Angle(), 45);
    const TNativePictureFormat out = rotate.Configure(Format(640, 480, AV_PIX_FMT_YUV420P, {0, 1}));
    // (480 + 640) x sin 45 = 791.96
    EXPECT_EQ(out.Width, 791);
    EXPECT_EQ(out.Height, 791);
    EXPECT_EQ(out.SampleAspectRatio.num, 0);
    ff::FramePtr frame = Picture(640, 480, AV_PIX_FMT_YUV420P, 235, 20, 230);
    rotate.Process(frame);
    const int w = frame->width, h = frame->height;
    for (const auto& [r, c] :
         std::vector<std::pair<int, int>>{{0, 0}, {0, w - 1}, {h - 1, 0}, {h - 1, w - 1}}) {
        // The corners of the bounding square fall outside the turned picture and hold background,
        // in luma and, at half the coordinates, in both chroma planes.
        EXPECT_EQ(At(*frame, 0, r, c), 16);
        EXPECT_EQ(At(*frame, 1, r / 2, c / 2), 128);
        EXPECT_EQ(At(*frame, 2, r / 2, c / 2), 128);
    }
    EXPECT_EQ(At(*frame, 0, h / 2, w / 2), 235);
    EXPECT_EQ(At(*frame, 1, h / 4, w / 4), 20);
    EXPECT_EQ(At(*frame, 2, h / 4, w / 4), 230);
}

// Only integer angles parse, so an expression fails with the equalizer's parse error. The loop
// then runs every accepted format at several angles, negative ones included, on a size that 4:1:0
// does not divide evenly.
TEST(NativeFilterBehaviour, Rotate_BadAngleFailsAndSubsampledFormatsStayInsideThePlanes) {
    LogCapture log;
    EXPECT_THROW(TNativeRotateFilter("PI/6"), EEngineError);
    EXPECT_TRUE(log.Has(AV_LOG_ERROR, "failed to parsing parameters: 'PI/6' is not a valid integer value\n"));
    for (AVPixelFormat f : TNativeRotateFilter("").PixelFormats()) {
        for (int angle : {0, 30, 90, 180, 270, -45}) {
            TNativeRotateFilter rotate(std::to_string(angle));
            rotate.Configure(Format(36, 20, f));
            ff::FramePtr frame = Picture(36, 20, f, 200, 90, 170);
            rotate.Process(frame);
            EXPECT_GT(frame->width, 0);
        }
    }
}

}  // namespace

namespace {

// The sampling formulas written out per sample, to hold the filter's faster loops to them.
void ReferenceRotate(const AVFrame& in, AVFrame& out, int angle) {
    // Sine and cosine are rounded to float before use, so the products below use single-precision
    // coefficients.
    const double r = angle * M_PI / 180.0;
    const float sf = static_cast<float>(std::sin(r)), cf = static_cast<float>(std::cos(r));
    const double s = sf, c = cf, w = in.width, h = in.height;
    // Single-precision translation, the sums evaluated in double.
    const double tx = static_cast<float>(std::max(h * s, 0.0) + std::max(-w * c, 0.0));
    const double ty = static_cast<float>(std::max(-h * c, 0.0) + std::max(-w * s, 0.0));
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(in.format));
    // Chroma shifts are 1/1 for 4:2:0, 2/2 for 4:1:0, 1/0 for 4:2:2 and 0/0 for 4:4:4.
    const int hs = d->log2_chroma_w, vs = d->log2_chroma_h;
    for (int i = 0; i < out.height; ++i)
        for (int j = 0; j < out.width; ++j) {
            // Luma takes the nearest input sample, rounding half up through floor. At 90 degrees,
            // output (i, 0) gives sy = c(i - ty) + tx, about 480, past the last row, so it gets
            // 16.
            const int sx = static_cast<int>(std::floor(s * (i - ty) + c * (j - tx) + 0.5));
            const int sy = static_cast<int>(std::floor(c * (i - ty) - s * (j - tx) + 0.5));
            out.data[0][i * out.linesize[0] + j] =
                sx >= 0 && sx < in.width && sy >= 0 && sy < in.height ? At(in, 0, sy, sx) : 16;
        }
    // Chroma sizes are rounded up, so 75 wide at 4:2:0 gives 38 columns.
    const int cw = AV_CEIL_RSHIFT(out.width, hs), ch = AV_CEIL_RSHIFT(out.height, vs);
    const int icw = AV_CEIL_RSHIFT(in.width, hs), ich = AV_CEIL_RSHIFT(in.height, vs);
    for (int i = 0; i < ch; ++i)
        for (int j = 0; j < cw; ++j) {
            // Each chroma sample is placed on the luma grid: at 2i for 4:2:0, and at 4i + 4 for
            // 4:1:0, where vs / 2 is 1.
            const int y = (i + vs / 2) << vs, x = (j + hs / 2) << hs;
            // These coordinates truncate toward zero instead of using floor, so a sum between -1
            // and 0 becomes 0 and counts as inside.
            const int sx = static_cast<int>(s * (y - ty) + c * (x - tx) + 0.5);
            const int sy = static_cast<int>(c * (y - ty) - s * (x - tx) + 0.5);
            // Whether a sample is inside is decided on the luma grid. The luma coordinate is then
            // shifted onto the chroma grid and clamped to its last row and column.
            const bool inside = sx >= 0 && sx < in.width && sy >= 0 && sy < in.height;
            const int cy = std::min((sy + vs / 2) >> vs, ich - 1),
                      cx = std::min((sx + hs / 2) >> hs, icw - 1);
            for (int p = 1; p <= 2; ++p)
                out.data[p][i * out.linesize[p] + j] = inside ? At(in, p, cy, cx) : 128;
        }
}

// The cases combine odd sizes, angles that are negative or past 360, and subsampling in two, one
// or no directions. Every differing sample is counted.
TEST(NativeFilterBehaviour, Rotate_EverySampleFollowsTheSamplingFormulas) {
    for (AVPixelFormat f : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV410P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P}) {
        for (int angle : {0, 17, 45, 90, 135, 180, 200, 270, -30, 400}) {
            ff::FramePtr frame = Picture(75, 41, f, 0, 0, 0);
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
            for (int p = 0; p < 3; ++p)
                for (int r = 0; r < (p ? AV_CEIL_RSHIFT(41, d->log2_chroma_h) : 41); ++r)
                    for (int c = 0; c < (p ? AV_CEIL_RSHIFT(75, d->log2_chroma_w) : 75); ++c)
                        frame->data[p][r * frame->linesize[p] + c] = (r * 31 + c * 17 + p * 5) % 256;
            ff::FramePtr input(av_frame_clone(frame.get()));
            TNativeRotateFilter rotate(std::to_string(angle));
            rotate.Configure(Format(75, 41, f));
            rotate.Process(frame);
            // Prefilled with 1, so any sample that ReferenceRotate did not write would show up as
            // a difference.
            ff::FramePtr expected = Picture(frame->width, frame->height, f, 1, 1, 1);
            ReferenceRotate(*input, *expected, angle);
            // Only visible samples are compared, since linesize padding can hold anything.
            const int cw = AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w);
            const int ch = AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
            int differences = 0;
            for (int p = 0; p < 3; ++p)
                for (int r = 0; r < (p ? ch : frame->height); ++r)
                    for (int c = 0; c < (p ? cw : frame->width); ++c)
                        differences += At(*frame, p, r, c) != At(*expected, p, r, c);
            EXPECT_EQ(differences, 0) << av_get_pix_fmt_name(f) << " angle " << angle;
        }
    }
}

}  // namespace
