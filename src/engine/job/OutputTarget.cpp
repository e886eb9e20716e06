#include "engine/job/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

namespace {

constexpr int kCreateAttempts = 100;
constexpr int kKeptNameAttempts = 1000;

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

// Renames without ever replacing an existing file; errno EEXIST when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

std::string SystemText(const std::string& name, int error) { return ErrorText(name, AVERROR(error)); }

}  // namespace

TOutputTarget::TOutputTarget(std::string finalPath) : finalPath_(std::move(finalPath)) {}

TOutputTarget::~TOutputTarget() { Discard(); }

int64_t TOutputTarget::TempSize() const {
    struct stat info {};
    if (tempPath_.empty() || ::stat(tempPath_.c_str(), &info) != 0) return -1;
    return info.st_size;
}

void TOutputTarget::Create(const std::string& shownName) {
    Discard();
    std::random_device random;
    const std::string stem = FolderOf(finalPath_) + "/." + BaseOf(finalPath_) + ".";
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string candidate = stem + FormatText("%08x", static_cast<unsigned>(random())) + ".part";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            tempPath_ = candidate;
            return;
        }
        if (errno != EEXIST) throw EEngineError(SystemText(shownName, errno));
    }
    throw EEngineError(SystemText(shownName, EEXIST));
}

void TOutputTarget::Commit(bool overwrite) {
    if (tempPath_.empty()) return;
    if (overwrite) {
        if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
            const int error = errno;
            const std::string kept = KeepAs("new");
            throw EEngineError(SystemText(finalPath_, error) +
                               (kept.empty() ? std::string() : "; the result is kept as " + kept));
        }
        tempPath_.clear();
        return;
    }
    if (RenameNoReplace(tempPath_, finalPath_)) {
        tempPath_.clear();
        return;
    }
    const int error = errno;
    const std::string kept = KeepAs("new");
    std::string text = error == EEXIST
                           ? FormatText("%s: a file of that name appeared meanwhile and was left as it is",
                                        finalPath_.c_str())
                           : SystemText(finalPath_, error);
    if (!kept.empty()) text += "; the result is kept as " + kept;
    throw EEngineError(text);
}

std::string TOutputTarget::KeepIncomplete() {
    if (tempPath_.empty()) return std::string();
    if (TempSize() <= 0) {
        Discard();
        return std::string();
    }
    return KeepAs("incomplete");
}

std::string TOutputTarget::KeepAs(const char* tag) {
    const std::string first = KeptName(finalPath_, tag);
    for (int n = 1; n <= kKeptNameAttempts; ++n) {
        std::string name = first;
        if (n > 1) name = KeptName(finalPath_, FormatText("%s-%d", tag, n).c_str());
        if (RenameNoReplace(tempPath_, name)) {
            tempPath_.clear();
            return name;
        }
        if (errno != EEXIST) break;
    }
    return std::string();  // the hidden file stays; it is still better than nothing
}

void TOutputTarget::Discard() {
    if (tempPath_.empty()) return;
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

std::string TOutputTarget::KeptName(const std::string& finalPath, const char* tag) {
    const size_t slash = finalPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = finalPath.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) return finalPath + "." + tag;
    return finalPath.substr(0, dot) + "." + tag + finalPath.substr(dot);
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
