// Conversions through the command-line converter that are stopped (Ctrl+C, SIGTERM) or killed
// at any moment, that write names as long as a file system takes, or that fill the disk: an
// earlier result is never changed, no file under a final name is anything but a complete
// output, and nothing hidden or empty stays behind once the program has started again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <map>

#include "CliTesting.h"
#include "support/TestSupport.h"

namespace {

// Length of the long clip in seconds. It keeps a conversion running when the signal is sent, and
// Complete measures outputs against it.
constexpr double kLongSeconds = 30.0;

// SHA-1 of the whole file, or an empty array when the file cannot be opened, so a removed earlier
// result no longer matches the digest taken before the run.
QByteArray Digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// A 30 s test pattern with a sine tone, mpeg4 video and mp2 audio in Matroska; -shortest ends it
// with the shorter stream.
QString LongClip() {
    return testsupport::Fixture(
        "cli_stop_30s.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=30", "-f", "lavfi",
                             "-i", "sine=duration=30", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
}

// A complete result of an earlier run, as found in an output folder.
QString EarlierResult() {
    // Only 0.6 s long, so Complete (0.6 s around 30 s) never passes it; the test recognises it by
    // its digest instead.
    return testsupport::Fixture(
        "cli_stop_earlier.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.6", "-f", "lavfi", "-i",
         "sine=duration=0.6", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
}

// Outputs in progress are matched by a leading dot and a .part ending; QDir::Hidden is needed
// because the leading dot hides them on Unix.
QStringList Hidden(const QString& folder) {
    return QDir(folder).entryList({".*.part"}, QDir::Files | QDir::Hidden);
}

// Without QDir::Hidden, only names not starting with a dot are listed: final names and kept
// partials.
QStringList Visible(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

// The largest hidden output being written, in bytes.
qint64 Writing(const QString& folder) {
    // Starts at 0, so a folder with no .part file gives 0 and the wait loops keep polling.
    qint64 size = 0;
    for (const QFileInfo& part : QDir(folder).entryInfoList({".*.part"}, QDir::Files | QDir::Hidden))
        size = std::max(size, part.size());
    return size;
}

// Usable means ffmpeg decodes the first video frame into the null muxer with exit code 0, and
// ProbeValue reports a non-empty stream codec name.
bool Decodes(const QString& file) {
    int code = -1;
    testsupport::RunProgram("ffmpeg", {"-v", "error", "-i", file, "-frames:v", "1", "-f", "null", "-"},
                            &code);
    return code == 0 && !testsupport::ProbeValue(file, "stream=codec_name").isEmpty();
}

// True when the probed duration is within 0.6 s of 30 s: 29.5 passes, 29.3 fails, and a value that
// does not parse gives 0 and fails.
bool Complete(const QString& file) {
    return std::abs(testsupport::ProbeValue(file, "format=duration").toDouble() - kLongSeconds) < 0.6;
}

// AtStart signals right after the start. The other two wait until a .part holds 50000 bytes, and
// SecondTaskWriting also waits until the first output is placed.
enum class TMoment { AtStart, FirstTaskWriting, SecondTaskWriting };

// One stop case: the signal to send, when to send it, and whether --overwrite lets earlier results
// be replaced.
struct TStopCase {
    int Signal;
    TMoment Moment;
    bool Overwrite;
};

// Label for SCOPED_TRACE; any signal other than SIGINT or SIGTERM is printed as SIGKILL.
std::string CaseName(const TStopCase& c) {
    const char* signal = c.Signal == SIGINT ? "SIGINT" : c.Signal == SIGTERM ? "SIGTERM" : "SIGKILL";
    const char* moment = c.Moment == TMoment::AtStart            ? "at start"
                         : c.Moment == TMoment::FirstTaskWriting ? "first task writing"
                                                                 : "second task writing";
    return std::string(signal) + ", " + moment + (c.Overwrite ? ", --overwrite" : "");
}

// Eleven cases, each in a fresh folder. a.mkv and b.mkv are converted one at a time into a folder
// already holding earlier a.mp4 and b.mp4. The converter is then signalled at the chosen moment,
// and every file left behind is checked.
TEST(CliInterrupt, StopOrKillAtAnyMoment_EarlierResultsStayAndNoBrokenFileTakesAFinalName) {
    const QString clip = LongClip();
    const QString earlier = EarlierResult();
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_FALSE(earlier.isEmpty());
    const TStopCase cases[] = {
        {SIGINT, TMoment::AtStart, false},           {SIGINT, TMoment::FirstTaskWriting, false},
        {SIGINT, TMoment::SecondTaskWriting, false}, {SIGINT, TMoment::FirstTaskWriting, true},
        {SIGINT, TMoment::SecondTaskWriting, true},  {SIGTERM, TMoment::FirstTaskWriting, false},
        {SIGTERM, TMoment::FirstTaskWriting, true},  {SIGTERM, TMoment::SecondTaskWriting, true},
        {SIGKILL, TMoment::AtStart, false},          {SIGKILL, TMoment::FirstTaskWriting, false},
        {SIGKILL, TMoment::SecondTaskWriting, true},
    };
    for (const TStopCase& c : cases) {
        SCOPED_TRACE(CaseName(c));
        testsupport::TempDir dir(true);
        const QString in = dir.Path() + "in/", out = dir.Path() + "out/", home = dir.Path() + "home";
        ASSERT_TRUE(QDir().mkpath(in) && QDir().mkpath(out));
        std::map<QString, QByteArray> before;  // the earlier results and their contents
        // Each source's final name is already taken by an earlier result, whose digest is recorded
        // to prove later that it was left alone.
        for (const QString name : {"a", "b"}) {
            ASSERT_TRUE(QFile::copy(clip, in + name + ".mkv"));
            ASSERT_TRUE(QFile::copy(earlier, out + name + ".mp4"));
            before[name + ".mp4"] = Digest(out + name + ".mp4");
        }
        // --jobs 1 runs the tasks one after another, so the first and second task writing are
        // separate moments; format 1002 writes .mp4.
        QStringList args = {"convert", in + "a.mkv", in + "b.mkv", "--format", "1002", "--output",
                            out,       "--home",     home,         "--jobs",   "1"};
        if (c.Overwrite) args << "--overwrite";
        QProcess p;
        p.start(Cli(), args);
        ASSERT_TRUE(p.waitForStarted());
        // One 90 s budget covers all waits of the case; if it runs out, the case fails before any
        // signal is sent.
        QDeadlineTimer deadline(90000);
        // The first task counts as placed once a third visible file appears beside the two earlier
        // results, or once a.mp4's contents differ, as when it is overwritten.
        const auto firstPlaced = [&] {
            return Visible(out).size() > 2 || Digest(out + "a.mp4") != before["a.mp4"];
        };
        // Waiting for 50000 bytes in a .part makes the signal land in the middle of writing.
        if (c.Moment != TMoment::AtStart) {
            while (!deadline.hasExpired() && Writing(out) < 50000) QThread::msleep(20);
            // Tasks waiting for their turn, and the one being written, hold no file of their own.
            if (c.Moment == TMoment::FirstTaskWriting) {
                EXPECT_EQ(Visible(out), (QStringList{"a.mp4", "b.mp4"})) << "placeholders";
            }
        }
        // First the first output must be placed, then the second task's .part must reach 50000
        // bytes, both within the same deadline.
        if (c.Moment == TMoment::SecondTaskWriting) {
            while (!deadline.hasExpired() && !firstPlaced()) QThread::msleep(20);
            while (!deadline.hasExpired() && Writing(out) < 50000) QThread::msleep(20);
        }
        ASSERT_FALSE(deadline.hasExpired());
        // A converter that had already exited would leave the case testing nothing.
        ASSERT_FALSE(p.state() == QProcess::NotRunning) << "finished before it could be stopped";
        ::kill(static_cast<pid_t>(p.processId()), c.Signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // Once writing has begun, SIGINT and SIGTERM must end the run normally with code 130 and
        // "Conversion stopped.", with every .part removed by the converter itself.
        if (c.Signal != SIGKILL && c.Moment != TMoment::AtStart) {
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 130) << said.toStdString();
            EXPECT_TRUE(said.contains("Conversion stopped.")) << said.toStdString();
            EXPECT_TRUE(Hidden(out).isEmpty()) << Hidden(out).join(' ').toStdString();
        }

        // SIGKILL leaves .part files behind. A later run with the same home, converting into
        // another folder, must clear them from out as well; "Removed" is demanded only if
        // something was there.
        if (c.Signal == SIGKILL) {
            // A new start removes what the killed one left, and says so.
            const bool leftovers = !Hidden(out).isEmpty();
            const TCliResult again = RunCli(
                {"convert", earlier, "--format", "1002", "--output", dir.Path() + "other", "--home", home});
            EXPECT_EQ(again.ExitCode, 0) << again.Out.toStdString() << again.Err.toStdString();
            EXPECT_TRUE(Hidden(out).isEmpty()) << Hidden(out).join(' ').toStdString();
            if (leftovers) {
                EXPECT_TRUE(again.Out.contains("Removed")) << again.Out.toStdString();
            }
        }
        // Every visible file must be non-empty. A name with ".incomplete" must decode, an earlier
        // result with its old digest is skipped, and any other file must be a complete 30 s
        // output.
        for (const QString& name : Visible(out)) {
            SCOPED_TRACE(name.toStdString());
            const QString file = out + name;
            EXPECT_GT(QFileInfo(file).size(), 0) << "an empty file";
            if (name.contains(".incomplete")) {
                EXPECT_TRUE(Decodes(file)) << "a kept partial output must be of some use";
            } else if (before.count(name) && Digest(file) == before[name]) {
                continue;  // the earlier result, untouched
            } else {
                // A final name holds a whole output; an earlier one is only replaced when asked.
                EXPECT_TRUE(!before.count(name) || c.Overwrite) << "an earlier result was changed";
                EXPECT_TRUE(Complete(file)) << "not a complete output under a final name";
            }
        }
    }
}

// 2000 copies of a 0.2 s clip keep the converter probing long enough to interrupt it. SIGINT after
// 20 logged files must end the run with code 130, before half the files are loaded and with the
// output folder empty.
TEST(CliInterrupt, InterruptWhileProbingManyFiles_StopsPromptly) {
    const QString small = testsupport::SmallClip("cli_probe_many.mkv", "0.2");
    ASSERT_FALSE(small.isEmpty());
    testsupport::TempDir dir;
    constexpr int kFiles = 2000;
    QStringList args = {"convert"};
    for (int i = 0; i < kFiles; ++i) {
        const QString file = dir.File(QString("f%1.mkv").arg(i));
        ASSERT_TRUE(QFile::copy(small, file));
        args << file;
    }
    args << "--format"
         << "1002"
         << "--output" << dir.Path() + "out"
         << "--home" << dir.Path() + "home";
    QProcess p;
    p.start(Cli(), args);
    ASSERT_TRUE(p.waitForStarted());
    // Once probing is under way (the log names each file it takes).
    const QString log = dir.Path() + "home/Log/log1.txt";
    QDeadlineTimer started(60000);
    while (!started.hasExpired() && !QFile(log).open(QIODevice::ReadOnly)) QThread::msleep(20);
    while (!started.hasExpired()) {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly) && f.readAll().count("Success to Load File") >= 20) break;
        QThread::msleep(20);
    }
    // waitForFinished(0) returns false while the process still runs, which proves the interrupt is
    // sent during probing.
    ASSERT_FALSE(p.waitForFinished(0)) << "probed every file before the interrupt";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 130);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Stopped between two files, long before the last one.
    EXPECT_LT(f.readAll().count("Success to Load File"), kFiles / 2);
    // Hidden files are included, so even a started .part would fail this check.
    EXPECT_TRUE(QDir(dir.Path() + "out").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Output names of exactly 241 to 255 UTF-8 bytes must convert under that very name, with the
// clip's duration and no .part left; 255 is the longest name common Linux file systems take.
TEST(CliInterrupt, LongNames_ConvertUpToTheLongestNameTheFolderTakes) {
    const QString small = testsupport::SmallClip("cli_long_names.mkv", "0.6");
    ASSERT_FALSE(small.isEmpty());
    // Names of the output in bytes; "ü" is two bytes, so a cut may never split it.
    const struct {
        int Bytes;
        QString Letter;
    } cases[] = {{241, "a"}, {250, "a"}, {255, "a"}, {255, "\u00fc"}, {254, "\u00fc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        testsupport::TempDir dir;
        const int letterBytes = c.Letter.toUtf8().size();
        QString base;
        while ((base.toUtf8().size() + letterBytes) <= c.Bytes - 4) base += c.Letter;
        while (base.toUtf8().size() < c.Bytes - 4) base += 'x';
        ASSERT_EQ((base + ".mp4").toUtf8().size(), c.Bytes);
        const QString source = dir.File(base + ".mkv");
        ASSERT_TRUE(QFile::copy(small, source));
        const TCliResult r = RunCli({"convert", source, "--format", "1002", "--output", dir.Path() + "out",
                                     "--home", dir.Path() + "home"});
        EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
        const QString output = dir.Path() + "out/" + base + ".mp4";
        EXPECT_NEAR(testsupport::ProbeValue(output, "format=duration").toDouble(), 0.6, 0.15);
        EXPECT_TRUE(Hidden(dir.Path() + "out").isEmpty());
    }
}

// The converter runs in a private mount namespace whose 300 kB tmpfs output folder the 30 s clip
// overflows; the test is skipped where unshare cannot make one.
TEST(CliInterrupt, DiskFull_SaysSoAndKeepsOnlyAUsablePartial) {
    const QString clip = LongClip();
    ASSERT_FALSE(clip.isEmpty());
    int code = -1;
    // unshare -r maps the caller to root in a new user namespace and -m gives a new mount
    // namespace; running true there checks that both are allowed.
    testsupport::RunProgram("unshare", {"-rm", "true"}, &code);
    if (code != 0) GTEST_SKIP() << "no private mount namespace for a small file system";
    const struct {
        const char* Format;
        const char* Extension;
        bool KeepsPartial;  // the container is readable up to where it broke off
    } cases[] = {{"1002", "mp4", false}, {"1003", "mkv", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        testsupport::TempDir dir;
        const QString full = dir.Path() + "full", kept = dir.Path() + "kept";
        ASSERT_TRUE(QDir().mkpath(full) && QDir().mkpath(kept));
        // A 300 kB file system that the output fills; what is left on it is listed and copied out.
        const QString script =
            QString(
                "mount -t tmpfs -o size=300k none '%1' || exit 99; '%2' convert '%3' --format %4 "
                "--output '%1' --home '%5'; echo \"exit=$?\"; ls -A '%1'; cp '%1'/*.incomplete.* '%6'/ "
                "2>/dev/null; true")
                .arg(full, Cli(), clip, c.Format, dir.Path() + "home", kept);
        // The script echoes the converter's exit code, lists everything left on the tmpfs, and
        // copies kept partials out before the namespace and its tmpfs go away; exit 99 marks a
        // failed mount.
        QProcess p;
        p.start("unshare", {"-rm", "sh", "-c", script});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        ASSERT_NE(p.exitCode(), 99) << said.toStdString();
        // The converter must exit with 1 and say that the disk is full.
        EXPECT_TRUE(said.contains("exit=1")) << said.toStdString();
        EXPECT_TRUE(said.contains("The disk is full")) << said.toStdString();
        // The ls -A listing is part of this output, so no .part file may be left on the tmpfs.
        EXPECT_FALSE(said.contains(".part")) << said.toStdString();
        const QStringList partials = QDir(kept).entryList(QDir::Files);
        if (c.KeepsPartial) {
            ASSERT_EQ(partials.size(), 1) << said.toStdString();
            EXPECT_TRUE(Decodes(kept + "/" + partials.first()));
            EXPECT_TRUE(said.contains("kept as")) << said.toStdString();
        } else {
            EXPECT_TRUE(partials.isEmpty()) << said.toStdString();
        }
    }
}

}  // namespace
