#pragma once

#include <QImage>
#include <QModelIndex>
#include <QString>
#include <cstdint>
#include <functional>

#include "dialogs/SkinDialog.h"
#include "editing/clip/ClipTimes.h"
#include "playback/player/PlayerTypes.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class TClipListView;
class TClipRows;
class TCustomPlayer;
class TFileListModel;
class TPlayerFrm;
class TZorbinTrackbar;
struct TFileOption;

// The clip window ("Clip"): plays one file of the list and cuts it into segments, which become
// the file's child entries at OK. It borrows the main window's player for as long as it is open
// and writes nothing to the list before OK.
class TClipFrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Clip";
    // A picture of file at pts (µs) fitted into a list thumbnail; a null image when none could be
    // read. Called off the window thread, after OK, for the segments' pictures.
    using TGrabFrame = std::function<QImage(const QString& file, int64_t pts)>;

    // Cuts list.ClipSource(), whose segments the opener has copied into list.ClipList(), playing
    // it with player; run it with exec() and delete it afterwards, then re-attach the player.
    TClipFrm(TFileListModel& list, TCustomPlayer& player, TGrabFrame grabFrame, QWidget* parent = nullptr);
    ~TClipFrm() override;

    // Messages for the user: information with OK, and a question that is true when OK was chosen.
    // Both use the system message box unless replaced.
    std::function<void(const QString& text)> ShowInformation;
    std::function<bool(const QString& text)> AskOk;

    // Controls (contract names).
    TPlayerFrm* Base = nullptr;  // Perview, TrckVideo, lblPos, lblAll, btnPlay, btnPause, btnStop
    QPushButton* btnNextFrame = nullptr;
    QPushButton* btnPlayClip = nullptr;
    QPushButton* btnMarkIn = nullptr;
    QPushButton* btnMarkOut = nullptr;
    QPushButton* btnNewClip = nullptr;
    TClipListView* lvCutVideo = nullptr;
    QWidget* pnlEdit = nullptr;
    QLineEdit* ItemEdit = nullptr;
    QPushButton* btnok = nullptr;
    QPushButton* btncancel = nullptr;

    TClipRows& Rows() const { return *rows_; }
    TZorbinTrackbar* Trackbar() const;
    bool Modified() const { return modified_; }
    int NextPart() const { return nextPart_; }
    // The file could be played or segments were there: something to edit and to write back.
    bool Loaded() const { return loaded_; }
    bool EditingEnd() const { return editColumn_ == EditEnd; }
    bool PlayClipMode() const;

    // The strip's commands, as the buttons run them.
    void NewClip();
    void MarkIn();
    void MarkOut();
    void PlayClip();
    void NextFrame();
    void Confirm();
    void Cancel();
    // A press on the list at row (-1 none) and x (list viewport coordinates).
    void RowPressed(int row, int x);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum TEditColumn { EditStart, EditEnd };

    void BuildControls();
    void WireTrackbar();
    void Open();
    void AttachHandlers();
    void FileOpened(int64_t duration, int& screenWidth, int& screenHeight);
    void HandlePosition(int64_t pts);
    void HandleState(TPlayState state);
    void ReattachPosition();
    TClipTimeline Timeline() const;
    int SelectedRow() const;
    void SelectRow(int row);
    // For a row that copies its picture: finds, off the window thread, the key frame it starts at.
    void FindKeyFrame(int row);
    // The trackbar's second mark at the key frame the row's copy starts at (none when unknown).
    void ShowKeyFrameMark(int row);
    // Moves both markers, the one that does not cross the other first.
    void SetMarkers(const TMarkers& markers);
    void MarkersToRow(int row);
    void MarkerMoved(bool start);
    // The selected row takes the markers' times.
    void SyncRow();
    void OpenEditBox(int row, TEditColumn column, bool focus);
    void HideEditBox();
    void EditBoxFollows();
    // Checks what was typed; a refusal is shown at once or, from a focus change, queued.
    void LeaveEditBox(bool queued);
    void ShowPendingRefusal();
    TFileOption NewRecord(int64_t start, int64_t end) const;
    void Finish(bool accepted);

    TFileListModel& list_;
    TCustomPlayer& player_;
    TGrabFrame grabFrame_;
    TClipRows* rows_ = nullptr;
    QPersistentModelIndex source_;
    int nextPart_ = 0;
    bool opened_ = false;    // the opening ran
    bool playable_ = false;  // the player has the file
    bool loaded_ = false;
    bool fullRowPending_ = false;  // the first row waits for the timeline
    bool modified_ = false;
    bool finished_ = false;
    TEditColumn editColumn_ = EditStart;
    int editRow_ = -1;
    bool editDirty_ = false;  // the user typed in the edit box
    QString pendingRefusal_;
    bool nextFrameMode_ = false;
    bool draggingStart_ = false;
    bool draggingEnd_ = false;
};
