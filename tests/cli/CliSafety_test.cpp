// Conversions through the command-line converter that must never lose a file and must convert
// the odd files people have: outputs next to their sources, two converters at once, odd and
// portrait picture sizes, device formats, NTSC, sources without a known length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <memory>

#include "CliTesting.h"
#include "support/TestSupport.h"

namespace {

QByteArray Digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// A short clip with a picture of size and sound, in the container of name's extension.
QString SizedClip(const QString& name, const QString& size, const QStringList& codec = {"-c:v", "mpeg4"}) {
    return testsupport::Fixture(
        name, QStringList{"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=0.4", "-f",
                          "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.4"} +
                  codec + QStringList{"-c:a", "aac", "-shortest"});
}

QString ProbeSize(const QString& file) {
    return testsupport::ProbeValue(file, "stream=width", "v:0") + "x" +
           testsupport::ProbeValue(file, "stream=height", "v:0");
}

double ProbeDuration(const QString& file) {
    return testsupport::ProbeValue(file, "format=duration").toDouble();
}

TEST(CliSafety, OutputNamedLikeASource_NeverWritesOverIt) {
    // a.mkv and a.mp4 side by side, converted into their own folder as MP4: a.mkv's natural name
    // is its neighbour's source. With OverWrite in the settings file and on the command line alike.
    const QString clip = SizedClip("jobs_safety_160x120.mp4", "160x120");
    for (const bool overwriteBySettings : {false, true}) {
        SCOPED_TRACE(overwriteBySettings ? "OverWrite=1 in Zorbin.ini" : "--overwrite");
        testsupport::TempDir dir(true);
        ASSERT_TRUE(QFile::copy(clip, dir.File("a.mp4")));
        ASSERT_TRUE(QFile::copy(clip, dir.File("a.mkv")));
        ASSERT_TRUE(QFile::link(dir.File("a.mp4"), dir.File("link.mkv")));
        const QByteArray before = Digest(dir.File("a.mp4"));
        QStringList args = {
            "convert",  dir.File("a.mkv"), dir.File("a.mp4"), dir.File("link.mkv"), "--format", "1001",
            "--output", dir.Path(),        "--home",          dir.Path() + "home"};
        if (overwriteBySettings) {
            QDir().mkpath(dir.Path() + "home");
            QFile ini(dir.Path() + "home/Zorbin.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Output]\nOverWrite=1\n");
        } else {
            args << "--overwrite";
        }
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
        EXPECT_EQ(Digest(dir.File("a.mp4")), before) << "the source a.mp4 was written to";
        // Every task has a result of its own beside the sources.
        const QStringList results = QDir(dir.Path()).entryList({"*(*).mp4", "link.mp4"}, QDir::Files);
        EXPECT_EQ(results.size(), 3) << results.join(' ').toStdString() << r.Out.toStdString();
        for (const QString& name : results)
            EXPECT_NEAR(ProbeDuration(dir.File(name)), 0.4, 0.15) << name.toStdString();
    }
}

TEST(CliSafety, TwoConvertersIntoOneFolder_BothResultsSurvive) {
    // Same source name, same folder, started together: each must claim its own name.
    const QString clip = SizedClip("jobs_safety_160x120.mp4", "160x120");
    testsupport::TempDir dir;
    QDir().mkpath(dir.Path() + "in");
    ASSERT_TRUE(QFile::copy(clip, dir.Path() + "in/clip.mkv"));
    constexpr int kConverters = 4;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < kConverters; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(Cli(), {"convert", dir.Path() + "in/clip.mkv", "--format", "1002", "--output",
                         dir.Path() + "out", "--home", dir.Path() + "home" + QString::number(i)});
        runs.push_back(std::move(p));
    }
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    const QStringList results = QDir(dir.Path() + "out").entryList(QDir::Files);
    ASSERT_EQ(results.size(), kConverters) << results.join(' ').toStdString();
    for (const QString& name : results)
        EXPECT_NEAR(ProbeDuration(dir.Path() + "out/" + name), 0.4, 0.15) << name.toStdString();
}

struct TSizeCase {
    const char* Source;  // picture size of the fixture
    const char* Format;
    const char* VideoCodec;  // empty: the format's own
    const char* Expected;
};

TEST(CliSafety, OddPictureSizes_ConvertAtTheNearestSizeTheEncoderTakes) {
    // "Keep original" of odd sizes, to 4:2:0 encoders that refuse them as they are.
    const TSizeCase cases[] = {
        {"84x33", "1001", "", "84x32"},       {"84x33", "1001", "h.265", "84x32"},
        {"84x33", "WebM (VP9)", "", "84x32"}, {"84x33", "1002", "", "84x32"},
        {"720x405", "1001", "", "720x404"},   {"85x33", "1001", "", "84x32"},
    };
    testsupport::TempDir dir;
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + " to " + c.Format + " " + c.VideoCodec);
        const QString source = SizedClip(QString("jobs_safety_%1.avi").arg(c.Source), c.Source,
                                         {"-c:v", "rawvideo", "-pix_fmt", "yuv444p"});
        const QString out = dir.Path() + QString("%1-%2-%3/").arg(c.Source, c.Format, c.VideoCodec);
        QStringList args = {"convert", source,   "--format",          c.Format, "--output",
                            out,       "--home", dir.Path() + "home", "--size", "Keep original"};
        if (*c.VideoCodec) args << "--vcodec" << c.VideoCodec;
        const TCliResult r = RunCli(args);
        ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
        const QStringList results = QDir(out).entryList(QDir::Files);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(ProbeSize(out + results[0]), c.Expected);
        EXPECT_NEAR(ProbeDuration(out + results[0]), 0.4, 0.15);
    }
}

TEST(CliSafety, DeviceFormats_KeepOrientationAndNeverEnlarge) {
    // The device's size is a box: portrait stays portrait, a small picture stays small.
    const TSizeCase cases[] = {
        {"360x640", "iPhone", "", "360x640"},
        {"1200x2000", "Android Phone (720p)", "", "720x1200"},
        {"320x240", "Smart TV (H.264 1080p)", "", "320x240"},
        {"84x33", "Smart TV (HEVC 4K)", "", "84x32"},
    };
    testsupport::TempDir dir;
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + " to " + c.Format);
        const QString source =
            SizedClip(QString("jobs_safety_%1.mkv").arg(c.Source), c.Source, {"-c:v", "mpeg4", "-q:v", "5"});
        const QString out = dir.Path() + QString("%1-%2/").arg(c.Source, c.Format);
        const TCliResult r =
            RunCli({"convert", source, "--format", c.Format, "--output", out, "--home", dir.Path() + "home"});
        ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
        const QStringList results = QDir(out).entryList(QDir::Files);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(ProbeSize(out + results[0]), c.Expected);
    }
    // A size picked on purpose is that size, landscape or not.
    const QString out = dir.Path() + "picked/";
    const TCliResult r =
        RunCli({"convert", SizedClip("jobs_safety_360x640.mkv", "360x640"), "--format", "iPhone", "--size",
                "640x480", "--output", out, "--home", dir.Path() + "home"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_EQ(ProbeSize(out + QDir(out).entryList(QDir::Files).value(0)), "640x480");
}

TEST(CliSafety, NtscChoices_GiveNtscPictures) {
    struct TNormCase {
        const char* Format;
        const char* VideoCodec;
        const char* Size;
        const char* Rate;
    };
    const TNormCase cases[] = {
        {"1014", "MPEG-2 NTSC", "720x480", "30000/1001"},
        {"1015", "dvvideo NTSC", "720x480", "30000/1001"},
        {"1014", "MPEG-2 PAL", "720x576", "25/1"},
    };
    const QString source = SizedClip("jobs_safety_160x120.mp4", "160x120");
    testsupport::TempDir dir;
    for (const TNormCase& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " " + c.VideoCodec);
        const QString out = dir.Path() + QString("%1-%2/").arg(c.Format, c.VideoCodec);
        const TCliResult r = RunCli({"convert", source, "--format", c.Format, "--vcodec", c.VideoCodec,
                                     "--output", out, "--home", dir.Path() + "home"});
        ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
        const QString file = out + QDir(out).entryList(QDir::Files).value(0);
        EXPECT_EQ(ProbeSize(file), c.Size);
        EXPECT_EQ(testsupport::ProbeValue(file, "stream=r_frame_rate", "v:0"), c.Rate);
    }
}

TEST(CliSafety, SourcesWithoutKnownLength_ConvertWhole) {
    // Raw H.264 and a live-recorded WebM report no duration; neither may become an empty file,
    // alone or merged.
    const QString raw = testsupport::Fixture(
        "jobs_safety_raw.h264",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-f", "h264"});
    const QString live = testsupport::Fixture(
        "jobs_safety_live.webm", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                                  "libvpx", "-deadline", "realtime", "-live", "1", "-f", "webm"});
    testsupport::TempDir dir;
    for (const QString& source : {raw, live}) {
        SCOPED_TRACE(source.toStdString());
        const QString out = dir.Path() + QFileInfo(source).suffix() + "/";
        const TCliResult r =
            RunCli({"convert", source, "--format", "1001", "--output", out, "--home", dir.Path() + "home"});
        ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
        EXPECT_NEAR(ProbeDuration(out + QDir(out).entryList(QDir::Files).value(0)), 1.0, 0.2);
    }
    const QString out = dir.Path() + "merged/";
    const TCliResult r = RunCli({"convert", raw, live, "--merge", "--format", "1001", "--output", out,
                                 "--home", dir.Path() + "home"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_NEAR(ProbeDuration(out + QDir(out).entryList(QDir::Files).value(0)), 2.0, 0.3);
}

TEST(CliSafety, ImpossibleValues_RefusedBeforeStarting) {
    const QString source = SizedClip("jobs_safety_160x120.mp4", "160x120");
    testsupport::TempDir dir;
    for (const QStringList& bad :
         {QStringList{"--size", "99999x3"}, QStringList{"--size", "0x0"}, QStringList{"--fps", "100000"},
          QStringList{"--fps", "0.0001"}, QStringList{"--fps", "0.9"}}) {
        const TCliResult r = RunCli(QStringList{"convert", source, "--format", "1001", "--output",
                                                dir.Path() + "out", "--home", dir.Path() + "home"} +
                                    bad);
        EXPECT_EQ(r.ExitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(bad[1])) << r.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.Path() + "out/" + QFileInfo(source).completeBaseName() + ".mp4"));
    }
}

TEST(CliSafety, RateUnderOnePictureASecond_OnlyForASlowerSource) {
    // Four pictures at one every two seconds: an 8 s slide show.
    const QString slides = testsupport::Fixture(
        "jobs_safety_slides_0.5fps.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=0.5:duration=8", "-c:v", "mpeg4"});
    testsupport::TempDir dir;
    const struct {
        const char* rate;
        int exitCode;
    } cases[] = {{"0.5", 0}, {"0.8", 0}, {"0.25", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const QString out = dir.Path() + "out" + c.rate;
        const TCliResult r = RunCli({"convert", slides, "--format", "1001", "--output", out, "--home",
                                     dir.Path() + "home", "--fps", c.rate});
        EXPECT_EQ(r.ExitCode, c.exitCode) << r.Out.toStdString() << r.Err.toStdString();
        const QString made = out + "/" + QFileInfo(slides).completeBaseName() + ".mp4";
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.Err.contains(QString("frame rate %1").arg(c.rate))) << r.Err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(made));
        } else {
            EXPECT_NEAR(ProbeDuration(made), 8.0, 2.1);
        }
    }
}

TEST(CliSafety, QuickTimeToDv_FinishesWithItsRealLength) {
    // An odd size and rate, and sound a little shorter than the pictures: DV cannot write the sound
    // of the last pictures and says so at the end, as the ffmpeg program's output shows too.
    const QString mov = testsupport::Fixture(
        "jobs_safety_15fps.mov",
        {"-f", "lavfi", "-i", "testsrc=size=190x240:rate=15:duration=5", "-f", "lavfi", "-i",
         "sine=sample_rate=22050:duration=4.9", "-c:v", "qtrle", "-c:a", "pcm_s16be"});
    testsupport::TempDir dir;
    const TCliResult r = RunCli({"convert", mov, "--format", "DV (PAL/NTSC)", "--output", dir.Path() + "out",
                                 "--home", dir.Path() + "home"});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    const QString out = dir.Path() + "out/jobs_safety_15fps.dv";
    EXPECT_NEAR(ProbeDuration(out), 4.9, 0.15);
}

TEST(CliSafety, FailedTask_ReasonOnItsLineAndNonZeroExit) {
    // A watermark-free way to fail mid-run: an audio-only format fed a file with no sound.
    const QString silent = testsupport::Fixture(
        "jobs_safety_silent.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.4", "-c:v", "mpeg4"});
    testsupport::TempDir dir;
    const TCliResult r = RunCli({"convert", silent, "--format", "MP3", "--output", dir.Path() + "out",
                                 "--home", dir.Path() + "home"});
    EXPECT_EQ(r.ExitCode, 1) << r.Out.toStdString();
    const QString name = QFileInfo(silent).completeBaseName() + ".mp3";
    // The "Failed" line says why, and the end names the file.
    const QStringList failedLines = r.Out.split('\n').filter(name + ": Failed (");
    EXPECT_EQ(failedLines.size(), 1) << r.Out.toStdString();
    EXPECT_TRUE(r.Err.contains(name)) << r.Err.toStdString();
}

TEST(CliSafety, TruncatedSource_ConvertsAndWarnsWhereItEnds) {
    // Half of a 4 s file: what is readable converts, and the user is told the source ends early.
    const QString whole = testsupport::Fixture(
        "jobs_safety_4s.mkv",
        {"-f", "lavfi", "-i", "sine=duration=4:sample_rate=22050", "-ac", "1", "-c:a", "pcm_s16le"});
    testsupport::TempDir dir;
    const QString cut = dir.File("cut.mkv");
    QFile in(whole), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    const QByteArray bytes = in.readAll();
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    const TCliResult r = RunCli(
        {"convert", cut, "--format", "MP3", "--output", dir.Path() + "out", "--home", dir.Path() + "home"});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE((r.Out + r.Err).contains("the source ends early"))
        << r.Out.toStdString() << r.Err.toStdString();
}

TEST(CliSafety, ShortAacAt48kHz_ConvertsToMp3) {
    // Resampling 48 kHz to 44.1 kHz leaves a last frame of another size than the encoder's; a 2 s
    // clip once failed with "Audio encoding failed".
    const QString source = testsupport::Fixture(
        "jobs_safety_aac48k.m4a", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2", "-c:a", "aac"});
    testsupport::TempDir dir;
    const TCliResult r = RunCli({"convert", source, "--format", "1301", "--output", dir.Path() + "out",
                                 "--home", dir.Path() + "home"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_NEAR(ProbeDuration(dir.Path() + "out/" + QFileInfo(source).completeBaseName() + ".mp3"), 2.0, 0.1);
}

TEST(CliSafety, NameNotInSystemEncoding_ConvertsAndLeavesTheSourceAlone) {
    // A Latin-1 name on a UTF-8 system cannot pass through Qt's strings unchanged; it once
    // came out as "No such file or directory".
    const QString good = testsupport::Fixture(
        "cli_latin1_good.wav", {"-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "pcm_s16le"});
    testsupport::TempDir dir;
    const QByteArray folder = QFile::encodeName(QDir(dir.Path()).absolutePath());
    const QByteArray latin1Name = folder + "/caf\xe9 cr\xe8me.wav";
    ASSERT_TRUE(QFile::copy(good, dir.Path() + "tmp.wav"));
    ASSERT_EQ(std::rename((folder + "/tmp.wav").constData(), latin1Name.constData()), 0);

    // The shell hands the raw bytes over; QProcess would have to pass them as text.
    QProcess p;
    p.start("/bin/sh", {"-c",
                        "exec \"$0\" convert \"$(printf '%s/caf\\351 cr\\350me.wav' \"$1\")\" --format 1301 "
                        "--output \"$1/out\" --home \"$1/home\"",
                        Cli(), QFile::decodeName(folder)});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QString output = dir.Path() + QString::fromUtf8("out/caf\xef\xbf\xbd cr\xef\xbf\xbdme.mp3");
    EXPECT_NEAR(ProbeDuration(output), 0.5, 0.1) << err.toStdString();
    EXPECT_EQ(::access(latin1Name.constData(), F_OK), 0) << "the source is gone";
}

}  // namespace
