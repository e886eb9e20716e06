/*
 * Helpers for tests that use the ffmpeg tools and temporary folders. RunProgram runs a program
 * under a timeout and returns its standard output. Fixture builds on it to make media files once,
 * in a shared folder guarded by a lock file. ProbeValue reads a single value through ffprobe,
 * SmallClip is a preset for Fixture, and TempDir wraps a QTemporaryDir that can hold an awkwardly
 * named subfolder.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

namespace testsupport {

QString RunProgram(const QString& program, const QStringList& args, int* exitCode, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    // When the program runs past the timeout it is killed and reaped. The caller then sees exit
    // code -1 and empty output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        if (exitCode) *exitCode = -1;
        return QString();
    }
    // A crashed program also reports -1, so it cannot be mistaken for a clean exit.
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString Fixture(const QString& fileName, const QStringList& args) {
    // The ZORBIN_FIXTURES environment variable overrides the folder that was compiled in.
    const QString dir = QString::fromUtf8(qgetenv("ZORBIN_FIXTURES")).isEmpty()
                            ? QString(ZORBIN_TEST_FIXTURE_DIR)
                            : QString::fromUtf8(qgetenv("ZORBIN_FIXTURES"));
    QDir().mkpath(dir);
    const QString path = dir + "/" + fileName;
    // Test processes run in parallel; one of them makes the file, the others wait for it.
    QLockFile lock(path + ".lock");
    // With a stale time of 0, the age of a lock never counts against it, so a slow ffmpeg run in
    // another process is waited for. The lock is released when this function returns.
    lock.setStaleLockTime(0);
    lock.lock();
    if (QFileInfo::exists(path) && QFileInfo(path).size() > 0) return path;
    // ffmpeg writes to a partial name that is then renamed, so the final name only ever holds a
    // finished file.
    const QString partial = dir + "/partial-" + fileName;
    QStringList full{"-hide_banner", "-loglevel", "error", "-y"};
    full << args << partial;
    int code = 0;
    RunProgram("ffmpeg", full, &code);
    if (code != 0 || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        ADD_FAILURE() << "ffmpeg could not make fixture " << fileName.toStdString();
        return QString();
    }
    return path;
}

QString ProbeValue(const QString& file, const QString& entry, const QString& streamSelector) {
    QStringList args{"-v", "error"};
    if (!streamSelector.isEmpty()) args << "-select_streams" << streamSelector;
    // These output settings make ffprobe print the bare value, with no key and no section
    // wrappers.
    args << "-show_entries" << entry << "-of"
         << "default=noprint_wrappers=1:nokey=1" << file;
    return RunProgram("ffprobe", args).trimmed();
}

QString DataDir() {
    const QByteArray env = qgetenv("ZORBIN_DATA");
    return env.isEmpty() ? QString(ZORBIN_TEST_DATA_DIR) : QString::fromUtf8(env);
}

QString SourceDir() { return QString(ZORBIN_SOURCE_DIR); }

TempDir::TempDir(bool awkwardName) : dir_(QDir::tempPath() + "/zorbin-test-XXXXXX") {
    path_ = dir_.path() + "/";
    if (awkwardName) {
        // The awkward subfolder sits inside the temporary folder, so it is removed along with it.
        path_ += QString::fromUtf8("dossier vidéo ünïcode/");
        QDir().mkpath(path_);
    }
}

QString TempDir::Path() const { return path_; }
QString TempDir::File(const QString& name) const { return path_ + name; }
bool TempDir::IsValid() const { return dir_.isValid(); }

QString SmallClip(const QString& fileName, const QString& seconds) {
    return Fixture(fileName, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + seconds, "-f",
                              "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + seconds,
                              "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
}

}  // namespace testsupport
