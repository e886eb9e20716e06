#include "common/AppPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/Rounding.h"
#include "support/TestSupport.h"

TEST(AppPaths, DataFile_MatchesEachComponentWithoutCase) {
    testsupport::TempDir dir(true);
    QDir().mkpath(dir.File("skin/Format"));
    QFile f(dir.File("skin/Format/MP4.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    AppPaths& paths = AppPaths::Instance();
    paths.SetExeDir(dir.Path());
    EXPECT_EQ(paths.DataFile("Skin/format/mp4.PNG"), dir.File("skin/Format/MP4.png"));
    EXPECT_EQ(paths.DataFile("Skin/nothing.png"), dir.Path() + "Skin/nothing.png");
    EXPECT_EQ(paths.SettingsFile(), dir.Path() + "Zorbin.ini");
    EXPECT_EQ(paths.LogDir(), dir.Path() + "Log/");
}

namespace {

// Points the XDG folders at a test's own folders, and the paths back at the executable's folder
// afterwards.
class UserFolders {
public:
    UserFolders(const QString& config, const QString& data)
        : oldConfig_(qgetenv("XDG_CONFIG_HOME")),
          oldData_(qgetenv("XDG_DATA_HOME")),
          oldExeDir_(AppPaths::Instance().ExeDir()) {
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", data.toUtf8());
    }
    ~UserFolders() {
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        qputenv("XDG_DATA_HOME", oldData_);
        AppPaths::Instance().SetExeDir(oldExeDir_);
    }

private:
    QByteArray oldConfig_, oldData_;
    QString oldExeDir_;
};

void MakeFile(const QString& path, const QByteArray& content = QByteArray()) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

}  // namespace

// The user's files sit beside the executable when that folder takes files, else in the XDG
// folders. Tests run as root, for whom permission bits stop nothing: a folder below a plain file
// is one that nobody can write.
TEST(AppPaths, UserFilesGoToXdgFoldersWhenTheProgramFolderCannotBeWritten) {
    testsupport::TempDir dir(true);
    const QString config = dir.File("config"), data = dir.File("data");
    UserFolders folders(config, data);
    AppPaths& paths = AppPaths::Instance();

    QDir().mkpath(dir.File("portable"));
    paths.SetExeDir(dir.File("portable"));
    EXPECT_TRUE(paths.ExeDirWritable());
    EXPECT_EQ(paths.ConfigDir(), dir.File("portable/"));
    EXPECT_EQ(paths.UserDataDir(), dir.File("portable/"));
    EXPECT_EQ(paths.SettingsFile(), dir.File("portable/Zorbin.ini"));
    EXPECT_EQ(paths.LogDir(), dir.File("portable/Log/"));
    EXPECT_EQ(paths.UserFile("UserFormat.dat"), dir.File("portable/UserFormat.dat"));
    EXPECT_TRUE(QDir(dir.File("portable"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "the writability test leaves nothing behind";

    MakeFile(dir.File("plain"));
    paths.SetExeDir(dir.File("plain/bin"));
    EXPECT_FALSE(paths.ExeDirWritable());
    EXPECT_EQ(paths.ConfigDir(), config + "/Zorbin/");
    EXPECT_EQ(paths.UserDataDir(), data + "/Zorbin/");
    EXPECT_EQ(paths.SettingsFile(), config + "/Zorbin/Zorbin.ini");
    EXPECT_EQ(paths.LogDir(), data + "/Zorbin/Log/");
    EXPECT_EQ(paths.UserFile("FormatDefault.ini"), data + "/Zorbin/FormatDefault.ini");
    EXPECT_EQ(paths.UserFile("UserFormat.dat"), data + "/Zorbin/UserFormat.dat");

    // An installed copy keeps its folder clean even for root, who can write there.
    QDir().mkpath(dir.File("installed"));
    MakeFile(dir.File("installed/") + AppPaths::InstalledMarker);
    paths.SetExeDir(dir.File("installed"));
    EXPECT_FALSE(paths.ExeDirWritable());
    EXPECT_EQ(paths.SettingsFile(), config + "/Zorbin/Zorbin.ini");
    EXPECT_EQ(paths.LogDir(), data + "/Zorbin/Log/");
}

// A file the read-only program folder holds (shipped, or kept from before) is where the user's
// own copy starts. /proc/self is a real folder no user can create files in.
TEST(AppPaths, UserCopyStartsFromTheFileInTheReadOnlyProgramFolder) {
    testsupport::TempDir dir(true);
    UserFolders folders(dir.File("config"), dir.File("data"));
    AppPaths& paths = AppPaths::Instance();
    paths.SetExeDir("/proc/self");
    ASSERT_FALSE(paths.ExeDirWritable());
    QFile installed("/proc/self/comm");
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    const QByteArray content = installed.readAll();

    const QString copy = paths.UserFile("comm");
    EXPECT_EQ(copy, dir.File("data/Zorbin/comm"));
    QFile user(copy);
    ASSERT_TRUE(user.open(QIODevice::ReadWrite)) << "the user's copy can be written";
    EXPECT_EQ(user.readAll(), content);
    user.write("changed");
    user.close();
    EXPECT_EQ(paths.UserFile("comm"), copy);
    QFile again(copy);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().endsWith("changed")) << "later runs keep the user's copy";
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double in;
        int64_t out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}
