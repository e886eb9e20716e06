// Conversions through the transcoding job whose "vf" mixes native and library filters and
// overlays a watermark picture, checked on the decoded output pictures (lossless FFV1).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include "engine/NativeFilterTestSupport.h"
#include "engine/TranscodeTestSupport.h"
#include "engine/core/FFLogger.h"
#include "engine/filters/NativeFilterMath.h"
#include "support/TestSupport.h"

using namespace transcodetest;
using namespace nativetest;

namespace {

// The first picture of a file as yuv420p bytes.
QByteArray FirstPicture(const QString& file, const testsupport::TempDir& dir, const QString& name) {
    const QString raw = dir.File(name);
    int code = -1;
    testsupport::RunProgram(
        "ffmpeg",
        {"-v", "error", "-y", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", raw},
        &code);
    QFile f(raw);
    if (code != 0 || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString WatermarkPicture() {
    // 16 x 8 pure red.
    return testsupport::Fixture("filters-watermark.png",
                                {"-f", "lavfi", "-i", "color=c=0xFF0000:s=16x8", "-frames:v", "1"});
}

TEST(NativeFilterTranscode, WatermarkGraph_ProducesTheExpectedPixels) {
    RegisterAll();
    const QString input = AvFixture();  // 160 x 120 test pattern, 50 pictures
    const QString png = WatermarkPicture();
    ASSERT_FALSE(input.isEmpty());
    ASSERT_FALSE(png.isEmpty());
    testsupport::TempDir dir(true);
    const QString out = dir.File("wm out.mkv");
    // The parameter builder's watermark form: crop, the native equalizer, a library flip, the overlay.
    const std::string vf =
        "movie=" + png.toStdString() +
        " [watermark1]; [in] crop=120:80:20:20,nativeeq=20:30,vflip, [watermark1] overlay=10:20 [out]";
    const JobResult r = RunJob(input, out, {{"vcodec", "ffv1"}, {"an", "1"}, {"vf", vf}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    ASSERT_FALSE(r.Failed) << r.Failure;

    const Probe probe = ProbeFile(out);
    const ProbedStream* v = probe.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Width, 120);
    EXPECT_EQ(v->Height, 80);
    EXPECT_EQ(v->Packets, 50);  // every picture kept its time through the native filter
    EXPECT_NEAR(probe.Duration, 2.0, 0.1);

    const QByteArray in = FirstPicture(input, dir, "in.yuv");
    const QByteArray got = FirstPicture(out, dir, "out.yuv");
    ASSERT_EQ(in.size(), 160 * 120 * 3 / 2);
    ASSERT_EQ(got.size(), 120 * 80 * 3 / 2);
    auto inY = [&](int r, int c) { return static_cast<uint8_t>(in[r * 160 + c]); };
    auto outY = [&](int r, int c) { return static_cast<uint8_t>(got[r * 120 + c]); };
    int mismatches = 0;
    for (int r = 0; r < 80; ++r)
        for (int c = 0; c < 120; ++c) {
            const bool watermark = c >= 10 && c < 26 && r >= 20 && r < 28;
            if (watermark) {
                EXPECT_NEAR(outY(r, c), 81, 3) << r << "," << c;  // red
                continue;
            }
            // Flipped rows of the cropped picture, through the equalizer's arithmetic.
            uint8_t expected = inY(20 + 79 - r, 20 + c);
            EqualizeLuma(&expected, 1, 1, 1, 20, 30);
            mismatches += outY(r, c) != expected;
        }
    EXPECT_EQ(mismatches, 0);
    const int vPlane = 120 * 80 + 60 * 40;
    EXPECT_GT(static_cast<uint8_t>(got[vPlane + 12 * 60 + 8]), 200);  // V of red inside the watermark
}

TEST(NativeFilterTranscode, RotateAndHue_TurnThePictureThroughTheJob) {
    RegisterAll();
    const QString input = AvFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File("turned.mkv");
    const JobResult r =
        RunJob(input, out, {{"vcodec", "ffv1"}, {"an", "1"}, {"vf", "nativehue=0:-100,rotate=90,hflip"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    const Probe probe = ProbeFile(out);
    const ProbedStream* v = probe.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Width, 120);
    EXPECT_EQ(v->Height, 160);
    EXPECT_EQ(v->Packets, 50);
    const QByteArray got = FirstPicture(out, dir, "turned.yuv");
    ASSERT_EQ(got.size(), 120 * 160 * 3 / 2);
    // The background column of the turn is the last one after hflip; no colour is left.
    for (int row = 0; row < 160; ++row) EXPECT_EQ(static_cast<uint8_t>(got[row * 120 + 119]), 16) << row;
    for (int i = 120 * 160; i < got.size(); ++i) ASSERT_EQ(static_cast<uint8_t>(got[i]), 128) << i;
}

TEST(NativeFilterTranscode, AfterTheDeinterlacerAndScaler_PicturesKeepTheirTimes) {
    RegisterAll();
    const QString input = AvFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File("deinterlaced.mkv");
    // The deinterlacer halves the time base and the frame size option adds a scaler in front.
    const JobResult r = RunJob(input, out,
                               {{"vcodec", "ffv1"},
                                {"an", "1"},
                                {"deinterlace", "1"},
                                {"s", "320x240"},
                                {"vf", "nativeeq=20:30,nativehue=0:50"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    const Probe probe = ProbeFile(out);
    const ProbedStream* v = probe.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Width, 320);
    EXPECT_EQ(v->Height, 240);
    EXPECT_EQ(v->Packets, 50);
    EXPECT_EQ(v->FrameRate, "25/1");
    EXPECT_NEAR(probe.Duration, 2.0, 0.1);
}

TEST(NativeFilterTranscode, BadNativeParameters_FailTheJobWithTheFilterText) {
    RegisterAll();
    const QString input = AvFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File("bad.mkv");
    const JobResult r =
        RunJob(input, out, {{"vcodec", "ffv1"}, {"an", "1"}, {"vf", "scale=80:60,nativeeq=bright"}});
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Failure.rfind("Error opening filters: Invalid argument (", 0), 0u) << r.Failure;
    EXPECT_NE(r.Failure.find("nativeeq=bright"), std::string::npos) << r.Failure;
}

TEST(NativeFilterTranscode, LibraryFilterFailure_SaysWhatTheLibrarySaid) {
    // The first error the library logs is the cause ("Failed to configure input pad" follows it).
    RegisterAll();
    const QString input = AvFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    TFFLogger::Instance().HookLibraryLog();  // as the loader does in the program
    const JobResult r =
        RunJob(input, dir.File("crop.mkv"), {{"vcodec", "ffv1"}, {"an", "1"}, {"vf", "crop=9000:9000"}});
    TFFLogger::UnhookLibraryLog();
    EXPECT_TRUE(r.Failed);
    EXPECT_NE(r.Failure.find("Invalid too big or non positive size for width '9000'"), std::string::npos)
        << r.Failure;
    EXPECT_NE(r.Failure.find("filters: crop=9000:9000)"), std::string::npos) << r.Failure;
}

}  // namespace
