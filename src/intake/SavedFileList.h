#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <thread>
#include <vector>

#include "base/SaveFailureNotice.h"
#include "profiles/FileOption.h"

class QTimer;
class TFileListModel;
class TThumbnailTexts;

// Keeps the file list across restarts and crashes: every change of the list is saved, a few at a
// time, to one file in the settings folder, written atomically so a crash leaves the previous
// save whole. The list is copied on the window thread and written on a thread of its own, so a
// long list does not hold up the window. Restore brings the saved entries back at start; entries whose source
// file has gone are not restored but named, for the rejected-files report. A damaged save is set aside
// (".bad", then ".bad2"... so earlier ones stay) and the list starts empty. A save that fails keeps
// the last saved list; the first failure is logged and signalled, later ones only once a save has
// worked again.
//
// Window thread only, like the list, which must outlive it. Restore before the list changes, or
// the first save replaces what was saved.
class TSavedFileList : public QObject {
    Q_OBJECT
public:
    static constexpr const char* FileName = "FileList.json";
    // Changes closer together than this share one save; the delay grows with the time a save takes.
    static constexpr int SaveDelayMs = 300;

    TSavedFileList(TFileListModel& list, const QString& settingsFolder, QObject* parent = nullptr);
    // Saves a change that is still waiting.
    ~TSavedFileList() override;

    // Appends the saved entries to the list; returns the names (without folder) of saved files
    // that no longer exist, in list order.
    QStringList Restore();
    // Saves now when a change is waiting.
    void Flush();
    // Writes the whole list now; false (LastError says why) when the file cannot be written.
    bool Save();

    QString Path() const { return path_; }
    QString LastError() const { return lastError_; }
    // After Restore: a text for the user when the saved list was damaged and set aside, else empty.
    QString Damaged() const { return damaged_; }

signals:
    // A save has been written.
    void saved();
    // Saving failed (the last saved list stays): once, until a save works again. text is for the user.
    void saveFailed(const QString& text);

private:
    // The list as it stands, copied on the window thread for the writer.
    struct TSnapshotNode {
        bool Checked = false;
        bool Merge = false;
        TFileOption Option;
        std::vector<TSnapshotNode> Children;
    };
    using TSnapshot = std::vector<TSnapshotNode>;

    void Changed();
    TSnapshot Snapshot() const;
    // Writes the file; the error text, empty on success.
    static QString Write(const TSnapshot& snapshot, const QString& path, TThumbnailTexts& thumbnails);
    void Written(const QString& error);
    void SaveInBackground();
    void WaitForWriter();

    TFileListModel& list_;
    const QString path_;
    QTimer* timer_ = nullptr;
    std::unique_ptr<TThumbnailTexts> thumbnails_;
    bool restoring_ = false;
    bool pending_ = false;  // a change came while the writer was busy
    // Writes one save at a time; it uses thumbnails_ while it runs, the window thread only after
    // joining it.
    std::thread writer_;
    int saveSerial_ = 0;
    int runningSave_ = 0;  // serial of the background save whose report is awaited, 0 for none
    QString lastError_;
    QString damaged_;
    TSaveFailureNotice saveFailures_;
};
