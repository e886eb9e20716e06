#include "app/filelist/FileListView.h"

#include <QHeaderView>

#include "jobs/filelist/FileListModel.h"

TFileListView::TFileListView(TFileListModel& model, QWidget* parent) : QTreeView(parent), model_(model) {
    setObjectName(QStringLiteral("VSTFile"));
    setAccessibleName(QStringLiteral("File list"));
    setModel(&model_);
    setSelectionModel(model_.SelectionModel());
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < TFileListModel::ColumnCount; ++c) header()->resizeSection(c, TFileListModel::kColumnWidths[c]);
    SetThumbnailView(true);
}

void TFileListView::SetThumbnailView(bool thumbnails) {
    thumbnails_ = thumbnails;
    const int side = thumbnails ? TFileListModel::kThumbnailRowHeight : TFileListModel::kSmallIconRowHeight;
    setIconSize(QSize(side, side));
    doItemsLayout();
}

void TFileListView::StartRename() {
    const QModelIndex focused = currentIndex();
    if (focused.isValid()) edit(focused.siblingAtColumn(TFileListModel::ColName));
}
