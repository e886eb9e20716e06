#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>

#include "dialogs/SkinDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TFileListModel;
class TProbePool;
class TSearchFileThread;

// "Loading Progress": adds paths to the list while the user watches, modally. In folder mode the
// folders are searched for video files first. Files are probed on worker threads and their entries
// added here, in the order given; the window closes by itself when the work has ended. Cancel (and
// the title-bar close) only asks the work to stop: the window closes once the workers are done.
class TAddFileFrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Loading Progress";
    static constexpr int FormWidth = 361;
    static constexpr int FormHeight = 173;
    static constexpr int CornerRadius = 10;
    static constexpr int AnimationMs = 500;

    TAddFileFrm(TFileListModel& list, QStringList paths, bool folderMode, QWidget* parent = nullptr);
    ~TAddFileFrm() override;

    // The picture of audio entries (a drawn note when null).
    void SetMusicPicture(const QImage& picture) { musicPicture_ = picture; }
    // Folder mode: take audio files as well as video files (set before showing).
    void SetIncludeAudio(bool include) { includeAudio_ = include; }
    // Folder mode: the audio files the search left out.
    int SkippedAudio() const { return skippedAudio_; }

    // Names (without folder) of the files refused, in the order they were tried.
    const QStringList& RejectedNames() const { return rejected_; }
    // Paths handed to the add work.
    int AddCount() const { return addCount_; }
    // Entries added.
    int AddedCount() const { return added_; }
    bool Cancelled() const { return cancelled_; }

    // Stops the work (the window closes when it has stopped).
    void Cancel();
    void reject() override { Cancel(); }

    // The label's animation while the folders are searched.
    static QString NextSearchText(const QString& text);

    QLabel* lblAdding = nullptr;
    QLabel* lblFileName = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btncancel = nullptr;
    QTimer* tmrSearch = nullptr;

signals:
    // The folder search has started (folder mode).
    void searchStarted();
    // The path at index of the add work was tried; accepted says whether it became an entry.
    void entryHandled(int index, bool accepted);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartSearch();
    void SearchDone();
    void StartAdding(const QStringList& paths);
    void TakeResults();
    void WorkFinished();
    void Finish();
    void ShowFileName(const QString& path);

    TFileListModel& list_;
    const QStringList paths_;
    const bool folderMode_;
    bool includeAudio_ = false;
    int skippedAudio_ = 0;
    QImage musicPicture_;
    bool started_ = false;
    std::atomic<bool> cancelled_{false};  // read by the search thread
    std::unique_ptr<TSearchFileThread> search_;
    std::unique_ptr<TProbePool> pool_;
    bool poolFinished_ = false;
    bool takePending_ = false;
    bool finished_ = false;
    QStringList rejected_;
    int addCount_ = 0;
    int added_ = 0;
};
