// Where one run keeps its log and settings, and what it says when it cannot keep them.
#include "base/ProgramGlobals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/IniFile.h"
#include "support/TestSupport.h"

namespace {

// A missing or unreadable file reads as an empty array.
QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program folder nobody can write, even root (tests run as root, for whom permission bits
// stop nothing): a folder below a plain file. The XDG folders point into the test's folder.
class ReadOnlyInstall : public testing::Test {
protected:
    // The XDG variables and the executable folder are saved first, so TearDown can put back what
    // the test changes.
    void SetUp() override {
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        oldData_ = qgetenv("XDG_DATA_HOME");
        oldExeDir_ = AppPaths::Instance().ExeDir();
        QFile plain(dir_.File("plain"));
        // Opening the file for writing creates the plain file. plain/bin then lies below a file
        // and can never be made.
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        QDir().mkpath(dir_.File("Documents"));
        AppPaths::Instance().SetExeDir(dir_.File("plain/bin"));
        AppPaths::Instance().SetDocumentsDir(dir_.File("Documents"));
        // The two XDG folders lie inside the test's folder and do not exist yet, so the program
        // has to create them.
        SetUserFolders(dir_.File("config"), dir_.File("data"));
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        qputenv("XDG_DATA_HOME", oldData_);
        AppPaths::Instance().SetExeDir(oldExeDir_);
    }
    // Sets both variables together, so a test can move the user folders before building the
    // globals.
    static void SetUserFolders(const QString& config, const QString& data) {
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", data.toUtf8());
    }

    testsupport::TempDir dir_{true};
    QByteArray oldConfig_, oldData_;
    QString oldExeDir_;
};

TEST_F(ReadOnlyInstall, LogAndSettingsGoToXdgFoldersAndTheLogSaysWhere) {
    const QString log1 = dir_.File("data/Zorbin/Log/log1.txt");
    const QString ini = dir_.File("config/Zorbin/Zorbin.ini");
    // The first run creates the folders and files. The second finds them, leaves the settings as
    // they are, and rotates the log once, which produces log2.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        testing::internal::CaptureStderr();
        {
            // The globals are scoped to these braces, so they are destroyed before the file and
            // its log are read below.
            TProgramGlobals globals(AppPaths::Instance());
            ASSERT_NE(ProgramLog, nullptr);
            EXPECT_EQ(ProgramLog->FileName(), log1);
            ASSERT_NE(ProgramSettings, nullptr);
            EXPECT_EQ(ProgramSettings->Ini().FileName(), ini);
            // With no documents folder the fall-back output folder, too, is one the user owns.
            EXPECT_EQ(
                TProgramSettings::DefaultFolder(QString(), AppPaths::Instance().UserDataDir(), "Output"),
                dir_.File("data/Zorbin/Output/"));
            ProgramSettings->SetThreadCount(3);
        }
        // The problems went to the log, so nothing reached standard error.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing to complain about";
        const QByteArray log = ReadAll(log1);
        // The log names the program folder that cannot be written, then the config and data
        // folders used in its place.
        EXPECT_TRUE(
            log.contains(("The program folder " + dir_.File("plain/bin/") + " cannot be written").toUtf8()))
            << log.data();
        EXPECT_TRUE(log.contains(dir_.File("config/Zorbin/").toUtf8())) << log.data();
        EXPECT_TRUE(log.contains(dir_.File("data/Zorbin/").toUtf8())) << log.data();
        // On the second run the file kept from the first is read back: the update check is still 0
        // and the thread count still 3.
        EXPECT_EQ(TIniFile(ini).ReadString("Output", "IsCheckUpdate"), "0")
            << "new settings start with no update check";
        EXPECT_EQ(TIniFile(ini).ReadInteger("Output", "ThreadCount", 0), 3);
    }
    EXPECT_TRUE(QFile::exists(dir_.File("data/Zorbin/Log/log2.txt"))) << "the logs rotate there";
}

TEST_F(ReadOnlyInstall, NowhereToWrite_EveryFailureIsReportedOnStandardError) {
    // A second plain file. Both XDG folders are placed below it, so neither the log folder nor the
    // settings folder can be made.
    QFile plain(dir_.File("plain-too"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    SetUserFolders(dir_.File("plain-too/config"), dir_.File("plain-too/data"));
    testing::internal::CaptureStderr();
    {
        TProgramGlobals globals(AppPaths::Instance());
        ProgramSettings->SetOverWrite(true);
        // The new value stays in memory even though it cannot be saved.
        EXPECT_TRUE(ProgramSettings->OverWrite()) << "the run goes on with the values";
    }
    // Each failure must appear on standard error: the log folder, the settings folder, the
    // settings file and the program folder.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("Cannot create the log folder " + dir_.File("plain-too/data/Zorbin/Log/").toStdString()),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("Cannot create the settings folder"), std::string::npos) << err;
    EXPECT_NE(err.find("Cannot write " + dir_.File("plain-too/config/Zorbin/Zorbin.ini").toStdString()),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("cannot be written"), std::string::npos) << err;
}

}  // namespace
