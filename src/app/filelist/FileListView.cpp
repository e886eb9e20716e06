#include "app/filelist/FileListView.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <iterator>

#include "app/filelist/FileListHeader.h"
#include "app/filelist/FileListHint.h"
#include "jobs/filelist/FileListModel.h"

namespace {

// Children sit this far right of their entry.
constexpr int kChildIndent = 20;
// The name column keeps at least this much when the short columns grow or the list narrows:
// the check box, the thumbnail and the start of a name.
constexpr int kMinNameWidth = 200;
// The format column gives way to this before the columns scroll.
constexpr int kMinFormatWidth = 100;

}  // namespace

TFileListView::TFileListView(TFileListModel& model, QWidget* parent)
    : QTreeView(parent),
      model_(model),
      delegate_(new TFileListDelegate(this)),
      header_(new TFileListHeader(TFileListDelegate::kCheckLeft, this)),
      hint_(new TFileListHint(this)) {
    setObjectName(QStringLiteral("VSTFile"));
    setAccessibleName(QStringLiteral("File list"));
    setHeader(header_);
    chkall = header_->chkall;
    setItemDelegate(delegate_);
    setModel(&model_);
    setSelectionModel(model_.SelectionModel());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Top-level rows need no branch column: only segments and members are indented.
    setRootIsDecorated(false);
    setIndentation(kChildIndent);
    // A double-click plays the row; it must not fold the segments away as well.
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
    // FitToWidth makes the columns reach the list's right edge (a selected row is highlighted
    // across); the header's own stretching would keep the last column at the width of a wider
    // list, since the viewport learns its new width before the header does.
    header_->setStretchLastSection(false);
    FitColumns();

    connect(chkall, &QCheckBox::clicked, this, [this](bool checked) { model_.SetAllChecks(checked); });
    // A column resized under the editor takes the edit as it stands. Fitting the columns to the
    // list's width (a scroll bar coming or going) is no reason to end an edit.
    connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (fitting_) return;
        AcceptRename();
        // Another column dragged keeps its width; the name column gives or takes the room.
        if (logical != TFileListModel::ColName && logical >= 0 && logical < TFileListModel::ColumnCount) {
            wanted_[logical] = size;
            fittedWidth_ = -1;
            FitToWidth();
        }
    });
    connect(delegate_, &TFileListDelegate::FocusMoveRequested, this, [this](int step) {
        const QModelIndex next = moveCursor(step < 0 ? MoveUp : MoveDown, Qt::NoModifier);
        if (next.isValid()) setCurrentIndex(next);
    });
    // Segments and merge members are shown under their entry, new ones as they come.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (parent.isValid()) expand(parent);
    });
    connect(&model_, &QAbstractItemModel::modelReset, this, &QTreeView::expandAll);
    expandAll();
    connect(&model_, &TFileListModel::ScrollToRequested, this,
            [this](const QModelIndex& index) { scrollTo(index); });
    SetThumbnailView(true);
}

void TFileListView::SetThumbnailView(bool thumbnails) {
    AcceptRename();
    delegate_->SetThumbnailView(thumbnails);
    const int side = thumbnails ? TFileListModel::kThumbnailRowHeight : TFileListModel::kSmallIconRowHeight;
    setIconSize(QSize(side, side));
    doItemsLayout();
    scrollToTop();
    viewport()->update();
}

void TFileListView::FitColumns() {
    // The initial widths were made for a narrower font than a Linux desktop's: the short columns
    // grow until a time, a size and their captions fit, and the name column gives that room back.
    if (header_->count() != TFileListModel::ColumnCount) return;
    const QFontMetrics cells(font());
    const QFontMetrics captions(header_->font());
    auto needs = [&](int column, const QString& sample) {
        const QString caption = model_.headerData(column, Qt::Horizontal).toString();
        return std::max({TFileListModel::kColumnWidths[column],
                         captions.horizontalAdvance(caption) + 2 * TFileListHeader::kTextMargin + 1,
                         cells.horizontalAdvance(sample) + 2 * TFileListDelegate::kTextMargin + 1});
    };
    int widths[TFileListModel::ColumnCount];
    std::copy(std::begin(TFileListModel::kColumnWidths), std::end(TFileListModel::kColumnWidths), widths);
    widths[TFileListModel::ColDuration] = needs(TFileListModel::ColDuration, QStringLiteral("00:00:00"));
    widths[TFileListModel::ColOutputSize] = needs(TFileListModel::ColOutputSize, QStringLiteral("999.9 M"));
    const int grown = widths[TFileListModel::ColDuration] + widths[TFileListModel::ColOutputSize] -
                      TFileListModel::kColumnWidths[TFileListModel::ColDuration] -
                      TFileListModel::kColumnWidths[TFileListModel::ColOutputSize];
    widths[TFileListModel::ColName] = std::max(kMinNameWidth, widths[TFileListModel::ColName] - grown);
    std::copy(std::begin(widths), std::end(widths), std::begin(wanted_));
    fittedWidth_ = -1;
    FitToWidth();
}

void TFileListView::FitToWidth() {
    if (header_->count() != TFileListModel::ColumnCount) return;
    const int available = viewport()->width();
    if (available == fittedWidth_) return;
    fittedWidth_ = available;
    using M = TFileListModel;
    static_assert(std::size(decltype(wanted_){}) == M::ColumnCount);
    int widths[M::ColumnCount];
    std::copy(std::begin(wanted_), std::end(wanted_), std::begin(widths));
    const int shortColumns = widths[M::ColDuration] + widths[M::ColOutputSize];
    widths[M::ColName] = std::max(kMinNameWidth, available - shortColumns - widths[M::ColFormat]);
    const int format = available - shortColumns - widths[M::ColName];
    widths[M::ColFormat] =
        std::clamp(format, std::min(kMinFormatWidth, widths[M::ColFormat]), widths[M::ColFormat]);
    fitting_ = true;
    for (int c = 0; c < M::ColumnCount; ++c) header_->resizeSection(c, widths[c]);
    fitting_ = false;
}

void TFileListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitColumns();
}

bool TFileListView::StartRename() {
    QModelIndex row = currentIndex();
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.size() == 1) row = selected.first();
    if (!row.isValid() || !model_.HasCheckBox(row)) return false;
    const QModelIndex name = row.siblingAtColumn(TFileListModel::ColName);
    scrollTo(name);
    // This form opens the editor whatever the edit triggers (the list has none of its own).
    QTreeView::edit(name);
    return RenameEditor() != nullptr;
}

QLineEdit* TFileListView::RenameEditor() const { return delegate_->Editor(); }

void TFileListView::AcceptRename() { delegate_->FinishEdit(true); }

void TFileListView::CancelRename() { delegate_->FinishEdit(false); }

TRowLayout TFileListView::RowLayout(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex name = index.siblingAtColumn(TFileListModel::ColName);
    option.rect = visualRect(name);
    return delegate_->Layout(option, name);
}

bool TFileListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool editing = QTreeView::edit(index, trigger, event);
    if (editing && RenameEditor()) HideHint();
    return editing;
}

void TFileListView::HideHint() {
    hint_->hide();
    hintIndex_ = QPersistentModelIndex();
}

bool TFileListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
            // Also when a vertical scroll bar comes or goes.
            FitToWidth();
            break;
        case QEvent::ToolTip: {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = indexAt(help->pos());
            const QString text = index.column() == TFileListModel::ColName && !RenameEditor()
                                     ? index.data(Qt::ToolTipRole).toString()
                                     : QString();
            if (text.isEmpty()) {
                HideHint();
            } else {
                hintIndex_ = index;
                hint_->ShowText(text, help->globalPos());
            }
            return true;
        }
        case QEvent::MouseMove:
            if (hint_->isVisible() &&
                indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()) != hintIndex_)
                HideHint();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            HideHint();
            break;
        default:
            break;
    }
    return QTreeView::viewportEvent(event);
}

void TFileListView::keyPressEvent(QKeyEvent* event) {
    HideHint();
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        if (model_.SelectedCount() == 1) StartRename();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (model_.SelectedCount() > 0) emit DeleteKeyPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TFileListView::scrollContentsBy(int dx, int dy) {
    HideHint();
    QTreeView::scrollContentsBy(dx, dy);
}

void TFileListView::hideEvent(QHideEvent* event) {
    HideHint();
    QTreeView::hideEvent(event);
}
