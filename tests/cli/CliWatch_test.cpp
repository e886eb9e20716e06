// The command-line converter watching a folder: files that are still being written are left
// alone until complete, each file is converted once, and a restart picks up only new ones.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>

#include "CliTesting.h"
#include "support/TestSupport.h"

namespace {

// Length of the fixture clip; each output must probe within 0.3 s of it.
constexpr double kSeconds = 4.0;

QString Clip() {
    return testsupport::Fixture(
        "cli_watch_4s.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4", "-f", "lavfi",
                             "-i", "sine=duration=4", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
}

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Outputs(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

// Polls done every 50 ms until it returns true or ms milliseconds pass; false means the deadline
// ran out first. It blocks the calling thread without running an event loop.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// Runs one watch process for the lifetime of the object; Stop ends it and returns what it printed.
class Watcher {
public:
    Watcher(const QString& in, const QString& out, const QString& home) {
        process_.start(Cli(), {"watch", in, "--format", "1002", "--output", out, "--home", home});
    }
    bool Started() { return process_.waitForStarted(); }
    // Ctrl+C: the exit status and what it said.
    std::pair<int, QString> Stop() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
        // A watcher that has not exited a minute after SIGINT is killed, and its crash status then
        // gives -1.
        if (!process_.waitForFinished(60000)) process_.kill();
        return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
                QString::fromUtf8(process_.readAllStandardOutput() + process_.readAllStandardError())};
    }

private:
    QProcess process_;
};

TEST(CliWatch, SlowCopiesAndRenamedDownloads_AreEachConvertedOnceWhenComplete) {
    const QByteArray clip = ReadAll(Clip());
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QString in = dir.Path() + "in/", out = dir.Path() + "out/", home = dir.Path() + "home";
    ASSERT_TRUE(QDir().mkpath(in));
    Watcher watcher(in, out, home);
    ASSERT_TRUE(watcher.Started());

    // Written in pieces over 2 s, the file held open all along: no output before it is whole.
    {
        QFile slow(in + "slow.mkv");
        ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
        // Adding 1 lets five pieces cover the whole clip even when its size is not a multiple of
        // five; for example 1003 bytes gives four pieces of 201 and a last one of 199.
        const qsizetype piece = clip.size() / 5 + 1;
        for (qsizetype at = 0; at < clip.size(); at += piece) {
            slow.write(clip.mid(at, piece));
            slow.flush();
            // Each 400 ms pause, with the file still open, gives the watcher time to wrongly pick
            // up a partial file.
            QThread::msleep(400);
            EXPECT_FALSE(Outputs(out).contains("slow.mp4")) << "converted while it was written";
        }
    }
    // A download under a partial name, renamed into place once it is whole.
    {
        QFile part(in + "download.mkv.part");
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(clip);
    }
    // The complete .part file sits there for 1.5 s, long enough for a watcher that took it for a
    // finished source to make an extra output.
    QThread::msleep(1500);
    ASSERT_TRUE(QFile::rename(in + "download.mkv.part", in + "download.mkv"));
    // Waits up to 90 s for at least two outputs, one for each finished source.
    ASSERT_TRUE(WaitFor([&] { return Outputs(out).size() >= 2; }, 90000))
        << Outputs(out).join(' ').toStdString();
    QThread::msleep(2500);  // time enough for a second conversion of either
    const auto [code, said] = watcher.Stop();
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_TRUE(said.contains("Watching stopped.")) << said.toStdString();
    // entryList sorts by name, so an exact match rules out an output for the .part file and any
    // duplicate.
    EXPECT_EQ(Outputs(out), (QStringList{"download.mp4", "slow.mp4"})) << said.toStdString();
    for (const QString& name : Outputs(out))
        EXPECT_NEAR(testsupport::ProbeValue(out + name, "format=duration").toDouble(), kSeconds, 0.3)
            << name.toStdString();
    // The sources are only read.
    EXPECT_EQ(ReadAll(in + "slow.mkv"), clip);
    EXPECT_EQ(ReadAll(in + "download.mkv"), clip);

    // A restart converts only what is new.
    Watcher again(in, out, home);
    ASSERT_TRUE(again.Started());
    // The old sources and outputs are still in place; only later.mkv is new, and the restarted
    // watcher must skip the two already converted.
    ASSERT_TRUE(QFile::copy(Clip(), in + "later.mkv"));
    ASSERT_TRUE(WaitFor([&] { return Outputs(out).contains("later.mp4"); }, 90000));
    QThread::msleep(2500);
    const auto [code2, said2] = again.Stop();
    EXPECT_EQ(code2, 0) << said2.toStdString();
    // Exactly three names means the restart did not convert slow.mkv or download.mkv a second
    // time.
    EXPECT_EQ(Outputs(out), (QStringList{"download.mp4", "later.mp4", "slow.mp4"})) << said2.toStdString();
}

TEST(CliWatch, WrongArguments_AreRefused) {
    testsupport::TempDir dir;
    const QString home = dir.Path() + "home";
    for (const QStringList& args :
         {QStringList{"watch", dir.Path(), "--output", dir.Path() + "out"},
          QStringList{"watch", dir.Path(), "--format", "1002"},
          QStringList{"watch", dir.File("missing"), "--format", "1002", "--output", dir.Path() + "out"},
          QStringList{"watch", dir.Path(), "--format", "1002", "--output", dir.Path()}}) {
        // Missing --format, missing --output, a folder that does not exist, and an output folder
        // equal to the watched one must each be refused with exit code 2.
        const TCliResult r = RunCli(args + QStringList{"--home", home});
        EXPECT_EQ(r.ExitCode, 2) << args.join(' ').toStdString() << r.Err.toStdString();
    }
}

}  // namespace
