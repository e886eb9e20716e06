/*
 * Draws the crop rectangle and turns mouse drags into new geometry. A left press records the
 * global cursor position, the starting bounds and the grabbed zone. While dragging, each move
 * hands these to area::ApplyDrag together with the current bounds and applies the result with
 * setGeometry; without a drag, a move only updates the cursor. The owner's mouse and resize
 * callbacks fire after the control's own handling.
 */
#include "editing/AreaEditor.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Opposite corners share a diagonal cursor. zMove falls through to the four-way cursor.
Qt::CursorShape CursorFor(area::TZone zone) {
    switch (zone) {
        case area::zTopLeft:
        case area::zBottomRight:
            return Qt::SizeFDiagCursor;
        case area::zBottomLeft:
        case area::zTopRight:
            return Qt::SizeBDiagCursor;
        case area::zLeft:
        case area::zRight:
            return Qt::SizeHorCursor;
        case area::zTop:
        case area::zBottom:
            return Qt::SizeVerCursor;
        case area::zMove:
            break;
    }
    return Qt::SizeAllCursor;
}

area::TBounds BoundsOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

// Mouse tracking lets moves without a button update the cursor for each zone. With no system
// background, the parent's picture shows through.
TAreaEditor::TAreaEditor(QWidget* parent) : QWidget(parent) {
    setObjectName("AreaEditor");
    setAccessibleName("Crop area");
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setMinimumSize(10, 10);
    resize(105, 105);
    setCursor(Qt::SizeAllCursor);
}

void TAreaEditor::SetArea(const QRect& area) {
    // The rectangle is stored as edges one past its last pixel. For example, QRect(10, 20, 100,
    // 50) becomes Left 10, Top 20, Right 110 and Bottom 70.
    area_ = {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void TAreaEditor::SetBorderFrameSize(int value) {
    // The size is kept at least 1, so the handles and the minimum side (six times this size) stay
    // positive.
    borderFrameSize_ = std::max(1, value);
    update();
}

void TAreaEditor::ShowHandles(bool value) {
    showHandles_ = value;
    update();
}

area::TZone TAreaEditor::ZoneAt(const QPoint& at) const {
    return area::HitZone(at.x(), at.y(), width(), height(), showHandles_);
}

void TAreaEditor::Fire(const TMouseEvent& handler, QMouseEvent* event) {
    if (!handler) return;
    const QPoint at = event->position().toPoint();
    handler(this, event->button(), event->modifiers(), at.x(), at.y());
}

void TAreaEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        // The global position is used because the widget moves under the cursor while dragging.
        // Local coordinates would shift with every setGeometry.
        origin_ = event->globalPosition().toPoint();
        start_ = BoundsOf(geometry());
        zone_ = ZoneAt(event->position().toPoint());
    }
    Fire(OnMouseDown, event);
}

void TAreaEditor::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        setCursor(CursorFor(ZoneAt(event->position().toPoint())));
    } else {
        const QPoint travel = event->globalPosition().toPoint() - origin_;
        area::TDrag drag;
        drag.Zone = zone_;
        drag.Start = start_;
        // Start stays as it was at the press, so Dx and Dy are the total travel since the press,
        // not the step since the last move.
        drag.Current = BoundsOf(geometry());
        drag.Dx = travel.x();
        drag.Dy = travel.y();
        drag.Scale = scale_;
        drag.BorderFrameSize = borderFrameSize_;
        drag.Area = area_;
        const area::TBounds n = area::ApplyDrag(drag);
        setGeometry(n.Left, n.Top, n.Width, n.Height);
    }
    Fire(OnMouseMove, event);
}

void TAreaEditor::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends the drag, matching the press that began it.
    if (event->button() == Qt::LeftButton) dragging_ = false;
    Fire(OnMouseUp, event);
}

void TAreaEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResize) OnResize(this);
}

void TAreaEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The half-pixel inset puts the 1-pixel lines on pixel centres inside the widget.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A dark line under white dots: the outline stays visible on light and dark pictures.
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    p.drawRect(outline);
    QPen dots(Qt::white, 1, Qt::CustomDashLine, Qt::FlatCap);
    dots.setDashPattern({2, 2});
    p.setPen(dots);
    p.drawRect(outline);
    if (!isEnabled() || !showHandles_) return;

    // Each handle is twice the border frame size, at the corners and the edge midpoints. For
    // example, a size of 4 on a 100-pixel-wide control gives 8-pixel squares, with the right ones
    // at x = 92.
    const int side = 2 * borderFrameSize_;
    const int w = width(), h = height();
    const QPoint corners[] = {{0, 0},
                              {w - side, 0},
                              {0, h - side},
                              {w - side, h - side},
                              {0, h / 2 - side / 2},
                              {w - side, h / 2 - side / 2},
                              {w / 2 - side / 2, 0},
                              {w / 2 - side / 2, h - side}};
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    for (const QPoint& c : corners) p.drawRect(QRectF(c.x() + 0.5, c.y() + 0.5, side - 1, side - 1));
}
