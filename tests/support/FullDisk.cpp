#include "support/FullDisk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>

namespace testsupport {

namespace {

constexpr int kPipeTmpfs = 't';
constexpr int kPipeLimit = 'l';

bool WriteProcFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.constData(), text.size()) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace of our own, with a user namespace when we are not root.
bool PrivateTmpfs(const QByteArray& folder) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map",
                           QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map",
                           QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1"))
            return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("zorbin-full", folder.constData(), "tmpfs", 0, "size=5m,mode=0700") == 0;
}

// Whether the running test recorded a failure from part number first on (the child starts with
// the parent's record, which may hold failures of earlier cases).
bool FailedSince(int first) {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = first; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).failed()) return true;
    return false;
}

// Writes into one file until the file system refuses even a single byte.
void FillToTheLastByte(const QByteArray& folder) {
    const int fd = ::open((folder + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    static const char block[65536] = {};
    for (size_t size = sizeof block; size >= 1; size /= 2)
        while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
}

}  // namespace

bool RunOnFullDisk(const QString& folder, const std::function<void()>& prepare,
                   const std::function<void()>& body, QString* how) {
    const QByteArray path = QFile::encodeName(folder);
    int report[2];
    if (::pipe(report) != 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const int firstPart =
            ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        ::close(report[0]);
        const bool tmpfs = PrivateTmpfs(path);
        prepare();
        if (tmpfs) {
            FillToTheLastByte(path);
        } else {
            // Every write past the first byte of a file fails, as on a full disk (with EFBIG).
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1, 1};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const char way = tmpfs ? kPipeTmpfs : kPipeLimit;
        (void)::write(report[1], &way, 1);
        if (!FailedSince(firstPart)) body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(FailedSince(firstPart) ? 1 : 0);
    }
    ::close(report[1]);
    char way = 0;
    while (::read(report[0], &way, 1) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (how)
        *how = way == kPipeTmpfs ? "a full 5 MB tmpfs" : way == kPipeLimit ? "a file size limit" : "nothing";
    return way != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
