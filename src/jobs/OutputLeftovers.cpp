/*
 * Keeps a record file of used output folders and removes what dead conversions left. NoteFolders
 * puts new folders at the front of the record under a lock file. Clean scans the recorded and
 * extra folders for hidden ".*.part" files that TOutputTarget judges abandoned. It then removes
 * work folders in the temporary folder whose name carries the pid of a process that is gone.
 * Report turns Clean's list into a sentence.
 */
#include "jobs/OutputLeftovers.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include "common/WholeFile.h"
#include "engine/job/OutputTarget.h"

namespace {

constexpr int kRecordLockWaitMs = 2000;
constexpr int kNamesInReport = 5;

QString Folder(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The owner of a work folder named "<prefix><pid>-...", 0 when the name is not of that shape.
pid_t WorkFolderOwner(const QString& name) {
    // Only the first matching prefix is tried: "zorbin-parts-123-ab" gives 123, while
    // "zorbin-parts--x" gives 0.
    for (const char* prefix : TOutputLeftovers::kWorkFolderPrefixes) {
        const QString start = QString::fromLatin1(prefix);
        if (!name.startsWith(start)) continue;
        const int dash = name.indexOf('-', start.size());
        if (dash <= start.size()) return 0;
        bool ok = false;
        const long pid = name.mid(start.size(), dash - start.size()).toLong(&ok);
        return ok && pid > 0 ? static_cast<pid_t>(pid) : 0;
    }
    return 0;
}

}  // namespace

TOutputLeftovers::TOutputLeftovers(QString recordFile) : recordFile_(std::move(recordFile)) {}

QString TOutputLeftovers::RecordFileIn(const QString& userDataDir) {
    return QDir(userDataDir).filePath(QStringLiteral("OutputFolders.txt"));
}

QString TOutputLeftovers::WorkFolderTemplate(const QString& folder, const char* prefix) {
    // The pid written here is what WorkFolderOwner reads back in Clean.
    return QDir(folder).filePath(QString::fromLatin1(prefix) + QString::number(::getpid()) +
                                 QStringLiteral("-XXXXXX"));
}

QStringList TOutputLeftovers::RecordedFolders() const {
    QFile file(recordFile_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList folders;
    // Blank and repeated lines are dropped and the first occurrence is kept, so the
    // most-recent-first order survives. A missing record gives an empty list.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString folder = QString::fromUtf8(line).trimmed();
        if (!folder.isEmpty() && !folders.contains(folder)) folders << folder;
    }
    return folders;
}

bool TOutputLeftovers::NoteFolders(const QStringList& folders, QString* error) {
    QDir().mkpath(QFileInfo(recordFile_).absolutePath());
    // Two programs (window and command line) may note at once.
    QLockFile lock(recordFile_ + QStringLiteral(".lock"));
    // Waits up to 2 s; on timeout nothing is written.
    if (!lock.tryLock(kRecordLockWaitMs)) {
        if (error) *error = recordFile_ + QStringLiteral(": in use by another program");
        return false;
    }
    QStringList record;
    for (const QString& folder : folders)
        if (!folder.isEmpty() && !record.contains(Folder(folder))) record << Folder(folder);
    const QStringList before = RecordedFolders();
    // If the new folders already head the record in the same order, nothing is written. With
    // record a,b,c, folders a,b write nothing, while folders b,a rewrite it as b,a,c.
    if (before.mid(0, record.size()) == record) return true;  // nothing new: no write
    for (const QString& folder : before)
        if (!record.contains(folder)) record << folder;
    // Only the kMaxFolders most recent folders are kept; older ones drop off the end.
    record = record.mid(0, kMaxFolders);
    return SaveWholeFile(recordFile_, record.join('\n').toUtf8() + '\n', error);
}

QStringList TOutputLeftovers::Clean(const QStringList& extraFolders, QString tempFolder) const {
    QStringList removed;
    QSet<QString> seen;
    for (const QString& folder : RecordedFolders() + extraFolders) {
        if (folder.isEmpty()) continue;
        const QString path = Folder(folder);
        // Folders are compared after cleaning to an absolute path, so one folder given twice is
        // scanned once.
        if (seen.contains(path)) continue;
        seen.insert(path);
        const QDir dir(path);
        for (const QString& name : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden)) {
            const QString file = dir.filePath(name);
            if (!TOutputTarget::IsAbandonedTemp(QFile::encodeName(file).toStdString())) continue;
            if (QFile::remove(file)) removed << file;
        }
    }
    if (tempFolder.isEmpty()) tempFolder = QDir::tempPath();
    const QDir temp(tempFolder);
    for (const QFileInfo& info : temp.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const pid_t owner = WorkFolderOwner(info.fileName());
        // A folder is skipped when its name yields no pid, when it is a link, when another user
        // owns it, or when its owner is still alive.
        if (owner == 0 || info.isSymLink() || info.ownerId() != ::geteuid()) continue;
        if (TOutputTarget::ProcessAlive(owner)) continue;
        if (QDir(info.absoluteFilePath()).removeRecursively()) removed << info.absoluteFilePath();
    }
    return removed;
}

QString TOutputLeftovers::Report(const QStringList& removed) {
    if (removed.isEmpty()) return QString();
    // At most five paths are named, then a count: eight removed gives five paths and "and 3 more".
    QStringList shown = removed.mid(0, kNamesInReport);
    if (removed.size() > kNamesInReport)
        shown << QStringLiteral("and %1 more").arg(removed.size() - kNamesInReport);
    return QStringLiteral("Removed %1 temporary file(s) left by a conversion that was interrupted: %2")
        .arg(removed.size())
        .arg(shown.join(QStringLiteral(", ")));
}
