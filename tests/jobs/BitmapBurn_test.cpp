/*
 * Checks end to end that bitmap subtitles are burned into the picture. A test film with a bitmap
 * subtitle box (BitmapFilm) is converted through TConversionRun. ffmpeg then pulls single frames
 * at chosen output seconds, and Bright counts light pixels inside and outside the place where the
 * box should land. The table varies output size, crop, clip start and an added watermark.
 * CueEvents, which turns cue spans into show and clear events, is checked on its own, and a last
 * test checks that a burned mp4 keeps its length and holds only a video stream.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "engine/core/FFPtr.h"
#include "jobs/ConversionRun.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/RunTesting.h"
#include "jobs/SubtitlePictures.h"
#include "support/BitmapSubtitleFilm.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

using testsupport::BitmapFilm;
using testsupport::kBoxH;
using testsupport::kBoxW;
using testsupport::kBoxX;
using testsupport::kBoxY;

// The format extension comes from the output name's suffix, so "same.mkv" gives ".mkv". The source
// size is fixed at 320x240, the size the kBox constants are measured in, which is why the 320x240
// cases expect the box unmoved and the 640x480 case expects it doubled.
TFileOption BurnEntry(const QString& source, const QString& output, const char* resolution) {
    TFileOption e = Entry(source, output, 4'000'000);
    e.FileExt = "." + QFileInfo(output).suffix();
    e.SourceResolution = "320x240";
    e.Resolution = resolution;
    e.SubtitleMode = smBurn;
    return e;
}

// Converts entry alone; the row's reason when it failed.
QString Convert(TFileOption& entry, const QString& folder) {
    // The run list holds just this entry, so row 0 of the run's rows is its result.
    TRunList list = {{&entry, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, folder}, 0);
    run.Start(list);
    // A run that does not end within the wait bound is reported as "did not end" without reading a
    // row that may not be final.
    if (!WaitForEnd(run, 120000)) return "did not end";
    const TOutputRow& row = run.Rows().at(0);
    // An empty string means finished, so callers can compare against "" and still see the state
    // and reason when it fails.
    return row.State == kStateFinished ? QString() : row.State + ": " + row.Reason;
}

// The picture at seconds, or a null image.
QImage FrameAt(const QString& file, const char* seconds, const QString& folder) {
    // The PNG name carries the output's base name and the seconds, so frames of different outputs
    // and times in one folder do not collide.
    const QString png = folder + "frame-" + QFileInfo(file).baseName() + "-" + seconds + ".png";
    int code = -1;
    // With -ss before -i, ffmpeg seeks the input before decoding; -y lets a name already written
    // be replaced.
    testsupport::RunProgram("ffmpeg",
                            {"-v", "error", "-y", "-ss", seconds, "-i", file, "-frames:v", "1", png}, &code);
    // Any nonzero exit gives a null image, which the tests assert against before counting pixels.
    return code == 0 ? QImage(png) : QImage();
}

// Bright pixels inside and outside rect.
std::pair<int, int> Bright(const QImage& image, const QRect& rect) {
    // A pixel counts as bright when its gray value exceeds 128. With an empty rect nothing is
    // contained, so every bright pixel counts as outside; that is how the clear frames are
    // checked.
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 128) ++(rect.contains(x, y) ? inside : outside);
    return {inside, outside};
}

// Each case converts the film and then checks one frame where the box must show and three where it
// must not.
TEST(BitmapBurn, BoxIsDrawnAtItsPlaceAndTimeAtTheOutputsSize) {
    testsupport::TempDir dir(true);
    const QString film = BitmapFilm(dir);
    ASSERT_FALSE(film.isEmpty());
    // The box in pixels of the 320x240 source picture.
    const QRect box(kBoxX, kBoxY, kBoxW, kBoxH);
    struct Case {
        const char* Output;
        const char* Resolution;
        TRect Crop;
        int64_t ClipStart;  // µs, 0 for none
        QRect Box;          // where the box lands in the output
        const char* Shown;  // output seconds with the box, then three without
        const char* Clear[3];
        // The red picture is 30x20 and its Rect runs from 10,10 to 40,30.
        bool Mark = false;  // with a red watermark at 10,10 30x20
    } cases[] = {
        {"same.mkv", "320x240", {}, 0, box, "1.5", {"0.5", "2.5", "3.5"}},
        {"doubled.mp4",
         "640x480",
         {},
         0,
         QRect(2 * kBoxX, 2 * kBoxY, 2 * kBoxW, 2 * kBoxH),
         "1.5",
         {"0.5", "2.5", "3.5"}},
        // The canvas follows the cropped picture, so the box is drawn whole at half its size.
        {"cropped.mp4",
         "160x120",
         {0, 0, 160, 120},
         0,
         QRect(kBoxX / 2, kBoxY / 2, kBoxW / 2, kBoxH / 2),
         "1.5",
         {"0.5", "2.5", "3.5"}},
        // A clip from 0.5 s: the cue's times move with it.
        {"clip.mp4", "320x240", {}, 500'000, box, "1.0", {"0.25", "1.75", "2.5"}},
        // A clip from inside the cue shows it from its first picture.
        {"midcue.mp4", "320x240", {}, 1'200'000, box, "0", {"0.9", "1.5", "2.5"}},
        // Laid over the watermark's graph, not in place of it.
        {"marked.mp4", "320x240", {}, 0, box, "1.5", {"0.5", "2.5", "3.5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        TFileOption e = BurnEntry(film, dir.File(c.Output), c.Resolution);
        // A default Crop is an empty TRect. The cropped case keeps the top-left 160x120 of the
        // 320x240 picture at its own size, so the box shows at half its source coordinates.
        e.CropRect = c.Crop;
        if (c.Mark) {
            // The watermark is a solid red RGB32 picture saved as PNG, so any burned pixel over it
            // would show as a change of colour.
            QImage red(30, 20, QImage::Format_RGB32);
            red.fill(QColor(255, 0, 0));
            ASSERT_TRUE(red.save(dir.File("mark.png"), "PNG"));
            e.WaterMarkKind = 1;
            e.WaterMark.Kind = 1;
            e.WaterMark.PictureImage = dir.File("mark.png");
            // The TRect is left, top, right, bottom, so 10,10 to 40,30 is exactly the 30x20
            // picture.
            e.WaterMark.Rect = {10, 10, 40, 30};
        }
        // The clip runs from ClipStart to the film's 4 s end. For example, 500'000 µs leaves 3.5
        // s, and the box at 1.5 s of the film appears at 1.0 s of the output.
        if (c.ClipStart) {
            e.ClipStart = c.ClipStart;
            e.Duration = 4'000'000 - c.ClipStart;
        }
        ASSERT_EQ(Convert(e, dir.Path()), "");
        // Burning must leave no subtitle stream, so probing for codec type s must return nothing.
        EXPECT_EQ(testsupport::ProbeValue(dir.File(c.Output), "stream=codec_type", "s"), "");
        const QImage shown = FrameAt(dir.File(c.Output), c.Shown, dir.Path());
        ASSERT_FALSE(shown.isNull());
        // Only the width is compared: the first part of "WxH", e.g. 640 for "640x480".
        EXPECT_EQ(shown.width(), QString(c.Resolution).section('x', 0, 0).toInt());
        // Edges blur in scaling and coding: the core is bright, the far outside dark.
        const auto [inside, outside] = Bright(shown, c.Box.adjusted(-3, -3, 3, 3));
        // At least 80% of the box's area must be bright. For the doubled box that is more than
        // 2*kBoxW * 2*kBoxH * 8/10 pixels.
        EXPECT_GT(inside, c.Box.width() * c.Box.height() * 8 / 10);
        EXPECT_EQ(outside, 0);
        if (c.Mark) {
            // The pixel at 25,20 lies within the watermark's 10..40 by 10..30 rect, so it must
            // stay red with the subtitle layer laid over it.
            const QRgb mark = shown.pixel(25, 20);
            EXPECT_GT(qRed(mark), 180);
            EXPECT_LT(qGreen(mark), 80);
        }
        for (const char* t : c.Clear) {
            const QImage clear = FrameAt(dir.File(c.Output), t, dir.Path());
            ASSERT_FALSE(clear.isNull()) << t;
            // The empty rect makes all bright pixels count as outside, so these frames must have
            // none at all.
            EXPECT_EQ(Bright(clear, QRect()).second, 0) << t;
        }
    }
}

// CueEvents turns spans of start, end and a clear flag into time and cue-index events, where index
// -1 clears the screen. A flagged span shows nothing and only ends the cue before it. A span with
// equal start and end produces no event, and a later span's start cuts an earlier one short.
TEST(BitmapBurn, CuesLastUntilTheirEndTheNextCueOrAClear) {
    // INT64_MAX stands for a cue with no end time.
    constexpr int64_t kOpen = INT64_MAX;
    struct Case {
        const char* Name;
        std::vector<TCueSpan> Cues;
        std::vector<TCueEvent> Events;
    } cases[] = {
        {"timed cue", {{1, 2, false}}, {{1, 0}, {2, -1}}},
        {"open cue held until a clear", {{1, kOpen, false}, {3, kOpen, true}}, {{1, 0}, {3, -1}}},
        {"open cue held until the next", {{1, kOpen, false}, {3, 4, false}}, {{1, 0}, {3, 1}, {4, -1}}},
        {"next cue cuts a long one short", {{1, 5, false}, {3, 4, false}}, {{1, 0}, {3, 1}, {4, -1}}},
        {"open last cue stays", {{1, kOpen, false}}, {{1, 0}}},
        {"empty cue shows nothing", {{2, 2, false}, {3, 4, false}}, {{3, 1}, {4, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CueEvents(c.Cues), c.Events);
    }
}

// Checks that the burned mp4 is within 0.1 s of the film's 4 s and that its streams list to
// exactly "video", so no subtitle stream was added.
TEST(BitmapBurn, BurnedMp4KeepsItsLength) {
    testsupport::TempDir dir;
    const QString film = BitmapFilm(dir);
    ASSERT_FALSE(film.isEmpty());
    TFileOption e = BurnEntry(film, dir.File("phone.mp4"), "320x240");
    // Convert returns empty only for the finished state.
    ASSERT_EQ(Convert(e, dir.Path()), "");  // finished: its output check passed
    const double length = testsupport::ProbeValue(dir.File("phone.mp4"), "format=duration", "").toDouble();
    EXPECT_NEAR(length, 4.0, 0.1);
    EXPECT_EQ(testsupport::ProbeValue(dir.File("phone.mp4"), "stream=codec_type", "").replace('\n', ' '),
              "video");
}

}  // namespace
