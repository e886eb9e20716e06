/*
 * Runs the converter to check how the output size is chosen. The formats list must say how each
 * format picks its size, and --quality must reach the x264 encoder as a CRF and be saved with the
 * format defaults. Out-of-range or contradictory size options must be refused with exit code 2.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include "CliTesting.h"
#include "support/TestSupport.h"

namespace {

// A 2 s test pattern with a sine tone, mpeg4 at -q:v 2 with PCM audio, used as the source for the
// conversions.
QString Clip() {
    return testsupport::Fixture(
        "cli-quality-clip.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=2", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le"});
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every non-empty line must say how its size is chosen, and format 1001's line must end with both
// its video and its audio bitrate.
TEST(CliQuality, FormatsShowHowEachChoosesItsSize) {
    testsupport::TempDir home;
    const TCliResult r = RunCli({"formats", "--home", home.Path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    for (const QString& line : r.Out.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.contains(" kbit/s") || line.contains("quality") || line.contains("source's") ||
                    line.contains("video copied"))
            << line.toStdString();
    EXPECT_TRUE(r.Out.contains(QRegularExpression("^1001 .*video \\d+ kbit/s, audio \\d+ kbit/s$",
                                                  QRegularExpression::MultilineOption)))
        << r.Out.toStdString();
}

// The quality reaches the encoder as its own control (x264 writes its settings into the stream)
// and is remembered like every other choice.
TEST(CliQuality, QualityConvertsAtTheMappedCrfAndIsRemembered) {
    testsupport::TempDir dir(true);
    const TCliResult r = RunCli({"convert", Clip(), "--home", dir.Path() + "home", "--format", "1001",
                                 "--output", dir.Path() + "out", "--quality", "80"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Out.toStdString();
    const QByteArray bytes = FileBytes(dir.Path() + "out/cli-quality-clip.mp4");
    // The raw bytes of the MP4 are searched for x264's own settings text, so the test sees the CRF
    // the encoder actually used.
    EXPECT_TRUE(bytes.contains(" crf=19.0 ")) << "quality 80 is x264's CRF 19";
    QSettings remembered(dir.Path() + "home/FormatDefault.ini", QSettings::IniFormat);
    // The choice is read back from FormatDefault.ini in the home folder: rate control 1 together
    // with quality 80.
    EXPECT_EQ(remembered.value("Video/RateControl").toInt(), 1);
    EXPECT_EQ(remembered.value("Video/Quality").toInt(), 80);
}

TEST(CliQuality, BadOrContradictoryChoicesAreRefused) {
    testsupport::TempDir dir;
    const struct {
        QStringList Args;
        const char* Says;
    } cases[] = {
        {{"--quality", "101"}, "Invalid quality"},
        {{"--quality", "50", "--target-size", "5"}, "not both"},
        {{"--quality", "50", "--vbitrate", "900"}, "not both"},
        {{"--target-size", "0"}, "Invalid target size"},
    };
    for (const auto& c : cases) {
        const TCliResult r = RunCli(QStringList{"convert", Clip(), "--home", dir.Path() + "home", "--format",
                                                "1001", "--output", dir.Path() + "out"} +
                                    c.Args);
        // Each refusal must end with exit code 2 and give its reason on standard error.
        EXPECT_EQ(r.ExitCode, 2) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.Says)) << r.Err.toStdString();
    }
}

}  // namespace
