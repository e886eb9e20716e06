/*
 * Walks the given folders depth first in unsorted directory order, collecting video files and,
 * when asked, audio files, while counting the audio files left out; run and the static Search
 * share this walk through one TSearch.
 */
#include "intake/SearchFileThread.h"

#include <QDir>
#include <QFileInfo>

#include "intake/AddFilter.h"

namespace {

struct TSearch {
    const std::atomic<bool>& Cancelled;
    bool IncludeAudio;
    QStringList Found;
    int SkippedAudio = 0;
};

void SearchFolder(const QString& folder, TSearch& search) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // Checked before each entry, so a cancel stops the walk within one entry and keeps what
        // was found.
        if (search.Cancelled) return;
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        if (entry.isDir()) {
            // isDir is true for a link to a folder too, so the symlink test is what stops the walk
            // there.
            if (!entry.isSymLink()) SearchFolder(entry.filePath(), search);
        } else if (HasVideoExtension(entry.fileName())) {
            search.Found << entry.filePath();
        } else if (HasAudioExtension(entry.fileName())) {
            if (search.IncludeAudio)
                search.Found << entry.filePath();
            else
                ++search.SkippedAudio;
        }
    }
}

}  // namespace

TSearchFileThread::TSearchFileThread(QStringList paths, const std::atomic<bool>& cancelled, bool includeAudio,
                                     QObject* parent)
    : QThread(parent), paths_(std::move(paths)), cancelled_(cancelled), includeAudio_(includeAudio) {}

QStringList TSearchFileThread::Search(const QStringList& paths, const std::atomic<bool>& cancelled,
                                      bool includeAudio, int* skippedAudio) {
    TSearch search{cancelled, includeAudio, {}};
    for (const QString& path : paths) {
        if (cancelled) break;
        // A path that is not a folder is taken as it is, without an extension check.
        if (QFileInfo(path).isDir())
            SearchFolder(path, search);
        else
            search.Found << path;
    }
    if (skippedAudio) *skippedAudio = search.SkippedAudio;
    return search.Found;
}

void TSearchFileThread::run() { found_ = Search(paths_, cancelled_, includeAudio_, &skippedAudio_); }
