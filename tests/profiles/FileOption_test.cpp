/*
 * Checks TFileOption, the per-file job record, and two helpers. Reset returns the job fields to
 * unset values (empty text, false, -1 or kNoTime) but keeps the watermark's kind, text, picture
 * and rects, and the crop rects. Reset(true) also makes a 60x50 black thumbnail. A copy must not
 * share the thumbnail pixels or the optional watermark font with its source. FitRect fits a width
 * and height into a box, keeping the aspect and centring the result. ParseResolution accepts only
 * positive "WxH" text.
 */
#include "profiles/FileOption.h"

#include <gtest/gtest.h>

#include <QPainter>

TEST(FileOption, ResetGivesTheDefaults) {
    // Every field that Reset should clear is first given a non-default value, so each check below
    // shows a real change.
    TFileOption o;
    o.FileName = "a.avi";
    o.InputFormat = "avi";
    o.StartTime = 5;
    o.FormatID = 1001;
    o.FileExt = ".mp4";
    o.FormatName = "MP4";
    o.OutputFileName = "/out/a.mp4";
    o.SourceResolution = o.Resolution = "640x480";
    o.Title = "Part_1";
    o.AudioCodec = o.VideoCodec = "x";
    o.FrameRate = o.SourceFrameRate = "25";
    o.IsAudioOnly = o.CropEnabled = o.FlipVertical = o.FlipHorizontal = o.IsPSP = o.IsMerge = true;
    o.DisableAudio = o.DisableVideo = o.KeepOriginalBitRate = o.KeepOriginalResolution = true;
    o.WaterMarkKind = 1;
    o.WaterMark.PictureTransparency = o.WaterMark.TextTransparency = 40;
    o.AspectIndex = o.Brightness = o.Contrast = o.Saturation = 3;
    o.Deinterlace = 1;
    o.Channels = o.SampleRate = o.AudioBitRate = o.VideoBitRate = o.SourceVideoBitRate = 9;
    o.ClipStart = o.Duration = 7;
    // Left alone by a reset.
    o.WaterMark.Kind = 2;
    o.WaterMark.Text = "wm";
    o.WaterMark.PictureFile = "p.png";
    o.WaterMark.Rect = {1, 2, 3, 4};
    o.WaterMark.TextPreviewRect = {5, 6, 7, 8};
    o.CropRect = {10, 10, 20, 20};
    o.CropPreviewRect = {1, 1, 2, 2};

    o.Reset(false);
    // A default-built record is kept to confirm that the constructor starts in the same state
    // Reset produces.
    const TFileOption fresh;
    EXPECT_TRUE(o.FileName.isEmpty() && o.InputFormat.isEmpty());
    EXPECT_EQ(o.StartTime, kNoTime);
    EXPECT_EQ(o.FormatID, -1);
    EXPECT_TRUE(o.FileExt.isEmpty() && o.FormatName.isEmpty() && o.OutputFileName.isEmpty() &&
                o.SourceResolution.isEmpty() && o.Resolution.isEmpty() && o.Title.isEmpty() &&
                o.AudioCodec.isEmpty() && o.VideoCodec.isEmpty() && o.FrameRate.isEmpty() &&
                o.SourceFrameRate.isEmpty());
    EXPECT_FALSE(o.IsAudioOnly || o.CropEnabled || o.FlipVertical || o.FlipHorizontal || o.IsPSP ||
                 o.IsMerge || o.DisableAudio || o.DisableVideo || o.KeepOriginalBitRate ||
                 o.KeepOriginalResolution);
    EXPECT_EQ(o.WaterMarkKind, -1);
    EXPECT_EQ(o.WaterMark.PictureTransparency, 0);
    EXPECT_EQ(o.WaterMark.TextTransparency, 0);
    // The picture adjustments and the aspect index go back to 0, not -1 like the numeric settings
    // below.
    EXPECT_EQ(o.AspectIndex + o.Brightness + o.Contrast + o.Saturation, 0);
    EXPECT_EQ(o.Deinterlace, -1);
    // Channels, rates and bit rates use -1 for "not set".
    for (int v : {o.Channels, o.SampleRate, o.AudioBitRate, o.VideoBitRate, o.SourceVideoBitRate})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(o.ClipStart, kNoTime);
    EXPECT_EQ(o.Duration, kNoTime);
    // Reset(false) leaves the thumbnail null.
    EXPECT_TRUE(o.Thumbnail.isNull()) << "no thumbnail asked for";

    // These values set before the reset must come through unchanged.
    EXPECT_EQ(o.WaterMark.Kind, 2);
    EXPECT_EQ(o.WaterMark.Text, "wm");
    EXPECT_EQ(o.WaterMark.PictureFile, "p.png");
    EXPECT_EQ(o.WaterMark.Rect, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(o.WaterMark.TextPreviewRect, (TRect{5, 6, 7, 8}));
    EXPECT_EQ(o.CropRect, (TRect{10, 10, 20, 20}));
    EXPECT_EQ(o.CropPreviewRect, (TRect{1, 1, 2, 2}));

    // A new record starts in the reset state.
    EXPECT_EQ(fresh.FormatID, -1);
    EXPECT_EQ(fresh.Deinterlace, -1);
    EXPECT_EQ(fresh.StartTime, kNoTime);
}

TEST(FileOption, ResetWithThumbnailMakesAFreshBlackPicture) {
    TFileOption o;
    // The red 10x10 image is replaced rather than repainted: the size changes to 60x50 and the
    // opposite corners are black.
    o.Thumbnail = QImage(10, 10, QImage::Format_RGB32);
    o.Thumbnail.fill(Qt::red);
    o.Reset(true);
    ASSERT_FALSE(o.Thumbnail.isNull());
    EXPECT_EQ(o.Thumbnail.size(), QSize(60, 50));
    EXPECT_EQ(o.Thumbnail.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(o.Thumbnail.pixelColor(59, 49), QColor(Qt::black));
}

TEST(FileOption, CopiesOwnTheirThumbnailAndFont) {
    TFileOption a;
    a.Reset(true);
    a.WaterMark.Font = TWaterMarkFont{QFont("DejaVu Sans", 24), Qt::white};
    // The copy is taken after Reset(true), so both records hold a thumbnail and a font.
    TFileOption b = a;
    {
        // The painter has its own scope so it finishes before the checks. Qt images share their
        // data until written, so painting on b must detach b from a.
        QPainter p(&b.Thumbnail);
        p.fillRect(0, 0, 60, 50, Qt::green);
    }
    // The font is an optional value; editing it through b must not reach a's copy.
    b.WaterMark.Font->Font.setPointSize(12);
    b.WaterMark.Font->Color = Qt::red;
    EXPECT_EQ(a.Thumbnail.pixelColor(5, 5), QColor(Qt::black)) << "painting the copy leaves the original";
    EXPECT_EQ(a.WaterMark.Font->Font.pointSize(), 24);
    EXPECT_EQ(a.WaterMark.Font->Color, QColor(Qt::white));
    // Clearing b's optional leaves a's engaged.
    b.WaterMark.Font.reset();
    EXPECT_TRUE(a.WaterMark.Font.has_value());
}

// The margin is the same on both sides (Right = box.Right - margin), so the fitted size can lose a
// pixel to rounding. For 1920x1080 in 360x240, the height is 202.5, the margin 18.75 rounds to 19,
// and the result is 19..221. Ties round to even: 1.5 gives 2 and 0.5 gives 0.
TEST(FitRule, FitsAndCentresKeepingTheAspect) {
    const struct {
        int w, h;
        TRect box;
        TRect expected;
    } cases[] = {
        {640, 480, {0, 0, 360, 240}, {20, 0, 340, 240}},    // narrower: full height, margins left and right
        {1920, 1080, {0, 0, 360, 240}, {0, 19, 360, 221}},  // wider: (240 - 202.5) / 2 = 18.75 -> 19
        {720, 480, {0, 0, 360, 240}, {0, 0, 360, 240}},     // same aspect
        {100, 100, {10, 20, 70, 50}, {25, 20, 55, 50}},     // box away from the origin
        {60, 50, {0, 0, 60, 50}, {0, 0, 60, 50}},
        {4, 3, {0, 0, 5, 5}, {0, 1, 5, 4}},  // (5 - 3.75) / 2 = 0.625 -> 1
        {3, 1, {0, 0, 6, 5}, {0, 2, 6, 3}},  // (5 - 2) / 2 = 1.5 -> 2 (half to even)
        {1, 1, {0, 0, 6, 5}, {0, 0, 6, 5}},  // a < b case: (6 - 5) / 2 = 0.5 -> 0
    };
    for (const auto& c : cases) {
        // On failure, the streamed text prints the input size and all four edges of the result.
        const TRect r = FitRect(c.w, c.h, c.box);
        EXPECT_EQ(r, c.expected) << c.w << "x" << c.h << " -> " << r.Left << "," << r.Top << "," << r.Right
                                 << "," << r.Bottom;
    }
}

TEST(FitRule, ResolutionTextsParse) {
    int w = 0, h = 0;
    EXPECT_TRUE(ParseResolution("720x480", w, h));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 480);
    // Rejected inputs: empty text, words, a zero size, a missing side, the wrong separator and a
    // negative number.
    for (const char* bad : {"", "Keep original", "0x0", "x480", "720x", "720*480", "-1x5"})
        EXPECT_FALSE(ParseResolution(bad, w, h)) << bad;
}
