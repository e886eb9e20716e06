#include "jobs/OutputNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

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
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return QDir::cleanPath(info.absoluteFilePath());
    return QDir(folder).filePath(info.fileName());
}

QString NumberedName(const QString& path, int n) {
    const QFileInfo info(path);
    const QString name = info.fileName();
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
    if (path.isEmpty() || canonical_.isEmpty()) return false;
    if (canonical_.contains(CanonicalPath(path))) return true;
    const QString identity = IdentityOf(path);
    return !identity.isEmpty() && identities_.contains(identity);
}

TOutputReservations::~TOutputReservations() {
    const QSet<QString> left = held_;
    for (const QString& path : left) Release(path);
}

QString TOutputReservations::Reserve(const QString& path, QString* error) {
    for (int n = 0;; ++n) {
        const QString candidate = n == 0 ? path : NumberedName(path, n);
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            held_.insert(candidate);
            return candidate;
        }
        // Anything but "taken" (no such folder, no permission, disk full) ends the search.
        if (errno != EEXIST) {
            if (error)
                *error = candidate + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return QString();
        }
    }
}

void TOutputReservations::Keep(const QString& path) { held_.remove(path); }

void TOutputReservations::Release(const QString& path) {
    if (!held_.remove(path)) return;
    const QFileInfo info(path);
    // Only our own empty claim goes; an output that was moved into place stays.
    if (info.exists() && !info.isSymLink() && info.isFile() && info.size() == 0) QFile::remove(path);
}
