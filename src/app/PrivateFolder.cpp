/*
 * Creates and checks a folder that only the current user can use. It makes the parent path, then
 * the folder itself with mode 0700, and then inspects what actually sits at the path.
 */
#include "app/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace {

bool Fail(QString* problem, const QString& text) {
    if (problem) *problem = text;
    return false;
}

}  // namespace

bool TPrivateFolder::Ensure(const QString& path, QString* problem) {
    if (path.isEmpty()) return Fail(problem, QStringLiteral("no folder for the instance lock"));
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) return Fail(problem, QStringLiteral("cannot create %1").arg(parent));
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted because an entry already at the path, whatever it is, is checked by the
    // lstat below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return Fail(
            problem,
            QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path fails here instead of passing as
    // its target.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(problem, QStringLiteral("%1 is not a folder").arg(path));
    if (st.st_uid != ::getuid()) return Fail(problem, QStringLiteral("%1 belongs to another user").arg(path));
    // Any group or other bit triggers a chmod. For example, 0755 becomes 0700; a failed chmod
    // rejects the folder.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return Fail(problem, QStringLiteral("%1 is open to other users").arg(path));
    return true;
}

// Empty when there is no cache location; Ensure then rejects the empty path.
QString TPrivateFolder::DefaultPath() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("zorbin-runtime"));
}
