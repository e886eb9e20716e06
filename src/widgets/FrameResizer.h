#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;
class QWindow;

// Lets a window without a system frame be resized from its edges and corners: a press within
// Margin pixels of the border hands the resize to the window system (startSystemResize, X11 and
// Wayland alike); where the system cannot, the window follows the mouse itself. The cursor shows
// the resize arrows over the border. Watches the window's own mouse events, so the controls that
// fill the window up to its border need no part in it.
class TFrameResizer : public QObject {
    Q_OBJECT
public:
    static constexpr int Margin = 6;

    // window must outlive nothing: the resizer is its child.
    explicit TFrameResizer(QWidget* window);

    // The edges a point of a window of the given size grabs: within margin of a side, a corner
    // where two sides meet; none inside or outside the window.
    static Qt::Edges EdgesAt(const QPoint& pos, const QSize& size, int margin = Margin);
    // The window's geometry after the mouse moved by delta from where the resize of edges started,
    // kept within minimum and maximum with the opposite edges fixed.
    static QRect ResizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                                 const QSize& minimum, const QSize& maximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach();
    bool Resizable() const;
    void ShowCursorFor(Qt::Edges edges);

    QWidget* window_;
    QPointer<QWindow> handle_;
    Qt::Edges dragging_;        // the edges the mouse drags itself (no system resize)
    QPoint dragStart_;          // global position where that drag began
    QRect startGeometry_;       // the window's geometry then
    bool cursorShown_ = false;  // an override cursor of ours is set
};
