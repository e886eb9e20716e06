// The main window's command and player states, recomputed on every selection change, and the
// file-name label that follows the focused row.
#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/MainFrm.h"
#include "app/filelist/FileListView.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

// Which editing commands each command state enables.
struct TCommandRow {
    // Each flag drives an action and button pair in SetCommandState. Advanced has only a button
    // and Rename only an action.
    bool Edit, Clip, Merge, Duplicate, Advanced, Rename;
};
// Row 0 is never read: SetCommandState clamps the state to 1..5, so 0 uses row 1 and 7 uses row 5.
constexpr TCommandRow kCommandStates[6] = {
    {false, false, false, false, false, false},  // unused
    {true, true, true, true, true, true},        // 1: one file entry
    {false, false, true, true, true, false},     // 2: several top-level rows
    {false, false, false, false, false, false},  // 3: nothing usable
    {false, false, true, true, true, true},      // 4: one merge group
    {false, true, false, false, true, true},     // 5: one segment
};

}  // namespace

void TMainFrm::SetCommandState(int state) {
    // The unclamped value is stored.
    commandState_ = state;
    const TCommandRow& row = kCommandStates[std::clamp(state, 1, 5)];
    actEdit->setEnabled(row.Edit);
    btnEdit->setEnabled(row.Edit);
    actClip->setEnabled(row.Clip);
    btnClip->setEnabled(row.Clip);
    actMerge->setEnabled(row.Merge);
    btnMerge->setEnabled(row.Merge);
    actDuplicate->setEnabled(row.Duplicate);
    btnDuplicaption->setEnabled(row.Duplicate);
    btnAdvanced->setEnabled(row.Advanced);
    actRename->setEnabled(row.Rename);
}

// State 2 means a preview is loaded and enables every control. State 1 enables only Play, and 0
// enables none; both show Play instead of Pause and reset the time labels. Every state hides the
// still, so callers call ShowStill afterwards.
void TMainFrm::SetPlayerState(int state) {
    playerState_ = state;
    TZorbinTrackbar* bar = playerFrm_.TrckVideo;
    if (state == 2) {
        playerFrm_.btnPlay->setEnabled(true);
        playerFrm_.btnPause->setEnabled(true);
        playerFrm_.btnStop->setEnabled(true);
        btnSnapshot->setEnabled(true);
        btnNextFrame->setEnabled(true);
        bar->setEnabled(true);
        bar->SetShowTick(true);
        HideStill();
        return;
    }
    btnNextFrame->setEnabled(false);
    HideStill();
    playerFrm_.btnPlay->setEnabled(state == 1);
    playerFrm_.btnPlay->show();
    playerFrm_.btnPause->hide();
    playerFrm_.btnStop->setEnabled(false);
    btnSnapshot->setEnabled(false);
    bar->setEnabled(false);
    bar->SetShowTick(false);
    playerFrm_.lblPos->setText("00:00:00");
    playerFrm_.lblAll->setText("/00:00:00");
}

void TMainFrm::SetRemoveEnabled(bool enabled) {
    actRemove->setEnabled(enabled);
    btnRemove->setEnabled(enabled);
}

void TMainFrm::SetConvertEnabled(bool enabled) {
    actConvert->setEnabled(enabled);
    btnConverter->setEnabled(enabled);
}

// A merge group shows its output file's name. The loop adds one character at a time while prefix
// plus "..." fits. Example: room 100 with "..." 12 wide keeps the longest prefix up to 88 wide.
// The tooltip always holds the full path.
void TMainFrm::ShowFileName(const QModelIndex& node) {
    const TFileOption& entry = list_.Entry(node);
    fileLabelPath_ =
        list_.NodeKind(node) == TFileListModel::TNodeKind::MergeGroup ? entry.OutputFileName : entry.FileName;
    const QString name = QFileInfo(fileLabelPath_).fileName();
    // The longest prefix that fits with "..."; nothing when not even the ellipsis fits.
    const QFontMetrics metrics(lblFileName->font());
    const int room = lblFileName->width();
    QString shown = name;
    if (metrics.horizontalAdvance(name) > room) {
        const QString dots = "...";
        shown.clear();
        if (metrics.horizontalAdvance(dots) <= room) {
            int fit = 0;
            while (fit < name.size() && metrics.horizontalAdvance(name.left(fit + 1) + dots) <= room) ++fit;
            shown = name.left(fit) + dots;
        }
    }
    lblFileName->setText(shown);
    lblFileName->setToolTip(fileLabelPath_);
}

// Prefers the selected row that matches the focused one, else the first selected row; with nothing
// selected it is invalid.
QModelIndex TMainFrm::SelectedEntry() const {
    const QModelIndexList rows = list_.SelectionModel()->selectedRows();
    if (rows.isEmpty()) return QModelIndex();
    const QModelIndex focused = list_.Focused();
    for (const QModelIndex& row : rows)
        if (focused.isValid() && row.row() == focused.row() && row.parent() == focused.parent()) return row;
    return rows.first();
}

void TMainFrm::SelectionChanged() {
    // Another entry's settings make another clip: this one goes.
    if (clipState_ != TClipState::None && (list_.SelectedCount() != 1 || SelectedEntry() != clipEntry_))
        EndPreviewClip();
    const QModelIndex node = list_.Focused();
    if (node.isValid()) {
        ShowFileName(node);
        if (list_.HasCheckBox(node) && list_.LoadCurrentFromEntry(node)) ShowCurrentFormat();
    }
    // Reset here and enabled again below only for a single selection; Remove is on unless nothing
    // is selected.
    actFileInfo->setEnabled(false);
    actFileProperties->setEnabled(false);
    actTracks->setEnabled(false);
    SetRemoveEnabled(true);

    const int selected = list_.SelectedCount();
    if (selected == 0) {
        SetRemoveEnabled(false);
        // A loaded preview keeps state 2 even with nothing selected.
        SetPlayerState(previewLoaded_ ? 2 : 0);
        SetCommandState(3);
        canPlay_ = false;
    } else if (selected == 1) {
        actFileInfo->setEnabled(true);
        actFileProperties->setEnabled(true);
        // A merge group has no tracks of its own.
        actTracks->setEnabled(list_.NodeKind(SelectedEntry()) != TFileListModel::TNodeKind::MergeGroup);
        const QModelIndex row = SelectedEntry();
        switch (list_.NodeKind(row)) {
            case TFileListModel::TNodeKind::MergeGroup:
                SetCommandState(4);
                canPlay_ = false;
                break;
            // A member can be previewed even though its editing commands are all off.
            case TFileListModel::TNodeKind::MergeMember:
                SetCommandState(3);
                canPlay_ = true;
                break;
            case TFileListModel::TNodeKind::Segment:
                SetCommandState(5);
                canPlay_ = true;
                break;
            case TFileListModel::TNodeKind::File:
                SetCommandState(1);
                canPlay_ = true;
                break;
        }
        // With a preview loaded, the player state is left as it is and tmrStop is started;
        // StopPreview stops this timer.
        if (previewLoaded_) {
            tmrStop->start();
        } else {
            SetPlayerState(canPlay_ ? 1 : 0);
            ShowStill();
        }
    } else {
        bool child = false;
        // Any selected row with a parent is a child, which turns every editing command off.
        for (const QModelIndex& row : list_.SelectionModel()->selectedRows()) child |= row.parent().isValid();
        SetCommandState(child ? 3 : 2);
        canPlay_ = false;
        if (previewLoaded_)
            tmrStop->start();
        else
            SetPlayerState(0);
    }
    // Runs after canPlay_ and the clip state are settled for the new selection.
    ShowClipButton();
}
