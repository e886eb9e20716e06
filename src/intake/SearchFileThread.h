#pragma once

#include <QStringList>
#include <QThread>
#include <atomic>

// Collects the video files (and, when asked, the audio files) below folders for the add-folder
// command, on its own thread, counting the audio files it left out. A path that is no folder is
// taken as it is. Hidden entries (names starting with ".") are skipped and
// a symbolic link to a folder is never followed, so a link loop cannot trap the search.
class TSearchFileThread : public QThread {
    Q_OBJECT
public:
    // cancelled is the window's flag; it must outlive the thread.
    TSearchFileThread(QStringList paths, const std::atomic<bool>& cancelled, bool includeAudio = false,
                      QObject* parent = nullptr);

    // Read only after the thread has finished.
    const QStringList& Found() const { return found_; }
    // Audio files below the folders that were not taken.
    int SkippedAudio() const { return skippedAudio_; }

    // The same search on the calling thread; skippedAudio (may be null) counts the audio files
    // left out.
    static QStringList Search(const QStringList& paths, const std::atomic<bool>& cancelled,
                              bool includeAudio = false, int* skippedAudio = nullptr);

protected:
    void run() override;

private:
    const QStringList paths_;
    const std::atomic<bool>& cancelled_;
    const bool includeAudio_;
    int skippedAudio_ = 0;  // written by the thread, read by others after it has finished
    QStringList found_;     // written by the thread, read by others after it has finished
};
