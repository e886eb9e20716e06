#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class TFileListModel;

// Keeps the file list across restarts and crashes: every change of the list is saved, a few at a
// time, to one file in the settings folder, written atomically so a crash leaves the previous
// save whole. Restore brings the saved entries back at start; entries whose source file has gone
// are not restored but named, for the rejected-files report. A damaged save is set aside (".bad")
// and the list starts empty.
//
// Window thread only, like the list. Restore before the list changes, or the first save replaces
// what was saved.
class TSavedFileList : public QObject {
    Q_OBJECT
public:
    static constexpr const char* FileName = "FileList.json";
    static constexpr int SaveDelayMs = 300;  // changes closer together than this share one save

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

signals:
    // A save has been written.
    void saved();

private:
    void Changed();

    TFileListModel& list_;
    const QString path_;
    QTimer* timer_ = nullptr;
    bool restoring_ = false;
    QString lastError_;
};
