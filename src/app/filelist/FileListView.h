#pragma once

#include <QTreeView>

#include "app/filelist/FileListDelegate.h"

class QCheckBox;
class QLineEdit;
class TFileListHeader;
class TFileListHint;
class TFileListModel;

// The main window's view of the conversion list ("VSTFile"): a tree view on the shared model and
// its selection model, shown as thumbnails or as small icons, with segments and merge members
// indented under their entries. Its header carries the check-all box; hovering a name shows the
// name in a hint; the rename editor edits an output name in place.
class TFileListView : public QTreeView {
    Q_OBJECT
public:
    explicit TFileListView(TFileListModel& model, QWidget* parent = nullptr);

    TFileListModel& Model() const { return model_; }

    // Thumbnail view (row height 54) or small-icon view (row height 25); an open rename is
    // accepted first, and the list scrolls to the top.
    void SetThumbnailView(bool thumbnails);
    bool IsThumbnailView() const { return delegate_->IsThumbnailView(); }

    // Opens the rename editor on the selected row when exactly one is selected, else on the focused
    // row (F2 and the Rename command). False when that row has no check box and cannot be renamed.
    bool StartRename();
    // The open rename editor, or null.
    QLineEdit* RenameEditor() const;
    // Ends an open rename, storing the name (accept) or dropping it.
    void AcceptRename();
    void CancelRename();

    // The check-all box in the header (checked at start); clicking it checks or unchecks every
    // entry of the list.
    QCheckBox* chkall = nullptr;

    // F2 in the list opens the rename editor when exactly one row is selected; otherwise the key
    // does nothing. Del with a selection asks the owner to remove it (DeleteKeyPressed).

    // The name hint, shown while the mouse rests on a name (hidden otherwise).
    TFileListHint& Hint() const { return *hint_; }
    // Where the parts of a row's name cell lie, in viewport coordinates.
    TRowLayout RowLayout(const QModelIndex& index) const;

signals:
    // Del was pressed in the list while rows were selected.
    void DeleteKeyPressed();

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void HideHint();
    // Column widths for the list's font.
    void FitColumns();
    // Fits the columns into the list's width: the name column takes what the others leave, down
    // to its minimum; then the format column gives way down to its own. Only when both are at
    // their minimum do the columns scroll.
    void FitToWidth();

    TFileListModel& model_;
    TFileListDelegate* delegate_;
    TFileListHeader* header_;
    TFileListHint* hint_;
    QPersistentModelIndex hintIndex_;
    // The widths the columns want (the name column's and the format column's are their widths
    // when the list is wide enough); the short columns keep what the user dragged them to.
    int wanted_[4] = {};
    int fittedWidth_ = -1;  // the viewport width the columns were last fitted to
    bool fitting_ = false;  // the columns are being fitted, not dragged
};
