/*
 * Resizes a frameless window from its border by filtering events on both the widget and its native
 * QWindow. The widget's Show and WinIdChange events run Attach, which moves the filter onto the
 * current native handle. Mouse moves over the handle set the resize cursor, and a left press
 * within the margin asks the window system to run the resize. Where it cannot, the press records
 * the edges, the global start point and the geometry, and each later move recomputes the geometry
 * with ResizedGeometry until release. cursorShown_ records whether an override cursor of ours is
 * on the application's stack, so each one pushed is popped once.
 */
#include "widgets/FrameResizer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TFrameResizer::TFrameResizer(QWidget* window) : QObject(window), window_(window) {
    // The native window exists only once the widget is shown.
    window_->installEventFilter(this);
    // Covers a widget that is already shown; before that windowHandle is null, Attach returns, and
    // the Show event attaches later.
    Attach();
}

// Example with size 200x100 and margin 6: (3,50) gives Left, (197,2) gives Right|Top, (100,50)
// gives none, and (-1,50) gives none because it lies outside.
Qt::Edges TFrameResizer::EdgesAt(const QPoint& pos, const QSize& size, int margin) {
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) return edges;
    if (pos.x() < margin) edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - margin) edges |= Qt::RightEdge;
    if (pos.y() < margin) edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - margin) edges |= Qt::BottomEdge;
    return edges;
}

// Example: start x 100, width 300 (right 399), Left edge, delta.x -50, minimum width 200 gives w
// 350 and left 50, so the right edge stays at 399; delta.x +150 gives w 150, raised to 200, and
// left 200.
QRect TFrameResizer::ResizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                                     const QSize& minimum, const QSize& maximum) {
    QRect g = start;
    auto clampWidth = [&](int w) {
        // The qMax keeps the upper bound at least the minimum, so a maximum below the minimum
        // yields the minimum.
        return qBound(minimum.width(), w, qMax(minimum.width(), maximum.width()));
    };
    auto clampHeight = [&](int h) {
        return qBound(minimum.height(), h, qMax(minimum.height(), maximum.height()));
    };
    if (edges & Qt::RightEdge) g.setWidth(clampWidth(start.width() + delta.x()));
    if (edges & Qt::LeftEdge) {
        const int w = clampWidth(start.width() - delta.x());
        g.setLeft(start.right() - w + 1);
    }
    if (edges & Qt::BottomEdge) g.setHeight(clampHeight(start.height() + delta.y()));
    if (edges & Qt::TopEdge) {
        const int h = clampHeight(start.height() - delta.y());
        g.setTop(start.bottom() - h + 1);
    }
    return g;
}

void TFrameResizer::Attach() {
    QWindow* handle = window_->windowHandle();
    // Nothing to do without a native window or with the same one; a new handle after WinIdChange
    // takes the filter off the old one, and the QPointer reads null once that one is destroyed.
    if (!handle || handle == handle_) return;
    if (handle_) handle_->removeEventFilter(this);
    handle_ = handle;
    handle_->installEventFilter(this);
}

// Maximised, full-screen and minimised windows, and windows whose minimum equals their maximum in
// both dimensions, get no arrows and ignore presses.
bool TFrameResizer::Resizable() const {
    if (window_->isMaximized() || window_->isFullScreen() || window_->isMinimized()) return false;
    const QSize min = window_->minimumSize();
    const QSize max = window_->maximumSize();
    return min.width() != max.width() || min.height() != max.height();
}

void TFrameResizer::ShowCursorFor(Qt::Edges edges) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    // Pops only an override we pushed; the later branch changes ours instead of pushing again,
    // which would need two restores.
    if (!edges) {
        if (cursorShown_) QGuiApplication::restoreOverrideCursor();
        cursorShown_ = false;
        return;
    }
    if (cursorShown_)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    cursorShown_ = true;
}

bool TFrameResizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) Attach();
        // A window hidden while the arrows show would otherwise leave them over the whole
        // application.
        if (event->type() == QEvent::Hide) ShowCursorFor({});
        return false;
    }
    if (watched != handle_) return false;
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (dragging_) {
                // Measured from the press and applied to startGeometry_, so each move recomputes
                // from the start instead of adding up steps.
                const QPoint delta = mouse->globalPosition().toPoint() - dragStart_;
                window_->setGeometry(ResizedGeometry(startGeometry_, dragging_, delta, window_->minimumSize(),
                                                     window_->maximumSize()));
                return true;
            }
            // With a button held the mouse is dragging something inside the window, so the cursor
            // is left alone.
            if (mouse->buttons() == Qt::NoButton)
                ShowCursorFor(Resizable() ? EdgesAt(mouse->position().toPoint(), window_->size())
                                          : Qt::Edges());
            return false;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !Resizable()) return false;
            const Qt::Edges edges = EdgesAt(mouse->position().toPoint(), window_->size());
            if (!edges) return false;
            // On success the window system runs the resize, and the press is consumed.
            if (handle_->startSystemResize(edges)) return true;
            // No system resize here (an offscreen or older platform): follow the mouse.
            dragging_ = edges;
            dragStart_ = mouse->globalPosition().toPoint();
            startGeometry_ = window_->geometry();
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!dragging_) return false;
            dragging_ = {};
            return true;
        // During a self-run drag the mouse can outrun the border, so the arrows stay.
        case QEvent::Leave:
            if (!dragging_) ShowCursorFor({});
            return false;
        default:
            return false;
    }
}
