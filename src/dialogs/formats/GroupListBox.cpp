/*
 * Draws a scrollable list of group rows itself instead of using an item view. rows_ holds the
 * groups, selected_ the marked row, top_ the first row drawn, and hovered_ the row under the
 * mouse. Row geometry comes from chooser::kRowHeight: VisibleRows divides the height by it, and
 * RowRect and RowAt convert between rows and points. Mouse, wheel and key input only scroll or
 * emit signals. The selection changes only when SetSelected is called, and Scrolled fires whenever
 * top_ may have moved.
 */
#include "dialogs/formats/GroupListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "dialogs/formats/ChooserGeometry.h"
#include "widgets/SkinArt.h"

namespace {

// The selected row's colour, $2593E4 in the catalogue's blue-green-red notation.
const QColor kSelectedRow(0xe4, 0x93, 0x25);
constexpr skin::TSchemeColour kRowText = skin::Ink;
// x offset of a row's icon inside the row.
constexpr int kIconLeft = 2;
// Where the name starts when the row has an icon, and when it has none.
constexpr int kTextWithIcon = 25;
constexpr int kTextWithoutIcon = 6;
// Distance of the arrow tip from the row's right edge. The same distance is kept free at the right
// of the name.
constexpr int kArrowInset = 8;
constexpr int kIconSide = 20;

}  // namespace

TGroupListBox::TGroupListBox(const QString& objectName, const QString& accessibleName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setAccessibleName(accessibleName);
    setMouseTracking(true);
    // paintEvent fills the whole rectangle, so Qt can skip erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // StrongFocus lets the list take focus by Tab and by click, which keyboard navigation needs.
    setFocusPolicy(Qt::StrongFocus);
}

void TGroupListBox::SetRows(std::vector<TRow> rows) {
    // New rows reset selection, hover and scrolling. Scrolled is emitted because top_ may have
    // gone back to 0.
    rows_ = std::move(rows);
    selected_ = -1;
    hovered_ = -1;
    top_ = 0;
    update();
    emit Scrolled();
}

int TGroupListBox::RowOfOrder(int order) const {
    for (int i = 0; i < Count(); ++i)
        if (rows_[i].Order == order) return i;
    return -1;
}

void TGroupListBox::SetSelected(int row) {
    selected_ = row >= 0 && row < Count() ? row : -1;
    if (selected_ >= 0) {
        // Scrolls just enough to bring the row into view. With top 0 and 6 visible rows, selecting
        // row 8 scrolls by 8 - 6 + 1 = 3, showing rows 3 to 8.
        if (selected_ < top_) ScrollBy(selected_ - top_);
        if (selected_ >= top_ + VisibleRows()) ScrollBy(selected_ - (top_ + VisibleRows()) + 1);
    }
    update();
}

// At least one row, even when the widget is shorter than a row.
int TGroupListBox::VisibleRows() const { return qMax(1, height() / chooser::kRowHeight); }

bool TGroupListBox::CanScrollDown() const { return top_ + VisibleRows() < Count(); }

void TGroupListBox::ScrollBy(int rows) {
    // Keeps top within 0 and Count - VisibleRows. With 10 rows and 6 visible, top stays in 0..4;
    // with fewer rows than fit, it stays 0.
    const int top = qBound(0, top_ + rows, qMax(0, Count() - VisibleRows()));
    if (top == top_) return;
    top_ = top;
    update();
    emit Scrolled();
}

QRect TGroupListBox::RowRect(int row) const {
    // An empty rectangle marks rows above, below or past the list. The paint loop stops at the
    // first one.
    if (row < top_ || row >= top_ + VisibleRows() || row >= Count()) return QRect();
    return QRect(0, (row - top_) * chooser::kRowHeight, width(), chooser::kRowHeight);
}

int TGroupListBox::RowAt(const QPoint& pos) const {
    if (pos.x() < 0 || pos.x() >= width() || pos.y() < 0) return -1;
    // Rows past Count give -1. Points outside the width also give -1, and so do points above the
    // top.
    const int row = top_ + pos.y() / chooser::kRowHeight;
    return row < Count() ? row : -1;
}

void TGroupListBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), skin::Base);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int row = top_; row < Count(); ++row) {
        const QRect box = RowRect(row);
        if (box.isEmpty()) break;
        const TRow& r = rows_[row];
        const bool selected = row == selected_;
        if (selected) {
            painter.fillRect(box, kSelectedRow);
            // The arrow points at the tiles.
            const int x = box.right() - kArrowInset, y = box.center().y();
            QPainterPath arrow;
            arrow.moveTo(x - 5, y - 5);
            arrow.lineTo(x, y);
            arrow.lineTo(x - 5, y + 5);
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(arrow);
        }
        int textLeft = kTextWithoutIcon;
        if (!r.Icon.isNull()) {
            const QRect icon(box.left() + kIconLeft, box.top() + (box.height() - kIconSide) / 2, kIconSide,
                             kIconSide);
            painter.drawImage(icon, r.Icon);
            textLeft = kTextWithIcon;
        }
        painter.setPen(selected ? QColor(Qt::white) : kRowText);
        QFont font = painter.font();
        font.setBold(selected);
        painter.setFont(font);
        // The name's width also leaves room for the arrow plus 8 more pixels.
        const QRect text(box.left() + textLeft, box.top(), box.width() - textLeft - kArrowInset - 8,
                         box.height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(r.Name, Qt::ElideRight, text.width()));
    }
    if (hasFocus()) {
        painter.setPen(QPen(kSelectedRow, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel dotted frame exactly on the edge pixels.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void TGroupListBox::mouseMoveEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    // Moving onto empty space sets hovered_ to -1 without a signal, so coming back to the same row
    // emits RowHovered again.
    if (row == hovered_) return;
    hovered_ = row;
    if (row >= 0) emit RowHovered(row);
}

void TGroupListBox::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    if (row >= 0 && event->button() == Qt::LeftButton) emit RowClicked(row);
}

// Resetting on leave means re-entering onto the same row is reported again.
void TGroupListBox::leaveEvent(QEvent*) { hovered_ = -1; }

void TGroupListBox::wheelEvent(QWheelEvent* event) {
    // Each wheel event scrolls exactly one row, whatever the size of its delta.
    ScrollBy(event->angleDelta().y() > 0 ? -1 : 1);
    event->accept();
}

void TGroupListBox::keyPressEvent(QKeyEvent* event) {
    int row = -1;
    switch (event->key()) {
        case Qt::Key_Up:
            // Up with nothing selected goes to the last row. Up from row 0 gives -1, which is
            // dropped below. Down with nothing selected gives 0.
            row = selected_ < 0 ? Count() - 1 : selected_ - 1;
            break;
        case Qt::Key_Down:
            row = selected_ + 1;
            break;
        case Qt::Key_Home:
            row = 0;
            break;
        case Qt::Key_End:
            row = Count() - 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Right:
            emit GoToTiles();
            return;
        default:
            QWidget::keyPressEvent(event);  // Escape closes the chooser
            return;
    }
    // Only emits RowKeyed; the row is selected when the receiver calls SetSelected.
    if (row >= 0 && row < Count() && row != selected_) emit RowKeyed(row);
}

void TGroupListBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A list reached with Tab shows where the keys are: on its first group when none is selected.
    const bool byTab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Like key input, this only emits; the receiver does the selecting.
    if (byTab && selected_ < 0 && Count() > 0) emit RowKeyed(0);
    update();
}

void TGroupListBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
