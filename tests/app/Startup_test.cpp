// Runs the built program from a copy in a temporary folder, with its own home and runtime
// folders, and checks what a start leaves behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <csignal>
#include <map>

#include "app/SingleInstance.h"
#include "base/IniFile.h"
#include "support/TestSupport.h"

namespace {

// Missing files read as empty, so the polling loops below simply keep waiting until the log
// appears.
QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A private copy of the program: its folder takes the log and the settings, the home folder
// the documents, the runtime folder the instance lock.
class ProgramCopy {
public:
    // program: the built program, or another build of it (a path); withData: the catalogue, the
    // skin and the presets beside it, as a conversion needs them.
    explicit ProgramCopy(const QString& program = testsupport::DataDir() + "/zorbin", bool withData = false)
        : root_(true), name_(QFileInfo(program).fileName()) {
        // The folder path ends in '/', so file names are appended directly.
        exeDir_ = root_.File("bin/");
        QDir().mkpath(exeDir_);
        QDir().mkpath(root_.File("home"));
        QDir().mkpath(root_.File("run"));
        // The runtime folder is owner-only, as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(root_.File("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        copied_ = QFile::copy(program, exeDir_ + name_);
        if (!withData) return;
        const QString data = testsupport::DataDir() + "/";
        for (const char* file : {"Format.dat", "Group.dat"})
            copied_ = copied_ && QFile::copy(data + file, exeDir_ + file);
        for (const char* folder : {"skin", "LibAV"})
            copied_ = copied_ && QFile::link(data + folder, exeDir_ + folder);
    }
    bool Copied() const { return copied_; }
    QString ExeDir() const { return exeDir_; }
    QString Home() const { return root_.File("home/"); }
    QString RunDir() const { return root_.File("run/"); }

    // Each start gets its own home, XDG folders and the offscreen platform, so runs neither touch
    // the real user folders nor need a display. It does not wait; callers wait for the process to
    // start or finish.
    void Start(QProcess& process, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root_.File("home"));
        env.insert("XDG_CONFIG_HOME", root_.File("home/.config"));
        env.insert("XDG_DATA_HOME", root_.File("home/.local/share"));
        env.insert("XDG_RUNTIME_DIR", root_.File("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(exeDir_ + name_, args);
    }

    // Runs the program to its end; returns its status (-1 when it did not end normally).
    int Run(const QStringList& args, QByteArray* err = nullptr) const {
        QProcess process;
        Start(process, args);
        // After 30 s the process is killed and reaped, so no run outlives the test, and -1 is
        // returned.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (err) *err = process.readAllStandardError();
        // A crash or kill gives -1 rather than whatever exit code the process left.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private:
    testsupport::TempDir root_;
    // Only the file name is kept, so another build such as zorbin-driven keeps its own name in the
    // copy.
    QString name_;
    QString exeDir_;
    bool copied_ = false;
};

// Arguments for runs that must end on their own; Run gives up after 30 s.
const QStringList QuickRun{"--close-after", "0"};

// Starts an instance that stays for 20 s; true once it holds the instance lock, which it does when
// its log shows the system information.
bool StartFirstInstance(const ProgramCopy& program, QProcess& first) {
    // Asks for a 20 s stay, longer than the tests using it need. The log is then polled every 50
    // ms, up to 300 times (15 s), for the version line.
    program.Start(first, {"--close-after", "20000"});
    if (!first.waitForStarted()) return false;
    const QString log1 = program.ExeDir() + "Log/log1.txt";
    for (int i = 0; i < 300 && !ReadAll(log1).contains("Program Version:"); ++i) QThread::msleep(50);
    return ReadAll(log1).contains("Program Version:");
}

bool CanCreateFileIn(const QString& folder) {
    // QTemporaryFile removes the probe when it goes out of scope, so probing leaves nothing
    // behind.
    QTemporaryFile probe(folder + "probe-XXXXXX");
    return probe.open();
}

// Makes a folder nobody can create files in while it lives: permission bits stop ordinary
// users; root, whom they do not stop, needs the immutable attribute.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
        // Owner and group keep read and enter rights but lose write.
        QFile::setPermissions(folder_,
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        // A root user can still create files here, so the immutable attribute is tried.
        // `immutable_` is set only when chattr succeeded, so the destructor undoes only what was
        // done.
        if (CanCreateFileIn(folder_)) {
            immutable_ = QProcess::execute("chattr", {"+i", folder_}) == 0;
        }
        // The outcome is probed, not assumed; a test skips its checks with a message when this is
        // false.
        made_ = !CanCreateFileIn(folder_);
    }
    ~ReadOnlyFolder() {
        // The immutable attribute is removed first, because an immutable folder also refuses
        // permission changes.
        if (immutable_) QProcess::execute("chattr", {"-i", folder_});
        // Owner write is given back so the temporary folder can be removed.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool Made() const { return made_; }

private:
    QString folder_;
    bool immutable_ = false;
    bool made_ = false;
};

}  // namespace

TEST(Startup, FirstRun_WritesLogWithSystemInformationAndCompleteSettings) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    QByteArray err;
    ASSERT_EQ(program.Run(QuickRun, &err), 0) << err.data();

    // Lines are split on '\n' only, so each keeps its trailing '\r', which the patterns below
    // expect.
    const QList<QByteArray> lines = ReadAll(program.ExeDir() + "Log/log1.txt").split('\n');
    // Ten block lines are checked, plus the piece after the last newline.
    ASSERT_GE(lines.size(), 11);
    const char* const expected[] = {
        "={69}",
        "System Version:  .+",
        "Memory:          [1-9]\\d* MB",
        "Language:        .*",
        "Country:         .*",
        "Metrics:         \\d+ X \\d+",
        "Flash Player:    ",
        "Program Version: \\d+\\.\\d+\\.\\d+\\.\\d+",
        "={69}",
        "",
    };
    for (int i = 0; i < 10; ++i) {
        // Each line is a "YYYY-MM-DD hh:mm:ss" stamp, four spaces, the expected pattern and a CR.
        // For example, "={69}" matches a rule of 69 '=' signs.
        const QRegularExpression line(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d    %1\\r$").arg(expected[i]));
        EXPECT_TRUE(line.match(QString::fromUtf8(lines[i])).hasMatch()) << i << ": " << lines[i].data();
    }

    TIniFile ini(program.ExeDir() + "Zorbin.ini");
    for (const char* key :
         {"SnapshotPath", "OutputPath", "SnapshotExt", "SourcePath", "SourceImgPath", "SourceFolder"})
        EXPECT_EQ(ini.ReadString("Output", key, "missing"), "") << key;
    EXPECT_EQ(ini.ReadString("Output", "IsCheckUpdate"), "0");
    EXPECT_EQ(ini.ReadString("Output", "OverWrite"), "0");
    EXPECT_EQ(ini.ReadString("Output", "ThreadCount"), "0");
    EXPECT_TRUE(QDir(program.Home() + "Documents/Halvane/Zorbin/Output").exists());
    EXPECT_TRUE(QDir(program.Home() + "Documents/Halvane/Zorbin/Snapshot").exists());
}

TEST(Startup, ElevenStarts_LeaveTenLogs) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    // Eleven runs are made; logs rotate so log1 is the newest, and the cap keeps log1 to log10
    // with no log11.
    for (int run = 0; run < 11; ++run) ASSERT_EQ(program.Run(QuickRun), 0) << run;
    for (int n = 1; n <= 10; ++n) {
        const QString name = program.ExeDir() + QStringLiteral("Log/log%1.txt").arg(n);
        EXPECT_TRUE(ReadAll(name).contains("System Version:  ")) << n;
    }
    EXPECT_FALSE(QFile::exists(program.ExeDir() + "Log/log11.txt"));
}

TEST(Startup, SecondInstance_ExitsSilentlyAfterRotatingAndCompletingSettings) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    QProcess first;
    const QString log1 = program.ExeDir() + "Log/log1.txt";
    ASSERT_TRUE(StartFirstInstance(program, first));
    // A setting removed meanwhile is written back by the second instance.
    TIniFile ini(program.ExeDir() + "Zorbin.ini");
    // Emptying the key stands in for a setting that has gone; the second instance must write its
    // default back.
    ASSERT_TRUE(ini.WriteString("Output", "ThreadCount", ""));

    QProcess second;
    // Without files to hand over, the second instance is expected to end with status 0 and write
    // nothing to either stream.
    program.Start(second, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    // It rotated the logs: the first instance's log is now log2.txt.
    EXPECT_TRUE(ReadAll(program.ExeDir() + "Log/log2.txt").contains("Program Version:"));
    EXPECT_FALSE(ReadAll(log1).contains("Program Version:"));
    EXPECT_EQ(ini.ReadString("Output", "ThreadCount"), "0");
    EXPECT_EQ(first.state(), QProcess::Running);

    // Ended explicitly so the first instance does not outlive the test.
    first.terminate();
    first.waitForFinished(10000);
}

TEST(Startup, TerminationRequest_EndsInOrderAndReleasesTheInstanceLock) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    // The lock lives in the private runtime folder given as XDG_RUNTIME_DIR.
    const QString lockFile = program.RunDir() + TSingleInstance::LockFileBaseName();
    // Once at the first possible moment (during the splash), once with the window up.
    for (const char* waitFor : {"", "Program Version:"}) {
        QProcess process;
        program.Start(process, {});
        ASSERT_TRUE(process.waitForStarted());
        // Polls every 20 ms, up to 300 times (6 s), for the lock file.
        for (int i = 0; i < 300 && !QFile::exists(lockFile); ++i) QThread::msleep(20);
        const QString log1 = program.ExeDir() + "Log/log1.txt";
        // With "" every log, even an empty one, matches at once, so the first round terminates as
        // soon as the lock exists.
        for (int i = 0; i < 300 && !ReadAll(log1).contains(waitFor); ++i) QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(lockFile));
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(15000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << waitFor;
        EXPECT_EQ(process.exitCode(), 0) << waitFor;
        // An orderly end removes the lock file.
        EXPECT_FALSE(QFile::exists(lockFile)) << waitFor;
    }
}

TEST(Startup, TerminationDuringABatch_StopsItWithoutAskingAndSavesTheList) {
    // The zorbin-driven build from beside the test program is used, with data, since a real
    // conversion must run.
    ProgramCopy program(QCoreApplication::applicationDirPath() + "/zorbin-driven", true);
    ASSERT_TRUE(program.Copied());
    // A 60 s source, so the batch is surely still converting when the signal comes.
    const QString source = testsupport::Fixture(
        "startup_batch_60s.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=60", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Files left by the previous signal's round are removed so the checks see only this round.
        QFile::remove(program.ExeDir() + "FileList.json");
        QFile::remove(program.ExeDir() + "Log/log1.txt");
        QProcess process;
        program.Start(process, {source});
        ASSERT_TRUE(process.waitForStarted());
        const QString log1 = program.ExeDir() + "Log/log1.txt";
        // Polls every 50 ms, up to 600 times (30 s), for the conversion to start.
        for (int i = 0; i < 600 && !ReadAll(log1).contains("Convert Start"); ++i) QThread::msleep(50);
        ASSERT_TRUE(ReadAll(log1).contains("Convert Start")) << ReadAll(log1).toStdString();
        // 300 ms more lets the conversion get under way before the signal.
        QThread::msleep(300);
        ASSERT_EQ(process.state(), QProcess::Running) << "the batch ended before the signal";
        ::kill(static_cast<pid_t>(process.processId()), signal);
        const bool ended = process.waitForFinished(5000);
        // The process is killed and reaped before the assertion, so a failure leaves no process
        // running.
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running 5 s after the signal";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        // Stopped the way a quit stops it, and the list is there for the next start.
        EXPECT_TRUE(ReadAll(log1).contains("Exit Convert"));
        EXPECT_TRUE(
            ReadAll(program.ExeDir() + "FileList.json").contains(QFileInfo(source).fileName().toUtf8()));
    }
}

TEST(Startup, KilledDuringABatch_NextStartOffersToContinueAndConvertsTheRestOnce) {
    ProgramCopy program(QCoreApplication::applicationDirPath() + "/zorbin-driven", true);
    ASSERT_TRUE(program.Copied());
    const QString source = testsupport::Fixture(
        "startup_resume_6s.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=6", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
    ASSERT_FALSE(source.isEmpty());
    const QString in = program.Home() + "in/", out = program.Home() + "out/";
    ASSERT_TRUE(QDir().mkpath(in) && QDir().mkpath(out));
    QStringList files;
    // Six copies with spaces in their names make a batch with separate outputs.
    for (int i = 0; i < 6; ++i) {
        files << in + QString("clip %1.mkv").arg(i);
        ASSERT_TRUE(QFile::copy(source, files.last()));
    }
    // One task at a time, so that the kill comes between two outputs.
    TIniFile ini(program.ExeDir() + "Zorbin.ini");
    ASSERT_TRUE(ini.WriteString("Output", "OutputPath", out));
    ASSERT_TRUE(ini.WriteString("Output", "ThreadCount", "1"));
    const auto visible = [&] { return QDir(out).entryList(QDir::Files); };

    QProcess first;
    program.Start(first, files);
    ASSERT_TRUE(first.waitForStarted());
    // Polls every 25 ms, up to 2400 times (60 s), until two outputs exist.
    for (int i = 0; i < 2400 && visible().size() < 2; ++i) QThread::msleep(25);
    ASSERT_EQ(first.state(), QProcess::Running) << "the batch ended before the kill";
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    // Exactly two: a third output finished between the poll and the kill fails the test.
    ASSERT_EQ(visible().size(), 2);
    std::map<QString, QByteArray> finished;
    // The finished outputs are kept to prove later that they were not converted again.
    for (const QString& name : visible()) finished[name] = ReadAll(out + name);

    // The next start asks (the driver answers OK) and converts the four that were left.
    QProcess second;
    program.Start(second, {});
    ASSERT_TRUE(second.waitForStarted());
    const QString log1 = program.ExeDir() + "Log/log1.txt";
    // Polls every 25 ms, up to 4800 times (120 s).
    for (int i = 0; i < 4800 && !ReadAll(log1).contains("Convert completed"); ++i) QThread::msleep(25);
    // The log is read before the terminate, so what the program writes while stopping plays no
    // part.
    const QByteArray log = ReadAll(log1);
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    if (!second.waitForFinished(10000)) {
        second.kill();
        second.waitForFinished();
    }
    ASSERT_TRUE(log.contains("Convert completed")) << log.toStdString();
    // Two outputs survived the kill, so four of the six are left.
    EXPECT_TRUE(log.contains("Continuing the interrupted batch: 2 finished, 4 to convert"))
        << log.toStdString();
    EXPECT_EQ(visible().size(), 6) << visible().join(' ').toStdString();
    for (const auto& [name, content] : finished)
        EXPECT_EQ(ReadAll(out + name), content) << "redone: " << name.toStdString();
    // Nothing hidden is left, and each source has one output.
    EXPECT_TRUE(QDir(out).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QDir(out).entryList({QString("clip %1.*").arg(i)}, QDir::Files).size(), 1) << i;
}

TEST(Startup, LogFolderUnwritable_RunsAndLogsToStandardError) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    {
        // A file where the log folder should be stops even a privileged user from logging there.
        QFile blocker(program.ExeDir() + "Log");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QByteArray err;
    ASSERT_EQ(program.Run(QuickRun, &err), 0) << err.data();
    // Lines on standard error keep the four-space gap that follows the timestamp in the log.
    EXPECT_TRUE(err.contains("    System Version:  ")) << err.data();
    EXPECT_TRUE(err.contains("    Program Version: ")) << err.data();
    EXPECT_EQ(TIniFile(program.ExeDir() + "Zorbin.ini").ReadString("Output", "IsCheckUpdate"), "0");
}

TEST(Startup, ReadOnlyProgramFolder_LogAndSettingsGoToXdgFolders) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    ReadOnlyFolder readOnly(program.ExeDir());
    ASSERT_TRUE(readOnly.Made()) << "cannot make a read-only folder here (root needs chattr)";
    QByteArray err;
    ASSERT_EQ(program.Run(QuickRun, &err), 0) << err.data();
    EXPECT_FALSE(err.contains("Cannot")) << err.data();
    // With the program folder read-only, the log goes under XDG_DATA_HOME and the settings under
    // XDG_CONFIG_HOME, both in a Zorbin folder.
    const QByteArray log = ReadAll(program.Home() + ".local/share/Zorbin/Log/log1.txt");
    EXPECT_TRUE(log.contains("The program folder " + program.ExeDir().toUtf8() + " cannot be written"))
        << log.data();
    EXPECT_TRUE(log.contains("Program Version: ")) << log.data();
    EXPECT_EQ(TIniFile(program.Home() + ".config/Zorbin/Zorbin.ini").ReadString("Output", "IsCheckUpdate"),
              "0");
    // No log folder is created in the read-only program folder.
    EXPECT_FALSE(QFile::exists(program.ExeDir() + "Log"));
}

TEST(Startup, SettingsFileUnwritable_StillRuns) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    // A folder named like the settings file stops it from being written; the log must still name
    // the file.
    QDir().mkpath(program.ExeDir() + "Zorbin.ini");
    QByteArray err;
    ASSERT_EQ(program.Run(QuickRun, &err), 0) << err.data();
    EXPECT_TRUE(ReadAll(program.ExeDir() + "Log/log1.txt").contains("Zorbin.ini"));
}

TEST(Startup, SecondInstanceWithFiles_HandsThemToTheRunningOne) {
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    const QString clip = testsupport::Fixture(
        "startup_1s.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4"});
    QProcess first;
    const QString log1 = program.ExeDir() + "Log/log1.txt";
    ASSERT_TRUE(StartFirstInstance(program, first));
    // The first instance listens once its window is up.
    QThread::msleep(1500);

    QProcess second;
    // The second start is given a file and must hand it over and exit with status 0.
    program.Start(second, {clip});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    // The second start rotated the logs; the running instance writes on in log1.txt.
    bool added = false;
    // Polls every 50 ms, up to 200 times (10 s), for the running instance to log the file.
    for (int i = 0; i < 200 && !added; ++i) {
        added = ReadAll(log1).contains(("Success to Load File " + clip).toUtf8());
        if (!added) QThread::msleep(50);
    }
    EXPECT_TRUE(added) << ReadAll(log1).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);
}

TEST(Startup, LeftoversOfAKilledConversion_AreRemovedAndTold) {
    // The hidden output of a conversion whose process is gone goes; that of one that still runs
    // (this test) stays; the user is told what was removed.
    ProgramCopy program;
    ASSERT_TRUE(program.Copied());
    const QString out = program.Home() + "out/";
    ASSERT_TRUE(QDir().mkpath(out));
    QProcess gone;
    // A process that has already ended gives a process number with no live owner.
    gone.start("true");
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // The unfinished-output name carries the owning process number, as in
    // ".a.mp4.<pid>-0000abcd.part"; the second file names this test's own live process.
    const QString dead = out + QString(".a.mp4.%1-0000abcd.part").arg(gonePid);
    const QString alive = out + QString(".b.mp4.%1-0000abcd.part").arg(QCoreApplication::applicationPid());
    for (const QString& file : {dead, alive}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("partial") > 0);
    }
    QFile record(program.ExeDir() + "OutputFolders.txt");
    // The record lists the output folder, so the program knows where to look for leftovers.
    ASSERT_TRUE(record.open(QIODevice::WriteOnly) && record.write(out.toUtf8() + "\n") > 0);
    record.close();
    EXPECT_EQ(program.Run({"--close-after", "1000"}), 0);
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(alive));
    const QByteArray log = ReadAll(program.ExeDir() + "Log/log1.txt");
    EXPECT_TRUE(log.contains("Removed 1 temporary file(s) left by a conversion that was interrupted: " +
                             dead.toUtf8()))
        << log.toStdString();
}
