#pragma once

#include <QString>
#include <functional>

namespace testsupport {

// Runs a test body in a child process against a file system that is full to the last byte. The
// child mounts a private 5 MB tmpfs on folder (in its own mount namespace, so nothing outside the
// child sees it and nothing needs cleaning), where prepare() makes the files the body will try to
// replace; then the space left is filled and body() runs. Where no private mount can be made, the
// child limits the size of the files it writes instead (RLIMIT_FSIZE), which makes writes fail
// the same way. Failed expectations inside the child are printed by the child; the result is true
// when both steps ran and the child recorded no failure. how receives which way was used.
bool RunOnFullDisk(const QString& folder, const std::function<void()>& prepare,
                   const std::function<void()>& body, QString* how = nullptr);

}  // namespace testsupport
