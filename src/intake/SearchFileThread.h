#pragma once

#include <QStringList>
#include <QThread>
#include <atomic>

// Collects the video files below folders for the add-folder command, on its own thread. A path
// that is no folder is taken as it is. Hidden entries (names starting with ".") are skipped and
// a symbolic link to a folder is never followed, so a link loop cannot trap the search.
class TSearchFileThread : public QThread {
    Q_OBJECT
public:
    // cancelled is the window's flag; it must outlive the thread.
    TSearchFileThread(QStringList paths, const std::atomic<bool>& cancelled, QObject* parent = nullptr);

    // Read only after the thread has finished.
    const QStringList& Found() const { return found_; }

    // The same search on the calling thread.
    static QStringList Search(const QStringList& paths, const std::atomic<bool>& cancelled);

protected:
    void run() override;

private:
    const QStringList paths_;
    const std::atomic<bool>& cancelled_;
    QStringList found_;  // written by the thread, read by others after it has finished
};
