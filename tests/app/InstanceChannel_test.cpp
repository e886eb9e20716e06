/*
 * Checks that the private folder and the instance channel only use places and peers that belong to
 * the current user. TPrivateFolder::Ensure is run against a missing path, an open folder of ours,
 * a link and a plain file, and with no runtime or cache folder set the single-instance lock and
 * the channel socket must land in a 0700 folder under HOME. The channel test sends two paths to
 * its own listener and waits for PathsReceived through the event loop. The root-only parts hand a
 * folder to another user, or fork a child that listens as another user, and expect both to be
 * refused. ScopedEnv puts back every variable it changes when its scope ends.
 */
#include "app/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cstring>

#include "app/PrivateFolder.h"
#include "app/SingleInstance.h"
#include "support/TestSupport.h"

namespace {

// Owner given to the foreign folder and to the forked listener; changing owners needs root.
constexpr uid_t kNobody = 65534;

// Keeps the permission bits together with setuid, setgid and sticky; lstat looks at a link itself,
// and 0 stands for a path that cannot be read, which never matches 0700.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Whether the variable was set and its old value are read before the change so the destructor
    // can restore them; a null value unsets the variable instead of setting it empty.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Puts the old value back, or unsets the variable if it had not been set.
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace

// Each case arranges "run" in its own subfolder; a usable path must end as a folder with mode
// 0700, a refused one must come with a problem text.
TEST(PrivateFolder, OnlyAFolderOfOursClosedToOthersIsUsed) {
    testsupport::TempDir dir;
    const struct {
        const char* what;
        void (*arrange)(const QString& path, const QString& root);
        bool usable;
    } cases[] = {
        {"missing: made", [](const QString&, const QString&) {}, true},
        {"ours but open: closed",
         [](const QString& path, const QString&) {
             ::mkdir(QFile::encodeName(path).constData(), 0700);
             ::chmod(QFile::encodeName(path).constData(), 0777);
         },
         true},
        {"a link to a folder",
         [](const QString& path, const QString& root) {
             ::mkdir(QFile::encodeName(root + "elsewhere").constData(), 0700);
             // The path becomes a symbolic link to a real folder of ours, which Ensure must still
             // refuse.
             QFile::link(root + "elsewhere", path);
         },
         false},
        {"a file", [](const QString& path, const QString&) { QFile(path).open(QIODevice::WriteOnly); },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // n gives each case its own folder, so no case finds what an earlier one left.
        const QString root = dir.File(QString("case%1/").arg(n++));
        const QString path = root + "run";
        ASSERT_TRUE(QDir().mkpath(root));
        c.arrange(path, root);
        QString problem;
        EXPECT_EQ(TPrivateFolder::Ensure(path, &problem), c.usable) << problem.toStdString();
        if (c.usable) {
            EXPECT_EQ(ModeOf(path), 0700);
        } else {
            EXPECT_FALSE(problem.isEmpty());
        }
    }
    // Only root can give the folder to another user.
    if (::getuid() == 0) {
        // Another user's folder, however closed, is not ours to use.
        const QString foreign = dir.File("foreign");
        ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kNobody, kNobody), 0);
        QString problem;
        EXPECT_FALSE(TPrivateFolder::Ensure(foreign, &problem));
        EXPECT_TRUE(problem.contains("another user")) << problem.toStdString();
    }
}

TEST(PrivateFolder, WithoutRuntimeFolder_LockGoesToThePrivateFolderNotTmp) {
    testsupport::TempDir home;
    // Null values unset both variables, leaving HOME as the only base for the default folder.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnv cache("XDG_CACHE_HOME", QByteArray());
    const ScopedEnv homeVar("HOME", QFile::encodeName(home.Path() + "h"));
    const QString folder = TSingleInstance::DefaultLockFolder();
    EXPECT_TRUE(folder.startsWith(home.Path() + "h/")) << folder.toStdString();
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_TRUE(TInstanceChannel::DefaultSocketPath().startsWith(folder + "/"));
    TSingleInstance instance;
    ASSERT_TRUE(instance.Acquire());
    EXPECT_TRUE(instance.LockFileName().startsWith(folder + "/")) << instance.LockFileName().toStdString();
}

TEST(InstanceChannel, PathsGoToOurOwnListener) {
    testsupport::TempDir dir;
    const QString path = dir.File("channel.socket");
    TInstanceChannel channel(path);
    ASSERT_TRUE(channel.Listen());
    QSignalSpy received(&channel, &TInstanceChannel::PathsReceived);
    EXPECT_TRUE(TInstanceChannel::Send({"/a/b.mkv", "/c d/e.mp4"}, path));
    // Paths arrive through the event loop, so events are processed in 20 ms slices for up to 10 s.
    QDeadlineTimer deadline(10000);
    while (received.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(received.size(), 1);
    // The second path holds a space, showing paths arrive whole and in order.
    EXPECT_EQ(received[0][0].toStringList(), (QStringList{"/a/b.mkv", "/c d/e.mp4"}));
}

TEST(InstanceChannel, ListenerOfAnotherUser_GetsNoPaths) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    testsupport::TempDir dir;
    const QByteArray path = QFile::encodeName(dir.File("foreign.socket"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child binds in our folder while still root, drops to the other user before listening,
    // signals over the pipe, accepts one connection and exits 1 if it read any byte; exit codes
    // 100 to 103 mark which step failed.
    if (child == 0) {
        // Made in our folder, then listening as "nobody": a socket someone else planted there.
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(100);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(101);
        if (::listen(s, 1) != 0) ::_exit(102);
        if (::write(ready[1], "r", 1) != 1) ::_exit(103);
        const int connection = ::accept(s, nullptr, nullptr);
        char buffer[256];
        const ssize_t got = connection < 0 ? 0 : ::read(connection, buffer, sizeof buffer);
        ::_exit(got > 0 ? 1 : 0);
    }
    ::close(ready[1]);
    char byte = 0;
    // Waiting for the child's byte makes Send run only once the socket is listening.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    // Send to a listener owned by another user must fail within the 5000 timeout.
    EXPECT_FALSE(TInstanceChannel::Send({"/secret/holiday.mkv"}, QString::fromLocal8Bit(path), 5000));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 0 means the child read nothing from the connection.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign listener read the paths";
}
