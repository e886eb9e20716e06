#pragma once

#include <QTreeView>

class TFileListModel;

// The main window's view of the conversion list ("VSTFile"): a tree view on the shared model and
// its selection model, shown as thumbnails or as small icons.
class TFileListView : public QTreeView {
    Q_OBJECT
public:
    explicit TFileListView(TFileListModel& model, QWidget* parent = nullptr);

    TFileListModel& Model() const { return model_; }

    // Thumbnail view (row height 54) or small-icon view (row height 25).
    void SetThumbnailView(bool thumbnails);
    bool IsThumbnailView() const { return thumbnails_; }

    // Opens the rename editor on the focused entry's name (F2 and the Rename command).
    void StartRename();

private:
    TFileListModel& model_;
    bool thumbnails_ = true;
};
