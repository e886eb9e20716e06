#include "intake/SearchFileThread.h"

#include <QDir>
#include <QFileInfo>

#include "intake/AddFilter.h"

namespace {

void SearchFolder(const QString& folder, const std::atomic<bool>& cancelled, QStringList& found) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (cancelled) return;
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        if (entry.isDir()) {
            if (!entry.isSymLink()) SearchFolder(entry.filePath(), cancelled, found);
        } else if (HasVideoExtension(entry.fileName())) {
            found << entry.filePath();
        }
    }
}

}  // namespace

TSearchFileThread::TSearchFileThread(QStringList paths, const std::atomic<bool>& cancelled, QObject* parent)
    : QThread(parent), paths_(std::move(paths)), cancelled_(cancelled) {}

QStringList TSearchFileThread::Search(const QStringList& paths, const std::atomic<bool>& cancelled) {
    QStringList found;
    for (const QString& path : paths) {
        if (cancelled) break;
        if (QFileInfo(path).isDir())
            SearchFolder(path, cancelled, found);
        else
            found << path;
    }
    return found;
}

void TSearchFileThread::run() { found_ = Search(paths_, cancelled_); }
