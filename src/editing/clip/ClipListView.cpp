/*
 * Builds the clip window's segment list as a flat, read-only tree view that selects one whole row
 * at a time, and installs its own header and row painter. Presses and double clicks are reported
 * as RowPressed with the row and the viewport x, which ColumnAtX turns into a column. Pointer
 * moves keep hoverRow_ set to the row whose close cell is under the pointer, and the row painter
 * reads it through HoverRow to pick one of the three close pictures made in the constructor.
 * Delete, Enter and F2 become signals, while Space and plain letters or digits are ignored so the
 * window can use them. Both the wheel and scrolling emit Scrolled.
 */
#include "editing/clip/ClipListView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "editing/clip/ClipRows.h"
#include "widgets/SkinArt.h"

namespace {

// Colours are kept as the system's blue-green-red numbers.
QColor FromBgr(uint32_t bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff); }

const QColor kSelectedRow = FromBgr(226025);
const QColor kSectionLine = FromBgr(12632256);
// Used in place of kSectionLine when IsDarkScheme() is true.
const QColor kSectionLineDark(0x40, 0x47, 0x56);
// The header band and its text, light or dark with the scheme.
constexpr skin::TSchemeColour kBandTop{0xfffbfcfe, 0xff2a303c}, kBandBottom{0xffe6eaf0, 0xff222732};
constexpr skin::TSchemeColour kHeaderText{0xff000000, 0xffe5e7eb};
// The title glyph and text start kTitleInset from the cell's left, time texts keep kTimeInset on
// both sides, and header captions start kHeaderTextLeft from the section's left.
constexpr int kTitleInset = 3;
constexpr int kTimeInset = 5;
constexpr int kHeaderTextLeft = 5;

// The close picture of a row: a cross in a ring, drawn for the screen's density.
QPixmap CloseGlyph(const QColor& colour, qreal ratio) {
    constexpr int kSize = 16;
    // The pixmap has kSize times ratio physical pixels, so at ratio 2 it is 32 by 32; after
    // setDevicePixelRatio it still measures 16 by 16 logical pixels.
    QPixmap glyph(QSize(kSize, kSize) * ratio);
    glyph.setDevicePixelRatio(ratio);
    // The content of a new QPixmap is undefined, so it is cleared to transparent before drawing.
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.4));
    // The ring spans 1.5 to 14.5 and is centred at 8, which keeps the 1.4 pixel pen inside the 16
    // pixel picture.
    p.drawEllipse(QRectF(1.5, 1.5, kSize - 3, kSize - 3));
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Both strokes run between 5.5 and 10.5, so the cross meets at 8, the centre of the ring.
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return glyph;
}

// The header band: light, so that the captions can stay black.
void PaintHeaderBand(QPainter* p, const QRect& rect) {
    // The gradient runs from the top to the bottom of the given rect, so each section and the full
    // viewport band each get the whole fade.
    QLinearGradient band(rect.topLeft(), rect.bottomLeft());
    band.setColorAt(0, kBandTop);
    band.setColorAt(1, kBandBottom);
    p->fillRect(rect, band);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TClipListView::TClipListView(QWidget* parent) : QTreeView(parent) {
    setObjectName("lvCutVideo");
    setAccessibleName("Segments");
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // sizeHint gives every row kRowHeight, so the view can lay out all rows from the height of
    // one.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without mouse tracking, mouseMoveEvent arrives only while a button is held, and the
    // close-cell hover would not follow the pointer.
    setMouseTracking(true);
    // The delegate keeps this view as its parent and pointer, and reads HoverRow and ClosePicture
    // from it while painting.
    setHeader(new TClipHeader(this));
    setItemDelegate(new TClipRowDelegate(this));
    // The array order matches ClosePicture's states: 0 normal, 1 hovered, 2 on the selected row.
    // All three use the pixel ratio the widget has at construction.
    close_[0] = CloseGlyph(skin::Muted, devicePixelRatioF());
    close_[1] = CloseGlyph(QColor(0xdc, 0x26, 0x26), devicePixelRatioF());
    close_[2] = CloseGlyph(Qt::white, devicePixelRatioF());
}

int TClipListView::ColumnAtX(int x) const {
    // Columns are walked in logical order, which holds because the header forbids moving sections.
    // With the first columns 130 wide and no offset, x = 300 falls in 260 to 390, so the result is
    // column 2.
    int left = -horizontalOffset();
    for (int c = 0; c < TClipRows::ColumnCount; ++c) {
        const int w = columnWidth(c);
        if (x >= left && x < left + w) return c;
        left += w;
    }
    // The result is -1 for an x left of the first column or right of the last one.
    return -1;
}

void TClipListView::ClearHover() {
    // When nothing is hovered, there is no repaint.
    if (hoverRow_ == -1) return;
    hoverRow_ = -1;
    viewport()->update();
}

void TClipListView::mousePressEvent(QMouseEvent* event) {
    // The base view handles the press first, so the selection has already changed when RowPressed
    // reaches its listeners.
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    // The row is -1 for a press below the last row. x is in viewport coordinates, ready for
    // ColumnAtX.
    emit RowPressed(at.isValid() ? at.row() : -1, event->position().toPoint().x());
}

void TClipListView::keyPressEvent(QKeyEvent* event) {
    // KeypadModifier is masked out so keypad Enter and Delete count as unmodified. Keys with Ctrl,
    // Shift or Alt go straight to the base view.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Delete:
                emit DeleteKeyPressed();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_F2:
                emit EditKeyPressed();
                return;
            case Qt::Key_Space:
                event->ignore();  // plays or pauses, as everywhere in the window
                return;
            default:
                // Letters are the window's (I and O mark); every title starts alike anyway.
                if (!event->text().isEmpty() && event->text()[0].isLetterOrNumber()) {
                    event->ignore();
                    return;
                }
                // Other unmodified keys, such as the arrows and Page Up or Page Down, fall through
                // to the base view's navigation.
                break;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TClipListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The second press of a double click is a press too: quick clicks on two close pictures
    // delete two rows.
    const QModelIndex at = indexAt(event->position().toPoint());
    emit RowPressed(at.isValid() ? at.row() : -1, event->position().toPoint().x());
    // DoubleClicked follows RowPressed, so listeners have already handled the press when the
    // double click arrives.
    emit DoubleClicked();
}

void TClipListView::mouseMoveEvent(QMouseEvent* event) {
    QTreeView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Hover counts only over the close column; any other cell, or no row at all, gives -1.
    const int hover = index.isValid() && ColumnAtX(at.x()) == TClipRows::ColClose ? index.row() : -1;
    // The viewport is repainted only when the hovered row changes, not on every move.
    if (hover != hoverRow_) {
        hoverRow_ = hover;
        viewport()->update();
    }
}

void TClipListView::leaveEvent(QEvent* event) {
    QTreeView::leaveEvent(event);
    // Without this, a close picture could stay in its hovered colour after the pointer leaves the
    // list.
    ClearHover();
}

void TClipListView::wheelEvent(QWheelEvent* event) {
    // Emitted before the base view scrolls, and even when the list is already at its end. A wheel
    // step that does scroll also reaches scrollContentsBy, which emits again.
    emit Scrolled();
    QTreeView::wheelEvent(event);
}

void TClipListView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    emit Scrolled();
}

// ---------------------------------------------------------------------------------------------

TClipHeader::TClipHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Sections cannot be clicked, moved or resized, so logical order equals visual order
    // (ColumnAtX relies on this) and widths change only through code.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(24);
}

void TClipHeader::paintEvent(QPaintEvent* event) {
    // The band right of the last section wears the same picture.
    QPainter p(viewport());
    PaintHeaderBand(&p, viewport()->rect());
    // The painter is ended before the base paint, which opens its own painter on the same
    // viewport.
    p.end();
    // The base paint calls paintSection for each section over the band just drawn.
    QHeaderView::paintEvent(event);
}

void TClipHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    PaintHeaderBand(painter, rect);
    painter->setPen(IsDarkScheme() ? kSectionLineDark : kSectionLine);
    painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    // The close section gets an extra line kCloseWidth from its left, but only inside the section.
    // For a section at 520 that is 40 wide, the line goes at 545 before the right edge at 559. A
    // section exactly 25 wide skips it, because its right-edge line is already there.
    if (logicalIndex == TClipRows::ColClose) {
        const int x = rect.left() + TClipListView::kCloseWidth;
        if (x < rect.right()) painter->drawLine(x, rect.top(), x, rect.bottom());
    }
    painter->setPen(kHeaderText);
    // Without a model, the caption is empty.
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter->drawText(rect.adjusted(kHeaderTextLeft, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------

QSize TClipRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width comes from the base delegate; the height is always kRowHeight.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), TClipListView::kRowHeight);
}

void TClipRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    // The row is filled inset by one pixel top and bottom, so rows stay apart.
    const QRect fill = cell.adjusted(0, 1, 0, -1);
    painter->fillRect(fill, selected ? kSelectedRow : skin::Base.Colour());
    painter->setPen(selected ? QColor(Qt::white) : skin::Ink);
    const QString text = index.data(Qt::DisplayRole).toString();
    switch (index.column()) {
        case TClipRows::ColTitle: {
            // A small film glyph stands for the segment.
            const QRect glyph(cell.left() + kTitleInset + 2, cell.center().y() - 6, 16, 12);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(selected ? QColor(Qt::white) : skin::Accent);
            painter->setPen(Qt::NoPen);
            painter->drawRoundedRect(glyph, 2, 2);
            // The holes are painted in the row's own fill colour, so they read as cut-outs in the
            // film. The glyph's bottom() is top + 11, so bottom() - 3 puts the lower holes on rows
            // 8 and 9, leaving 2 rows below as above.
            painter->setBrush(selected ? kSelectedRow : skin::Base.Colour());
            for (int i = 0; i < 3; ++i) {
                painter->drawRect(glyph.left() + 2 + i * 5, glyph.top() + 2, 2, 2);
                painter->drawRect(glyph.left() + 2 + i * 5, glyph.bottom() - 3, 2, 2);
            }
            painter->setPen(selected ? QColor(Qt::white) : skin::Ink);
            // The glyph covers x 5 to 20, and the text starts at 27 (3 + 24), leaving 6 pixels
            // between them.
            const QRect textRect = cell.adjusted(kTitleInset + 24, 0, -kTitleInset, 0);
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
            break;
        }
        case TClipRows::ColClose: {
            const bool hover = view_->HoverRow() == index.row();
            // Hover wins over selection, so a hovered close cell on the selected row shows picture
            // 1.
            const QPixmap& picture = view_->ClosePicture(hover ? 1 : selected ? 2 : 0);
            if (!picture.isNull()) {
                // The picture is limited to the cell in logical pixels. Its rect at the origin is
                // then moved so that its centre lands on the cell's centre.
                const QSize size = picture.deviceIndependentSize().toSize().boundedTo(cell.size());
                const QRect target(QPoint(0, 0), size);
                painter->drawPixmap(target.translated(cell.center() - target.center()), picture);
            } else {
                // If the picture is null, a single character is drawn centred in its place.
                painter->drawText(cell, Qt::AlignCenter, QString::fromUtf8("\xc3\x97"));
            }
            break;
        }
        default: {
            const QRect textRect = cell.adjusted(kTimeInset, 0, -kTimeInset, 0);
            // The cast is null for any other model, and then no time cell is emphasised.
            const auto* rows = qobject_cast<const TClipRows*>(index.model());
            if (rows && rows->Row(index.row()).NoteColumn == index.column()) {
                // The time a mark command moved stands out, its note on the row's tooltip.
                QFont bold = option.font;
                bold.setBold(true);
                painter->setFont(bold);
                // On the selected row the pen stays white, so the bold text keeps its contrast
                // against the selection fill.
                if (!selected) painter->setPen(skin::Accent);
            }
            // The alignment comes from the model (left and vertically centred for TClipRows) and
            // is combined with single-line drawing.
            const int align = index.data(Qt::TextAlignmentRole).toInt();
            painter->drawText(textRect, align | Qt::TextSingleLine,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
            break;
        }
    }
    painter->restore();
}
