/*
 * Shows formats as a wrapping grid of icon tiles. The QListWidget's items only carry an accessible
 * name and a size, and the formats themselves sit in tiles_, whose index matches the item's row.
 * TFormatTileDelegate paints each tile from those records through the view's accessors. Moving the
 * mouse makes the tile under it hot and selected through Hover, and leaving falls back to the
 * preselected tile. Presses and double-clicks are swallowed, so a left release (or Enter) is what
 * emits TileClicked, and it also says whether the point was on the delete mark.
 */
#include "dialogs/formats/FormatTileView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "dialogs/formats/ChooserGeometry.h"
#include "widgets/SkinArt.h"

namespace {

// Gap between the top of a tile's cell and the top of its icon square.
constexpr int kSquareTop = 6;
// Side length of the square delete mark.
constexpr int kMarkSide = 10;
constexpr skin::TSchemeColour kFrameFill = skin::SelectedFill;

}  // namespace

// Paints one tile from the view's records.
class TFormatTileDelegate : public QStyledItemDelegate {
public:
    // The delegate is a QObject child of the view, so the view deletes it.
    explicit TFormatTileDelegate(TFormatTileView* view) : QStyledItemDelegate(view), view_(view) {}

    // Every tile reports the grid cell size, matching setGridSize and the uniform item sizes set
    // in the constructor.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(chooser::kTileSpacingX, chooser::kTileSpacingY);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        // Skips any model row that has no record in tiles_.
        if (row < 0 || row >= view_->TileCount()) return;
        const TFormatInfo& f = view_->Tile(row);
        const QRect square = view_->IconSquare(row);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(option.rect, skin::Base);
        // A selected tile gets an accent outline around a filled frame. A hot tile that is not
        // selected gets a rail-coloured outline on the base colour. Both frames are the icon
        // square grown by 2 pixels on each side.
        if (selected || row == view_->HotRow()) {
            painter->setPen(QPen((selected ? skin::Accent : skin::Rail).Colour(), 1.5));
            painter->setBrush((selected ? kFrameFill : skin::Base).Colour());
            painter->drawRoundedRect(QRectF(square).adjusted(-2, -2, 2, 2), 6, 6);
        }
        if (!f.IconImage.isNull()) {
            // Keeps a 4-pixel margin inside the square, with the aspect ratio kept. For example, a
            // 200 x 100 image in an 80-pixel square becomes 72 x 36.
            const QSize size = f.IconImage.size().scaled(square.size() - QSize(8, 8), Qt::KeepAspectRatio);
            // Subtracting size/2 - 1 makes up for QRect::center rounding down. For a square at x 0
            // with side 80, the centre is 39, so a 72-wide image starts at 4 and ends at 75,
            // leaving 4 pixels on each side.
            const QRect target(square.center() - QPoint(size.width() / 2 - 1, size.height() / 2 - 1), size);
            painter->drawImage(target, f.IconImage);
        } else {
            painter->setPen(skin::Muted);
            // Without an image, the Format text minus its first character is shown upper-cased;
            // for example, ".mkv" would give "MKV".
            painter->drawText(square, Qt::AlignCenter, f.Format.mid(1).toUpper());
        }
        // The name fills the cell from 4 pixels below the icon square to the cell's bottom, 1
        // pixel in from each side, and is elided to that width.
        const QRect text(option.rect.left() + 1, square.bottom() + 4, option.rect.width() - 2,
                         option.rect.bottom() - square.bottom() - 4);
        painter->setPen(skin::Ink);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                          painter->fontMetrics().elidedText(f.Name, Qt::ElideRight, text.width()));
        if (selected && view_->Deletable()) {
            const QRect mark = view_->DeleteMark(row);
            // Antialiasing is off for the fill so the black square has crisp edges, then back on
            // for the diagonal strokes of the cross.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->fillRect(mark, Qt::black);
            painter->setPen(QPen(Qt::white, 1.5));
            painter->setRenderHint(QPainter::Antialiasing);
            painter->drawLine(QPointF(mark.left() + 2.5, mark.top() + 2.5),
                              QPointF(mark.right() - 1.5, mark.bottom() - 1.5));
            painter->drawLine(QPointF(mark.right() - 1.5, mark.top() + 2.5),
                              QPointF(mark.left() + 2.5, mark.bottom() - 1.5));
        }
        painter->restore();
    }

private:
    TFormatTileView* view_;
};

// Static icon mode with wrapping and Adjust re-flows the tiles into rows whenever the width
// changes. Only vertical, per-pixel scrolling is left. Mouse tracking is needed so mouseMoveEvent
// arrives without a button held, which is what drives hovering.
TFormatTileView::TFormatTileView(QWidget* parent) : QListWidget(parent) {
    setObjectName("lvFormat");
    setAccessibleName("Formats");
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setGridSize(QSize(chooser::kTileSpacingX, chooser::kTileSpacingY));
    setIconSize(QSize(chooser::kTileSide, chooser::kTileSide));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setItemDelegate(new TFormatTileDelegate(this));
    QPalette p = palette();
    p.setColor(QPalette::Base, skin::Base);
    setPalette(p);
}

void TFormatTileView::SetTiles(std::vector<TFormatInfo> tiles, bool deletable) {
    // clear() drops the old items before tiles_ is replaced. Preselection and hot row are reset
    // because their rows belong to the old tiles.
    clear();
    tiles_ = std::move(tiles);
    deletable_ = deletable;
    preselected_ = -1;
    hot_ = -1;
    overDeleteMark_ = false;
    // One empty item per record, added in order, keeps row i tied to tiles_[i].
    for (const TFormatInfo& f : tiles_) {
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::AccessibleTextRole, f.Name);
        item->setSizeHint(QSize(chooser::kTileSpacingX, chooser::kTileSpacingY));
    }
}

int TFormatTileView::RowOfID(int id) const {
    // Linear search that returns the first match when IDs repeat.
    for (int i = 0; i < TileCount(); ++i)
        if (tiles_[i].ID == id) return i;
    return -1;
}

void TFormatTileView::SetPreselected(int row) {
    // An out-of-range row means no preselection and clears the selection. In single selection
    // mode, setCurrentRow also selects the row.
    preselected_ = row >= 0 && row < TileCount() ? row : -1;
    if (preselected_ < 0) {
        clearSelection();
        return;
    }
    setCurrentRow(preselected_);
    scrollToItem(item(preselected_));
}

int TFormatTileView::SelectedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // In single selection mode, at most one item can be selected.
    return selected.isEmpty() ? -1 : row(selected.first());
}

QRect TFormatTileView::IconSquare(int row) const {
    const QRect tile = visualRect(model()->index(row, 0));
    // Centred across the cell's visual rect and kSquareTop below its top. Because visualRect is in
    // viewport coordinates, the result moves as the view scrolls.
    return QRect(tile.left() + (tile.width() - chooser::kTileSide) / 2, tile.top() + kSquareTop,
                 chooser::kTileSide, chooser::kTileSide);
}

QRect TFormatTileView::DeleteMark(int row) const {
    const QRect square = IconSquare(row);
    // Lines up with the square's right edge and sits 3 pixels above its top.
    return QRect(square.left() + chooser::kTileSide - kMarkSide, square.top() - 3, kMarkSide, kMarkSide);
}

void TFormatTileView::Hover(int row) {
    // Returning on an unchanged row keeps TileHovered from firing on every mouse move within one
    // tile.
    if (row == hot_) return;
    hot_ = row;
    // Leaving all tiles (-1) restores the preselected tile, or clears the selection when there is
    // none.
    if (row >= 0)
        setCurrentRow(row);
    else if (preselected_ >= 0)
        setCurrentRow(preselected_);
    else
        clearSelection();
    viewport()->update();
    emit TileHovered(row);
}

void TFormatTileView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const int row = index.isValid() ? index.row() : -1;
    Hover(row);
    // Worked out after Hover, against the row just hovered; it is false off the tiles and for
    // tiles that cannot be deleted.
    overDeleteMark_ = row >= 0 && deletable_ && DeleteMark(row).contains(pos);
}

// The press is accepted without the base handling, so pressing does not change the selection; only
// the release acts.
void TFormatTileView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TFormatTileView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return;
    const int row = index.row();
    // The clicked row is made current before the signal, so the receiver finds it as SelectedRow.
    if (row != SelectedRow()) setCurrentRow(row);
    emit TileClicked(row, deletable_ && DeleteMark(row).contains(pos));
}

// The base double-click handling is skipped.
void TFormatTileView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

bool TFormatTileView::viewportEvent(QEvent* event) {
    // When the mouse leaves the viewport, hover ends and the selection goes back to the
    // preselected tile.
    if (event->type() == QEvent::Leave) {
        overDeleteMark_ = false;
        Hover(-1);
    }
    return QListWidget::viewportEvent(event);
}

void TFormatTileView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            // From the first tile the keys go back to the groups.
            if (SelectedRow() <= 0 || visualRect(currentIndex()).left() <= 0) {
                // Fires when nothing is selected, on the first tile, or when the current tile
                // starts at the viewport's left edge, which means it is in the first column.
                emit LeaveToGroups();
                event->accept();
                return;
            }
            QListWidget::keyPressEvent(event);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter always reports the click as off the delete mark.
            if (SelectedRow() >= 0) emit TileClicked(SelectedRow(), false);
            event->accept();
            return;
        default:
            QListWidget::keyPressEvent(event);
    }
}
