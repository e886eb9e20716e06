/*
 * Chooses output names so that one run never puts two outputs under one name or writes over a
 * source. Paths are compared by CanonicalPath; sources are also compared by device and inode, so a
 * hard link to a source is recognised. Reserve and ReserveOverwrite try the path itself, then
 * NumberedName with 1, 2 and so on, and hold the name they return.
 */
#include "jobs/OutputNames.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/job/FileIdentity.h"

namespace {

// "device:inode" of an existing file, empty otherwise.
QString IdentityOf(const QString& path) {
    const TFileIdentity identity = FileIdentityOf(path.toStdString(), false);
    if (!identity.Known) return QString();
    return QStringLiteral("%1:%2").arg(identity.Device).arg(identity.Inode);
}

}  // namespace

QString CanonicalPath(const QString& path) {
    const QFileInfo info(path);
    const QString existing = info.canonicalFilePath();
    if (!existing.isEmpty()) return existing;
    // For a file that does not exist yet, its folder is resolved instead; if that also fails, the
    // path is only cleaned as text.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return QDir::cleanPath(info.absoluteFilePath());
    return QDir(folder).filePath(info.fileName());
}

QString NumberedName(const QString& path, int n) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A dot at position 0 is not taken as an extension: ".cfg" becomes ".cfg(1)", and "a.tar.gz"
    // becomes "a.tar(1).gz".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString numbered = base + QStringLiteral("(%1)").arg(n) + ext;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? numbered : path.left(slash + 1) + numbered;
}

void TBatchSources::Add(const QString& path) {
    if (path.isEmpty()) return;
    canonical_.insert(CanonicalPath(path));
    const QString identity = IdentityOf(path);
    if (!identity.isEmpty()) identities_.insert(identity);
}

bool TBatchSources::Contains(const QString& path) const {
    // With no sources, this answers false without touching the disk.
    if (path.isEmpty() || canonical_.isEmpty()) return false;
    if (canonical_.contains(CanonicalPath(path))) return true;
    const QString identity = IdentityOf(path);
    return !identity.isEmpty() && identities_.contains(identity);
}

QString TOutputReservations::Reserve(const QString& path) {
    for (int n = 0;; ++n) {
        const QString candidate = n == 0 ? path : NumberedName(path, n);
        struct stat info {};
        // A dangling link occupies its name as well.
        if (Holds(candidate) || ::lstat(QFile::encodeName(candidate).constData(), &info) == 0) continue;
        held_.insert(CanonicalPath(candidate));
        return candidate;
    }
}

QString TOutputReservations::ReserveOverwrite(const QString& path, const TBatchSources& sources) {
    for (int n = 0;; ++n) {
        const QString candidate = n == 0 ? path : NumberedName(path, n);
        // Files on disk may be replaced here, so only the batch's sources and this run's other
        // choices are avoided.
        if (Holds(candidate) || sources.Contains(candidate)) continue;
        held_.insert(CanonicalPath(candidate));
        return candidate;
    }
}

void TOutputReservations::Placed(const QString& chosen, const QString& placed) {
    // An output placed under the reserved name is already held.
    if (chosen == placed) return;
    held_.insert(CanonicalPath(placed));
}
