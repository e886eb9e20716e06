/*
 * Turns a name into the device and inode of its local file through stat, so that two names for the
 * same file compare equal. A name with no local path, or one stat cannot read, yields an empty
 * identity marked unknown.
 */
#include "engine/job/FileIdentity.h"

#include <sys/stat.h>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/job/OutputTarget.h"

TFileIdentity FileIdentityOf(const std::string& name, bool requireRegular) {
    const std::string path = TOutputTarget::LocalPath(name);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
    if (requireRegular && !S_ISREG(info.st_mode))
        throw EEngineError(FormatText(
            "%s: not a regular file; pipes, devices and folders cannot be converted", name.c_str()));
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
}
