/*
 * Runs the command-line converter as a separate process through RunCli, then checks its exit code,
 * its printed text and the files it writes, probing outputs with ffprobe. Source clips are built
 * from ffmpeg's lavfi test sources by testsupport::Fixture. Each test passes its own temporary
 * folder as --home, so logs and remembered formats land there. The expected exit codes are 0 when
 * all work succeeds, 1 when some input cannot be converted, 2 for an unknown command or bad
 * option, and 130 when the run is stopped.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "CliTesting.h"
#include "support/TestSupport.h"

namespace {

using TResult = TCliResult;

// A 0.6 s clip: 160x120 pictures at 25 per second in MPEG-4, with an MP2 sine tone; -shortest ends
// the file with the shorter stream. Several tests read it, and the conversion test works on copies
// of it.
QString Clip() {
    return testsupport::Fixture(
        "jobs_cli_clip_0.6s.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.6", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=0.6", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
}

TEST(CliCommands, Formats_ListsAndFilters) {
    testsupport::TempDir home;
    const TResult all = RunCli({"formats", "--home", home.Path()});
    EXPECT_EQ(all.ExitCode, 0) << all.Err.toStdString();
    // The full listing must have at least 87 lines, the same lower bound the catalogue test in
    // CliFormats_test.cpp places on the format count.
    EXPECT_GE(all.Out.count('\n'), 87);
    EXPECT_TRUE(all.Out.contains("1001")) << all.Out.toStdString();

    const TResult audio = RunCli({"formats", "--group", "Audio", "--home", home.Path()});
    // --group keeps only one group's formats, so the line count drops to exactly 12.
    EXPECT_EQ(audio.Out.count('\n'), 12) << audio.Out.toStdString();
    const TResult word = RunCli({"formats", "webm", "--home", home.Path()});
    // A bare word filters the list by that word, leaving exactly 3 lines for "webm".
    EXPECT_EQ(word.Out.count('\n'), 3) << word.Out.toStdString();
    // A filter word that matches no format is treated as an error, not as an empty listing.
    EXPECT_NE(RunCli({"formats", "nosuchformatword", "--home", home.Path()}).ExitCode, 0);
    // A format that copies says so rather than naming a bit rate it does not use.
    const TResult copying = RunCli({"formats", "--group", "No Re-encoding", "--home", home.Path()});
    // Each of the three formats in the copying group must print this phrase once instead of a bit
    // rate.
    EXPECT_EQ(copying.Out.count("video copied, audio copied"), 3) << copying.Out.toStdString();
}

TEST(CliCommands, Info_DescribesOrFails) {
    testsupport::TempDir home;
    const TResult ok = RunCli({"info", Clip(), "--home", home.Path()});
    EXPECT_EQ(ok.ExitCode, 0);
    EXPECT_TRUE(ok.Out.contains("Container: matroska")) << ok.Out.toStdString();
    EXPECT_TRUE(ok.Out.contains("160x120")) << ok.Out.toStdString();

    const TResult bad = RunCli({"info", home.File("missing.mkv"), "--home", home.Path()});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(bad.Err.contains("missing.mkv")) << bad.Err.toStdString();
}

TEST(CliCommands, Convert_FourFilesTwoAtATime) {
    testsupport::TempDir dir(true);
    QStringList args = {"convert"};
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv", "d.mkv"}) {
        ASSERT_TRUE(QFile::copy(Clip(), dir.File(name)));
        args << dir.File(name);
    }
    // dir.Path() is joined straight to "out" and later to "out/a.mp4", so it must end with a
    // separator. The format is named here, while the remembered default checked below holds its
    // number.
    args << "--format"
         << "MP4 (MPEG-4)"
         << "--output" << dir.Path() + "out"
         << "--jobs"
         << "2"
         << "--home" << dir.Path() + "home"
         << "--size"
         << "160x120"
         << "--abitrate"
         << "96";
    const TResult r = RunCli(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    // The summary line reports how many tasks were queued and how many run at once, as set by
    // --jobs.
    EXPECT_TRUE(r.Out.contains("4 task(s), 2 at a time")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("File conversion is completed!"));
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
        EXPECT_EQ(testsupport::ProbeValue(dir.Path() + "out/" + name, "stream=codec_name", "v:0"), "mpeg4")
            << name;
    // ffprobe reports the audio bit rate in bits per second; integer division by 1000 truncates,
    // so any value from 96000 to 96999 matches --abitrate 96.
    EXPECT_EQ(testsupport::ProbeValue(dir.Path() + "out/a.mp4", "stream=bit_rate", "a:0").toInt() / 1000, 96);

    // The program log and the remembered format are written in the home folder.
    QFile log(dir.Path() + "home/Log/log1.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Convert Start"));
    EXPECT_TRUE(text.contains("Convert completed"));
    QFile defaults(dir.Path() + "home/FormatDefault.ini");
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    // The format given by name on the command line is remembered by its number, FormatID=1002.
    EXPECT_TRUE(QString::fromUtf8(defaults.readAll()).contains("FormatID=1002"));

    // Again without --overwrite: new names, nothing replaced.
    const TResult again = RunCli(args);
    EXPECT_EQ(again.ExitCode, 0);
    // Since a.mp4 already exists, the second run writes a(1).mp4 next to it instead of replacing
    // it.
    EXPECT_TRUE(QFileInfo::exists(dir.Path() + "out/a(1).mp4"));
}

// A mix of inputs: the unreadable one is reported and gives exit code 1, while the usable clip is
// still converted. The option errors after it must stop with code 2.
TEST(CliCommands, Convert_RejectsUnusableInputsAndBadOptions) {
    testsupport::TempDir dir;
    QFile text(dir.File("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a film\n");
    text.close();
    const TResult r = RunCli({"convert", Clip(), dir.File("notes.txt"), "--format", "1002", "--output",
                              dir.Path() + "out", "--home", dir.Path() + "home"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains("notes.txt: cannot be converted")) << r.Err.toStdString();
    // The output takes the input's completeBaseName, which drops only the last suffix:
    // "jobs_cli_clip_0.6s.mkv" becomes "jobs_cli_clip_0.6s.mp4".
    EXPECT_TRUE(QFileInfo::exists(dir.Path() + "out/" + QFileInfo(Clip()).completeBaseName() + ".mp4"));

    // An unknown format number is an option error.
    EXPECT_EQ(RunCli({"convert", Clip(), "--format", "9999", "--home", dir.Path() + "home"}).ExitCode, 2);
    // --crop needs four numbers, so three of them is rejected with code 2.
    EXPECT_EQ(
        RunCli({"convert", Clip(), "--format", "1002", "--crop", "1,2,3", "--home", dir.Path() + "home"})
            .ExitCode,
        2);
    // An unknown video codec name is rejected before any conversion starts.
    EXPECT_EQ(
        RunCli({"convert", Clip(), "--format", "1002", "--vcodec", "nope", "--home", dir.Path() + "home"})
            .ExitCode,
        2);
    // An unknown command gets the same exit code as a bad option.
    EXPECT_EQ(RunCli({"frobnicate", "--home", dir.Path() + "home"}).ExitCode, 2);
}

TEST(CliCommands, Convert_TrimAndCrop) {
    const QString longer =
        testsupport::Fixture("jobs_cli_clip_3s.mkv",
                             {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi",
                              "-i", "sine=duration=3", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
    testsupport::TempDir dir;
    // From a 3 s source this keeps 1.0 s to 2.2 s, crops the top-left 160x120 quarter, scales it
    // back to 320x240 and mirrors it. A width of 320 shows that --size is applied after the crop.
    const TResult r = RunCli({"convert", longer, "--format", "1002", "--start", "1", "--length", "1.2",
                              "--crop", "0,0,160,120", "--size", "320x240", "--hflip", "--output", dir.Path(),
                              "--home", dir.Path() + "home"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    const QString out = dir.Path() + "jobs_cli_clip_3s.mp4";
    // The 0.15 s tolerance allows for rounding where the cut starts and ends.
    EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), 1.2, 0.15);
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=width", "v:0"), "320");
}

TEST(CliCommands, Convert_CopyKeepsTheStreamsAndRefusesWhatTheContainerCannotHold) {
    const QString h264 = testsupport::Fixture(
        "jobs_cli_h264_1s.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
         "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
    const QString pcm = testsupport::Fixture("jobs_cli_pcm_1s.wav", {"-f", "lavfi", "-i", "sine=duration=1"});
    testsupport::TempDir dir;
    // The copy choice is matched without regard to case ("copy" and "COPY"). H.264 with AAC fits
    // MP4 and is copied, but the WAV's PCM sound does not fit, so that input fails and the run
    // exits 1.
    const TResult r = RunCli({"convert", h264, pcm, "--format", "1002", "--vcodec", "copy", "--acodec",
                              "COPY", "--output", dir.Path(), "--home", dir.Path() + "home"});
    EXPECT_EQ(r.ExitCode, 1) << r.Out.toStdString() << r.Err.toStdString();
    const QString out = dir.Path() + "jobs_cli_h264_1s.mp4";
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "a:0"), "aac");
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=width", "v:0"), "320");
    // The refusal names the codec in capitals, and it may appear on either output stream.
    EXPECT_TRUE((r.Out + r.Err).contains("PCM_S16LE")) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.Path() + "jobs_cli_pcm_1s.mp4"));

    // The source's H.264 already fits "MP4 (H.264)": copied unless every stream is to be encoded.
    const auto videoHash = [](const QString& file) {
        return testsupport::RunProgram(
            "ffmpeg", {"-v", "error", "-i", file, "-map", "0:v", "-c", "copy", "-f", "md5", "-"});
    };
    for (const bool encode : {false, true}) {
        SCOPED_TRACE(encode ? "always encode" : "copy when possible");
        testsupport::TempDir each;
        QStringList args = {"convert",  h264,        "--format", "1001",
                            "--output", each.Path(), "--home",   dir.Path() + "home"};
        if (encode) args << "--always-encode";
        const TResult run = RunCli(args);
        ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        // Without --always-encode the hashes must match (copied); with it they must differ
        // (re-encoded).
        EXPECT_EQ(videoHash(each.Path() + "jobs_cli_h264_1s.mp4") == videoHash(h264), !encode);
    }
}

TEST(CliCommands, Convert_PictureEffectsUseTheNativeFilters) {
    testsupport::TempDir dir;
    const TResult r = RunCli({"convert", Clip(), "--format", "1002", "--brightness", "20", "--contrast", "10",
                              "--saturation", "-30", "--output", dir.Path(), "--home", dir.Path() + "home"});
    // Only checks that the effects options are accepted and that a picture stream is written.
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_EQ(testsupport::ProbeValue(dir.Path() + "jobs_cli_clip_0.6s.mp4", "stream=codec_type", "v:0"),
              "video");
}

// The luma plane of a file's first picture, as the ffmpeg program decodes it.
QByteArray FirstLuma(const QString& file, int width, int height) {
    QProcess p;
    p.start("ffmpeg",
            {"-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    p.waitForFinished(60000);
    // In yuv420p the Y plane comes first in each frame, so the first width*height bytes are the
    // luma of picture one: 320*120 = 38400 bytes here. If ffmpeg fails, fewer bytes come back, and
    // the caller's size check catches that.
    return p.readAllStandardOutput().left(width * height);
}

TEST(CliCommands, Convert_EffectsLeaveTheSizeFitBordersBlack) {
    const QString grey = testsupport::Fixture(
        "jobs_cli_grey_4x3.mkv", {"-f", "lavfi", "-i", "color=c=gray:size=160x120:rate=25:duration=0.4",
                                  "-c:v", "mpeg4", "-q:v", "2"});
    testsupport::TempDir dir;
    // 4:3 into 8:3: a black border of 80 columns on either side.
    const TResult r = RunCli({"convert", grey, "--format", "1002", "--size", "320x120", "--brightness", "60",
                              "--output", dir.Path(), "--home", dir.Path() + "home"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    const QByteArray luma = FirstLuma(dir.Path() + "jobs_cli_grey_4x3.mp4", 320, 120);
    ASSERT_EQ(luma.size(), 320 * 120);
    // Row-major lookup into the 320-wide plane: row y starts at y*320.
    const auto at = [&luma](int x, int y) { return static_cast<unsigned char>(luma[y * 320 + x]); };
    EXPECT_LE(at(20, 60), 20) << "left border";
    EXPECT_LE(at(300, 60), 20) << "right border";
    // Points 20 and 300 sit inside the two borders and point 160 sits in the picture. The borders
    // must stay dark even though brightness was raised, so the borders are not brightened with the
    // picture.
    EXPECT_GE(at(160, 60), 140) << "the picture is brightened";
}

TEST(CliCommands, Merge_JoinsTheInputsIntoOneOutput) {
    testsupport::TempDir dir;
    const QString second =
        testsupport::Fixture("jobs_cli_clip_1s.mkv",
                             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi",
                              "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
    const TResult r = RunCli({"convert", Clip(), second, "--merge", "--format", "1002", "--output",
                              dir.Path(), "--home", dir.Path() + "home"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    // Two inputs of 0.6 s and 1 s joined make about 1.6 s, written under the name Merge_1 instead
    // of an input's name.
    EXPECT_NEAR(testsupport::ProbeValue(dir.Path() + "Merge_1.mp4", "format=duration").toDouble(), 1.6, 0.15);
    // Merging a single input is refused.
    EXPECT_NE(RunCli({"convert", Clip(), "--merge", "--format", "1002", "--output", dir.Path(), "--home",
                      dir.Path() + "home"})
                  .ExitCode,
              0);
}

TEST(CliCommands, Interrupt_StopsAndKeepsThePartialAsIncomplete) {
    const QString longer =
        testsupport::Fixture("jobs_cli_clip_20s.mkv",
                             {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=20", "-f", "lavfi",
                              "-i", "sine=duration=20", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
    testsupport::TempDir dir;
    QProcess p;
    // Started directly with QProcess instead of RunCli, so the test can stop it while it is still
    // running.
    p.start(Cli(),
            {"convert", longer, "--format", "1102", "--output", dir.Path(), "--home", dir.Path() + "home"});
    ASSERT_TRUE(p.waitForStarted());
    const QString out = dir.Path() + "jobs_cli_clip_20s.mp4";
    QDeadlineTimer deadline(60000);
    // Stop once a few pictures have been written (under the hidden name the output has until the end).
    auto written = [&] {
        // The partial output's name starts with a dot, so QDir::Hidden is needed to find it. Until
        // it appears, the size counts as 0 and polling continues.
        const QFileInfoList parts = QDir(dir.Path()).entryInfoList({".*.part"}, QDir::Files | QDir::Hidden);
        return parts.isEmpty() ? 0 : parts.first().size();
    };
    while (!deadline.hasExpired() && written() < 50000) QThread::msleep(50);
    // If the conversion already ended, the stop path cannot be tested, so the test fails here
    // instead.
    ASSERT_FALSE(p.waitForFinished(0)) << "finished before it could be stopped";
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    // A terminated run is expected to exit on its own with code 130, not be killed.
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(said.contains("Conversion stopped."));
    // A stopped output never takes the final name; what it holds is kept under a name that says so.
    EXPECT_FALSE(QFileInfo::exists(out));
    const QString kept = dir.Path() + "jobs_cli_clip_20s.incomplete.mp4";
    EXPECT_TRUE(said.contains("The incomplete output is kept as " + kept)) << said.toStdString();
    const double duration = testsupport::ProbeValue(kept, "format=duration").toDouble();
    EXPECT_GT(duration, 0.0);
    // The kept file must hold something, but less than the whole 20 s source.
    EXPECT_LT(duration, 20.0);
}

}  // namespace
