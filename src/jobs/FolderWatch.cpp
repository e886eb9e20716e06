/*
 * Finds files in a watched folder that are ready to convert and keeps a JSON ledger in the output
 * folder of the files already handled. Look compares each listing of the folder with the one
 * before. It returns the files whose size and modification time have not changed since the last
 * look, that are not empty, are not named like partial downloads, are not in the ledger and are
 * not open for writing. Done records the outcome for a file and rewrites the whole ledger.
 * LoadLedger fills the ledger from disk, so it has to run before looking if earlier results should
 * be skipped.
 */
#include "jobs/FolderWatch.h"

#include <fcntl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "common/WholeFile.h"

TFolderWatch::TFolderWatch(QString folder, QString outputFolder)
    : folder_(std::move(folder)), ledgerPath_(QDir(outputFolder).filePath(QLatin1String(LedgerName))) {}

// The key joins path, size and modification time with newlines: "/in/a.mp4", 1000 bytes and 5 ms
// give "/in/a.mp4\n1000\n5". Done and Entries split the key back into these parts.
QString TFolderWatch::Key(const QString& file, qint64 size, const QDateTime& modified) {
    // A file replaced under the same name (a new recording) is a new file.
    return file + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') +
           QString::number(modified.toMSecsSinceEpoch());
}

bool TFolderWatch::LoadLedger(QString* error) {
    QFile file(ledgerPath_);
    // A missing ledger is not an error: no file has been handled yet.
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot read %1: %2").arg(ledgerPath_, file.errorString());
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("The watch ledger %1 is damaged").arg(ledgerPath_);
        return false;
    }
    for (const QJsonValue& v : doc.object().value("Files").toArray()) {
        const QJsonObject o = v.toObject();
        // A missing Size becomes -1, which no real file size matches. A duplicate key keeps the
        // last entry's Converted value.
        ledger_.insert(Key(o.value("Source").toString(), o.value("Size").toInteger(-1),
                           QDateTime::fromMSecsSinceEpoch(o.value("Modified").toInteger())),
                       o.value("Converted").toBool());
    }
    return true;
}

bool TFolderWatch::InLedger(const QString& file) const {
    const QFileInfo info(file);
    // Uses the absolute path, the same form Look and Done build their keys from.
    return ledger_.contains(Key(info.absoluteFilePath(), info.size(), info.lastModified()));
}

bool TFolderWatch::Done(const QString& file, bool converted, QString* error) {
    const QFileInfo info(file);
    ledger_.insert(Key(info.absoluteFilePath(), info.size(), info.lastModified()), converted);
    QJsonArray files;
    // Writes out every entry on each call, so the saved file always matches ledger_. A key that
    // does not split into exactly three parts is skipped.
    for (auto it = ledger_.cbegin(); it != ledger_.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('\n'));
        if (parts.size() != 3) continue;
        files.append(QJsonObject{{"Source", parts[0]},
                                 {"Size", parts[1].toLongLong()},
                                 {"Modified", parts[2].toLongLong()},
                                 {"Converted", it.value()}});
    }
    return SaveWholeFile(ledgerPath_, QJsonDocument(QJsonObject{{"Files", files}}).toJson(), error);
}

std::vector<TFolderWatch::TEntry> TFolderWatch::Entries() const {
    std::vector<TEntry> entries;
    for (auto it = ledger_.cbegin(); it != ledger_.cend(); ++it)
        entries.push_back({it.key().section(QLatin1Char('\n'), 0, 0), it.value()});
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Source < b.Source; });
    return entries;
}

bool TFolderWatch::UsableFolders(const QString& folder, const QString& output, QString* error) {
    auto refuse = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return refuse(QStringLiteral("The folder to watch does not exist: %1").arg(folder));
    if (output.isEmpty()) return refuse(QStringLiteral("Choose an output folder."));
    if (QDir(folder) == QDir(output))
        return refuse(QStringLiteral("The output folder must not be the watched folder."));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(output))
        return refuse(QStringLiteral("Cannot create the output folder %1").arg(output));
    return true;
}

bool TFolderWatch::LooksUnfinished(const QString& name) {
    static const QStringList kPartial = {".part", ".partial", ".crdownload", ".download", ".tmp",
                                         ".temp", "~"};
    if (name.startsWith(QLatin1Char('.'))) return true;  // hidden: a copy under way, or not for us
    // Matching ignores case, so "clip.MP4.PART" is held back. The "~" suffix catches backup
    // copies.
    for (const QString& end : kPartial)
        if (name.endsWith(end, Qt::CaseInsensitive)) return true;
    return false;
}

// Linux only. It looks through every process's /proc fd links for one that resolves to the file's
// canonical path. It then reads that descriptor's fdinfo flags and reports writing for any access
// mode other than read-only.
bool TFolderWatch::OpenForWriting(const QString& file) {
    const QString target = QFileInfo(file).canonicalFilePath();
    if (target.isEmpty()) return false;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only numeric entries of /proc are processes. Entries such as "self" are skipped.
        if (pid.isEmpty() || !pid[0].isDigit()) continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) != target) continue;
            QFile info(proc.filePath(pid + QStringLiteral("/fdinfo/") + fd));
            if (!info.open(QIODevice::ReadOnly)) return true;  // cannot tell: wait
            for (const QByteArray& line : info.readAll().split('\n'))
                if (line.startsWith("flags:")) {
                    // The flags are octal: "0100001" masked with O_ACCMODE gives 1, which is
                    // O_WRONLY, so the file counts as being written.
                    const int flags = line.mid(6).trimmed().toInt(nullptr, 8);
                    if ((flags & O_ACCMODE) != O_RDONLY) return true;
                }
        }
    }
    return false;
}

QStringList TFolderWatch::Look() {
    QHash<QString, TSeen> now;
    QList<QFileInfo> ready;
    // Oldest first, so files that have waited longest are returned first.
    for (const QFileInfo& info : QDir(folder_).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed)) {
        if (LooksUnfinished(info.fileName())) continue;
        const QString path = info.absoluteFilePath();
        const TSeen seen{info.size(), info.lastModified()};
        now.insert(path, seen);
        if (InLedger(path)) continue;
        // A file seen for the first time is never returned. It needs a second look with the same
        // size and modification time.
        const auto before = seen_.constFind(path);
        // Complete: unchanged since the last look, not empty, and nobody writes it.
        if (before == seen_.cend() || before->Size != seen.Size || before->Modified != seen.Modified ||
            seen.Size <= 0 || OpenForWriting(path))
            continue;
        ready << info;
    }
    // Replacing the whole map forgets files that have vanished since the last look.
    seen_ = now;
    QStringList files;
    for (const QFileInfo& info : ready) files << info.absoluteFilePath();
    return files;
}
