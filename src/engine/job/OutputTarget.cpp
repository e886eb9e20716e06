#include "engine/job/OutputTarget.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/UnicodeProtocol.h"
#include "engine/job/OutputCheck.h"

namespace {

constexpr int kCreateAttempts = 100;
constexpr int kKeptNameAttempts = 1000;
constexpr int kNumberedNameAttempts = 10000;
constexpr long kDefaultNameMax = 255;
constexpr const char* kTempSuffix = ".part";
constexpr const char* kDeletedMark = " (deleted)";

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// At most size bytes of text, not cutting a UTF-8 character in two.
std::string CutText(const std::string& text, size_t size) {
    if (text.size() <= size) return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return text.substr(0, size);
}

// name cut short before its extension so that it has at most nameMax bytes.
std::string FitName(const std::string& name, long nameMax) {
    if (static_cast<long>(name.size()) <= nameMax) return name;
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    const std::string stem = name.substr(0, name.size() - ext.size());
    const long room = nameMax - static_cast<long>(ext.size());
    if (room <= 0) return CutText(name, static_cast<size_t>(nameMax));
    return CutText(stem, static_cast<size_t>(room)) + ext;
}

// "a(2).mp4" is "a.mp4" numbered 2: returns "a.mp4" and sets next to 3, so that the numbering
// goes on rather than nesting ("a(2)(1).mp4"). Other names are returned as they are.
std::string WithoutNumber(const std::string& name, int& next) {
    const size_t dot = name.rfind('.');
    const size_t end = dot == std::string::npos || dot == 0 ? name.size() : dot;
    if (end < 3 || name[end - 1] != ')') return name;
    const size_t open = name.rfind('(', end - 1);
    if (open == std::string::npos || open == 0 || open + 2 >= end || end - open > 8) return name;
    for (size_t i = open + 1; i + 1 < end; ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    next = std::atoi(name.c_str() + open + 1) + 1;
    return name.substr(0, open) + name.substr(end);
}

long NameMaxOf(int folderFd) {
    const long max = folderFd >= 0 ? ::fpathconf(folderFd, _PC_NAME_MAX) : -1;
    return max > 0 ? max : kDefaultNameMax;
}

std::string SystemText(const std::string& name, int error) { return ErrorText(name, AVERROR(error)); }

}  // namespace

TOutputTarget::TOutputTarget(std::string finalPath) : finalPath_(std::move(finalPath)) {}

TOutputTarget::~TOutputTarget() { Discard(); }

std::string TOutputTarget::FolderNow(bool* removed) const {
    if (removed) *removed = false;
    if (folderFd_ < 0) return folder_;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd_);
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(link, buffer, PATH_MAX);
    if (n <= 0) return folder_;
    std::string now(buffer, static_cast<size_t>(n));
    // A removed folder keeps its old name with a mark; nothing can be placed in it any more.
    if (now.size() > std::strlen(kDeletedMark) &&
        now.compare(now.size() - std::strlen(kDeletedMark), std::string::npos, kDeletedMark) == 0) {
        if (removed) *removed = true;
        return folder_;
    }
    // The folder as it was given and as the system resolves it may differ (links).
    if (CanonicalPath(Joined(folder_, "x")) == Joined(now, "x")) return folder_;
    return now;
}

std::string TOutputTarget::TempPath() const {
    return tempName_.empty() ? std::string() : Joined(FolderNow(), tempName_);
}

int64_t TOutputTarget::TempSize() const {
    struct stat info {};
    if (tempName_.empty() || ::fstatat(folderFd_, tempName_.c_str(), &info, 0) != 0) return -1;
    return info.st_size;
}

std::string TOutputTarget::TempName(const std::string& finalName, pid_t pid, unsigned random, long nameMax) {
    const std::string tail = FormatText(".%ld-%08x", static_cast<long>(pid), random) + kTempSuffix;
    const long room = nameMax - 1 - static_cast<long>(tail.size());
    std::string name(".");
    name.append(CutText(finalName, room > 0 ? static_cast<size_t>(room) : 0));
    name.append(tail);
    return name;
}

bool TOutputTarget::TempOwner(const std::string& name, pid_t& pid) {
    const size_t suffix = std::strlen(kTempSuffix);
    if (name.size() < 2 + suffix || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
        return false;
    const std::string rest = name.substr(0, name.size() - suffix);
    const size_t dot = rest.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string owner = rest.substr(dot + 1);  // "<pid>-<8 hex digits>"
    const size_t dash = owner.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || owner.size() != dash + 9) return false;
    for (size_t i = 0; i < owner.size(); ++i) {
        const char c = owner[i];
        const bool ok =
            i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) return false;
    }
    const long value = std::strtol(owner.c_str(), nullptr, 10);
    if (value <= 0 || value > INT_MAX) return false;
    pid = static_cast<pid_t>(value);
    return true;
}

bool TOutputTarget::ProcessAlive(pid_t pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool TOutputTarget::IsAbandonedTemp(const std::string& path) {
    pid_t pid = 0;
    if (!TempOwner(BaseOf(path), pid) || ProcessAlive(pid)) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // A process of another pid namespace may hold it under a pid that means nothing here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void TOutputTarget::Create(const std::string& shownName) {
    Discard();
    folder_ = FolderOf(finalPath_);
    folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) throw EEngineError(SystemText(shownName, errno));
    const long nameMax = NameMaxOf(folderFd_);
    std::random_device random;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string candidate =
            TempName(BaseOf(finalPath_), ::getpid(), static_cast<unsigned>(random()), nameMax);
        const int fd = ::openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            lockFd_ = fd;
            tempName_ = candidate;
            return;
        }
        if (errno != EEXIST) {
            const int error = errno;
            Release();
            throw EEngineError(SystemText(shownName, error));
        }
    }
    Release();
    throw EEngineError(SystemText(shownName, EEXIST));
}

bool TOutputTarget::PlaceNoReplace(const std::string& name) {
    const char* from = tempName_.c_str();
    bool placed = ::renameat2(folderFd_, from, folderFd_, name.c_str(), RENAME_NOREPLACE) == 0;
    if (!placed && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // File systems without the flag: a hard link fails on an existing name just the same.
        placed = ::linkat(folderFd_, from, folderFd_, name.c_str(), 0) == 0;
        if (placed) {
            ::unlinkat(folderFd_, from, 0);
        } else if (errno == EPERM || errno == ENOSYS || errno == ENOTSUP) {
            // Nor hard links (FAT, some FUSE file systems): look, then move.
            struct stat info {};
            if (::fstatat(folderFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return false;
            }
            placed = ::renameat(folderFd_, from, folderFd_, name.c_str()) == 0;
        }
    }
    if (placed) tempName_.clear();
    return placed;
}

bool TOutputTarget::ReplaceExisting(const std::string& name) {
    struct stat info {};
    if (::fstatat(folderFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
        return false;
    // A plain rename over an existing file makes ext4 write the whole new file out first (its
    // guard for programs that replace files without syncing); swapping the two names and then
    // removing the old file is just as atomic for readers of the name and costs no such wait.
    if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, name.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    // The hidden name now holds the replaced file; when it cannot be removed, it is a leftover
    // the next start cleans up like any other.
    ::unlinkat(folderFd_, tempName_.c_str(), 0);
    return true;
}

void TOutputTarget::Commit(bool overwrite) {
    if (tempName_.empty()) return;
    bool removed = false;
    const std::string folder = FolderNow(&removed);
    folderMoved_ = folder != folder_;
    const std::string wanted = BaseOf(finalPath_);
    const long nameMax = NameMaxOf(folderFd_);
    int error = 0;
    if (overwrite) {
        if (ReplaceExisting(wanted) ||
            ::renameat(folderFd_, tempName_.c_str(), folderFd_, wanted.c_str()) == 0) {
            tempName_.clear();
            finalPath_ = Joined(folder, wanted);
            Release();
            return;
        }
        error = errno;
    } else {
        // A name taken since the task was set up (another program, another converter) is left
        // alone: the result takes the next free number, as it would have at set-up.
        int first = 1;
        const std::string plain = WithoutNumber(wanted, first);
        for (int n = 0; n <= kNumberedNameAttempts; ++n) {
            const std::string name = n == 0 ? wanted : FitName(NumberedName(plain, first + n - 1), nameMax);
            if (PlaceNoReplace(name)) {
                finalPath_ = Joined(folder, name);
                Release();
                return;
            }
            error = errno;
            if (error != EEXIST) break;
        }
    }
    const std::string failedPath = Joined(folder, wanted);
    std::string text = SystemText(failedPath, error);
    if (removed)
        text = FormatText("%s: the output folder was removed during the conversion", failedPath.c_str());
    const std::string kept = KeepAs("new");
    if (!kept.empty()) text += "; the result is kept as " + kept;
    throw EEngineError(text);
}

std::string TOutputTarget::KeepIncomplete() {
    if (tempName_.empty()) return std::string();
    const std::string path = TempPath();
    TOutputCheck check(path, finalPath_);
    check.Problem(TOutputExpectation());
    // Without a single decodable picture or sound it is of no use, and after a full disk it
    // would keep the disk full.
    if (!check.HasVideoFrame() && !check.HasAudioFrame()) {
        Discard();
        return std::string();
    }
    return KeepAs("incomplete");
}

std::string TOutputTarget::KeepAs(const char* tag) {
    const std::string folder = FolderNow();
    const std::string wanted = BaseOf(finalPath_);
    const long nameMax = NameMaxOf(folderFd_);
    for (int n = 1; n <= kKeptNameAttempts; ++n) {
        const std::string numbered = n == 1 ? tag : FormatText("%s-%d", tag, n);
        const std::string name = FitName(KeptName(wanted, numbered.c_str()), nameMax);
        if (PlaceNoReplace(name)) {
            Release();
            return Joined(folder, name);
        }
        if (errno != EEXIST) break;
    }
    // The hidden file stays where it is, named to whoever reads the message; it is still better
    // than nothing.
    const std::string hidden = TempPath();
    tempName_.clear();
    Release();
    return hidden;
}

void TOutputTarget::Discard() {
    if (!tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
    tempName_.clear();
    Release();
}

void TOutputTarget::Release() {
    if (lockFd_ >= 0) ::close(lockFd_);
    if (folderFd_ >= 0) ::close(folderFd_);
    lockFd_ = folderFd_ = -1;
}

std::string TOutputTarget::KeptName(const std::string& finalPath, const char* tag) {
    const size_t slash = finalPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = finalPath.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) return finalPath + "." + tag;
    return finalPath.substr(0, dot) + "." + tag + finalPath.substr(dot);
}

std::string TOutputTarget::NumberedName(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const std::string number = FormatText("(%d)", n);
    if (dot == std::string::npos || dot <= nameStart) return path + number;
    return path.substr(0, dot) + number + path.substr(dot);
}

void TOutputTarget::CheckFinalPath(const std::string& finalPath, const std::string& shownName,
                                   bool overwrite) {
    struct stat info {};
    const std::string folder = FolderOf(finalPath);
    if (::stat(folder.c_str(), &info) != 0) throw EEngineError(SystemText(shownName, errno));
    if (!S_ISDIR(info.st_mode)) throw EEngineError(SystemText(shownName, ENOTDIR));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) throw EEngineError(SystemText(shownName, errno));
    if (::stat(finalPath.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) throw EEngineError(SystemText(shownName, EISDIR));
    if (!overwrite) throw EEngineError(SystemText(shownName, EEXIST));
}

std::string TOutputTarget::LocalPath(const std::string& name) {
    if (IsUnicodeAddress(name.c_str())) return UnicodeAddressPath(name);
    const char* protocol = avio_find_protocol_name(name.c_str());
    if (protocol == nullptr || std::strcmp(protocol, "file") != 0) return std::string();
    if (name.compare(0, 5, "file:") == 0) return name.substr(5);
    return name;
}

std::string TOutputTarget::CanonicalPath(const std::string& path) {
    if (path.empty()) return path;
    char* resolved = ::realpath(FolderOf(path).c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string result = resolved;
    std::free(resolved);
    return (result == "/" ? result : result + "/") + BaseOf(path);
}
