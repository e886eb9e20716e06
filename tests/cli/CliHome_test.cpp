// What the command-line converter leaves on disk: with --home nothing outside the home folder, and
// from commands that only read, not even a changed settings file.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "CliTesting.h"
#include "support/TestSupport.h"

namespace {

QString Clip() {
    return testsupport::Fixture(
        "jobs_cli_clip_0.6s.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.6", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=0.6", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest"});
}

// Runs the converter with a user home folder of the test's own (HOME and the XDG folders in it).
TCliResult RunWithUserHome(const QString& userHome, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", userHome);
    env.insert("XDG_CONFIG_HOME", userHome + ".config");
    env.insert("XDG_DATA_HOME", userHome + ".local/share");
    env.insert("XDG_CACHE_HOME", userHome + ".cache");
    env.remove("XDG_DOCUMENTS_DIR");
    p.setProcessEnvironment(env);
    p.start(Cli(), args);
    const bool ended = p.waitForFinished(120000);
    if (!ended) p.kill();
    return {ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QStringList Everything(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next().mid(folder.size());
    found.sort();
    return found;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(CliHome, NothingIsCreatedOutsideTheHomeFolder) {
    testsupport::TempDir dir(true);
    const QString user = dir.File("user/");
    const QString home = dir.File("zhome/");
    ASSERT_TRUE(QDir().mkpath(user));
    const QStringList runs[] = {
        {"formats", "--home", home},
        {"info", Clip(), "--home", home},
        {"convert", Clip(), "--format", "1002", "--home", home},
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TCliResult r = RunWithUserHome(user, args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(Everything(user).join(", ").toStdString(), "") << "the user's home is left alone";
    }
    // Without --output the result goes to the default output folder, which is in the home folder.
    const QStringList outputs = QDir(home + "Output").entryList(QDir::Files);
    EXPECT_EQ(outputs.size(), 1) << Everything(home).join(", ").toStdString();
}

TEST(CliHome, CommandsThatOnlyReadLeaveTheSettingsFileAlone) {
    testsupport::TempDir dir(true);
    const QString user = dir.File("user/");
    const QString home = dir.File("zhome/");
    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString ini = home + "Zorbin.ini";
    const QStringList readOnly[] = {
        {"formats", "--home", home},
        {"formats", "webm", "--home", home},
        {"info", Clip(), "--home", home},
        {"--help", "--home", home},
    };
    // No settings file yet: none is made. A file there (even one missing keys): not touched.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing settings" : "no settings yet");
        if (existing) {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Output]\r\nThreadCount=2\r\n");
        }
        const QByteArray before = ReadAll(ini);
        const QDateTime modified = QFileInfo(ini).lastModified();
        for (const QStringList& args : readOnly) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const TCliResult r = RunWithUserHome(user, args);
            EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
            EXPECT_EQ(QFile::exists(ini), existing);
            EXPECT_EQ(ReadAll(ini), before);
            EXPECT_EQ(QFileInfo(ini).lastModified(), modified);
        }
    }
    // A conversion completes the file, in one go.
    const TCliResult r = RunWithUserHome(
        user, {"convert", Clip(), "--format", "1002", "--output", dir.File("out"), "--home", home});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QByteArray after = ReadAll(ini);
    EXPECT_TRUE(after.contains("ThreadCount=2")) << after.data();
    EXPECT_TRUE(after.contains("OutputPath=")) << after.data();
}
