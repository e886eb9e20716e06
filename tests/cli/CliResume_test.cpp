// A batch cut short by a kill is continued with --resume: what was finished stays as it is, the
// rest is converted once, and nothing the killed run left behind remains.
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

// Six 8 s sources; Complete accepts an output within 0.6 s of 8 s.
constexpr double kSeconds = 8.0;
constexpr int kFiles = 6;

QString Clip() {
    return testsupport::Fixture(
        "cli_resume_8s.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=8", "-f", "lavfi",
                              "-i", "sine=duration=8", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
}

QByteArray Digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

bool Complete(const QString& file) {
    return std::abs(testsupport::ProbeValue(file, "format=duration").toDouble() - kSeconds) < 0.6;
}

QStringList Visible(const QString& folder) { return QDir(folder).entryList(QDir::Files); }
// Any dot file counts here, not only .part files, so every hidden leftover fails the test.
QStringList Hidden(const QString& folder) {
    return QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden);
}

// Six sources are converted one at a time, and the run is killed once two outputs are in place.
// convert --resume must then convert only what is missing and keep finished outputs byte for byte.
// Afterwards it must report no batch left.
TEST(CliResume, KilledAfterTheSecondOutput_ResumeConvertsTheRestOnce) {
    const QString clip = Clip();
    ASSERT_FALSE(clip.isEmpty());
    const struct {
        const char* Name;
        bool RemoveAFinishedOutput;  // it must be converted again
    } cases[] = {{"finished outputs kept", false}, {"a finished output removed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir(true);
        const QString in = dir.Path() + "in/", out = dir.Path() + "out/", home = dir.Path() + "home";
        ASSERT_TRUE(QDir().mkpath(in));
        QStringList args = {"convert"};
        for (int i = 0; i < kFiles; ++i) {
            const QString file = in + QString("clip %1.mkv").arg(i);
            ASSERT_TRUE(QFile::copy(clip, file));
            args << file;
        }
        args << "--format"
             << "1002"
             << "--output" << out << "--home" << home << "--jobs"
             << "1";
        QProcess p;
        p.start(Cli(), args);
        ASSERT_TRUE(p.waitForStarted());
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired() && Visible(out).size() < 2) QThread::msleep(5);
        ASSERT_FALSE(deadline.hasExpired());
        ASSERT_NE(p.state(), QProcess::NotRunning) << "finished before it could be killed";
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(60000));

        std::map<QString, QByteArray> finished;
        for (const QString& name : Visible(out)) finished[name] = Digest(out + name);
        // Exactly two outputs must be there; a third one placed before the kill fails the case.
        ASSERT_EQ(finished.size(), 2u);
        // The map is sorted by name, so the first finished output in name order is removed, and
        // the resumed run must convert it again.
        if (c.RemoveAFinishedOutput) {
            ASSERT_TRUE(QFile::remove(out + finished.begin()->first));
            finished.erase(finished.begin());
        }

        // With --resume and no files, the batch record kept in the home folder tells what is left.
        const TCliResult r = RunCli({"convert", "--resume", "--home", home});
        const std::string said = (r.Out + r.Err).toStdString();
        EXPECT_EQ(r.ExitCode, 0) << said;
        // With both outputs kept this is 6 - 2 = 4, so the summary reads "2 task(s) finished
        // before, 0 failed before (not converted again), 4 to convert". With one output removed it
        // is 5, and the total line reads "Total tasks: 5,".
        const int toConvert = kFiles - static_cast<int>(finished.size());
        EXPECT_TRUE(
            r.Out.contains(QString("%1 task(s) finished before, 0 failed before (not converted again), "
                                   "%2 to convert")
                               .arg(finished.size())
                               .arg(toConvert)))
            << said;
        EXPECT_TRUE(r.Out.contains(QString("Total tasks: %1,").arg(toConvert))) << said;

        // Each source has exactly one output under its own name, whole; the finished ones unchanged.
        QStringList expected;
        for (int i = 0; i < kFiles; ++i) expected << QString("clip %1.mp4").arg(i);
        // Exactly clip 0.mp4 to clip 5.mp4 are visible, so no task left a second output under
        // another name.
        EXPECT_EQ(Visible(out), expected) << said;
        for (const QString& name : Visible(out)) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(Complete(out + name));
            if (finished.count(name)) {
                EXPECT_EQ(Digest(out + name), finished[name]) << "a finished output was redone";
            }
        }
        // Nothing hidden that the killed run left behind remains after the resumed run.
        EXPECT_TRUE(Hidden(out).isEmpty()) << Hidden(out).join(' ').toStdString();

        // The batch is over: nothing is left to continue.
        const TCliResult again = RunCli({"convert", "--resume", "--home", home});
        EXPECT_EQ(again.ExitCode, 0);
        EXPECT_TRUE(again.Out.contains("No interrupted batch to continue.")) << again.Out.toStdString();
    }
}

// Resuming with source files is a usage error, exit 2. Three damaged records must each be read as
// no batch with exit 0: an empty file, JSON missing its closing brace, and an array instead of an
// object.
TEST(CliResume, ResumeWithFilesOrWithoutABatch_IsRefusedOrSaysSo) {
    testsupport::TempDir dir;
    const TCliResult withFiles =
        RunCli({"convert", "--resume", dir.File("a.mkv"), "--home", dir.Path() + "home"});
    EXPECT_EQ(withFiles.ExitCode, 2) << withFiles.Err.toStdString();
    // A damaged record is no batch to continue, and the command says so rather than failing.
    ASSERT_TRUE(QDir().mkpath(dir.Path() + "home"));
    for (const QByteArray& content :
         {QByteArray(), QByteArray("{\"Tasks\": [{\"State\": 7}]"), QByteArray("[]")}) {
        QFile record(dir.Path() + "home/LastBatch.json");
        // Truncate makes each record fully replace the one before it.
        ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(content);
        record.close();
        const TCliResult r = RunCli({"convert", "--resume", "--home", dir.Path() + "home"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains("No interrupted batch to continue.")) << content.toStdString();
    }
}

}  // namespace
