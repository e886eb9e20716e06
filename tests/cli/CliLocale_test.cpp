#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include "CliTesting.h"
#include "support/TestSupport.h"
#include "support/TrackFixtures.h"

namespace {

// A German locale made for the test alone: the machine may have no locale but C installed.
QString DecimalCommaLocales(const testsupport::TempDir& dir) {
    const QString folder = dir.File("locales");
    QDir().mkpath(folder);
    int code = -1;
    testsupport::RunProgram("localedef", {"-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"}, &code);
    return QFile::exists(folder + "/de_DE.UTF-8") ? folder : QString();
}

// A user with a decimal comma trims a clip and burns in its subtitles: the trim's start goes into
// the filter graph and the length into the output's options as numbers with a fraction.
TEST(CliLocale, ADecimalCommaUserTrimsAndBurnsInLikeAnyOther) {
    const QString clip =
        testsupport::Fixture("cli_locale_black.mp4",
                             {"-f", "lavfi", "-i", "color=black:size=160x120:rate=25:duration=3", "-f",
                              "lavfi", "-i", "sine=duration=3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QString locales = DecimalCommaLocales(dir);
    if (locales.isEmpty()) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
    const QString source = dir.File("clip.mp4");
    ASSERT_TRUE(QFile::copy(clip, source));
    testsupport::WriteFile(dir.File("clip.srt"), "1\n00:00:00,000 --> 00:00:03,000\nHELLO WORLD\n");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOCPATH", locales);
    env.insert("LC_ALL", "de_DE.UTF-8");
    p.setProcessEnvironment(env);
    p.start(Cli(), {"convert", source, "--format", "1003", "--start", "0.5", "--length", "1.5", "--subtitles",
                    "burn", "--output", dir.File("out"), "--home", dir.File("home")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString()
                               << p.readAllStandardOutput().toStdString();

    const QString out = dir.File("out/clip.mkv");
    EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), 1.5, 0.15);
    int code = -1;
    testsupport::RunProgram(
        "ffmpeg", {"-v", "error", "-y", "-ss", "0.5", "-i", out, "-frames:v", "1", dir.File("f.png")}, &code);
    const QImage picture(dir.File("f.png"));
    ASSERT_FALSE(picture.isNull());
    int bright = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) bright += qGray(picture.pixel(x, y)) > 128;
    EXPECT_GT(bright, 20) << "the subtitle is drawn";
}

}  // namespace
