#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

#include "editing/AreaGeometry.h"

// A dotted rectangle with eight handles over a preview picture, moved and resized with the mouse
// inside a bounding area, optionally with a locked height-to-width ratio. It has no background of
// its own (the parent's picture shows through) and works in its parent's pixel coordinates; the
// owner reads the result from geometry().
class TAreaEditor : public QWidget {
    Q_OBJECT
public:
    using TMouseEvent = std::function<void(TAreaEditor* Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TNotifyEvent = std::function<void(TAreaEditor* Sender)>;

    explicit TAreaEditor(QWidget* parent = nullptr);

    int AreaLeft() const { return area_.Left; }
    int AreaTop() const { return area_.Top; }
    int AreaRight() const { return area_.Right; }
    int AreaBottom() const { return area_.Bottom; }
    void SetAreaLeft(int value) { area_.Left = value; }
    void SetAreaTop(int value) { area_.Top = value; }
    void SetAreaRight(int value) { area_.Right = value; }
    void SetAreaBottom(int value) { area_.Bottom = value; }
    void SetArea(const QRect& area);  // left, top, right + 1, bottom + 1 of area
    double ChangeWHScale() const { return scale_; }
    void SetChangeWHScale(double value) { scale_ = value; }
    int BorderFrameSize() const { return borderFrameSize_; }
    void SetBorderFrameSize(int value);
    bool HandlesVisible() const { return showHandles_; }
    void ShowHandles(bool value);
    bool Dragging() const { return dragging_; }

    // The zone a press at (x, y) of the control grabs.
    area::TZone ZoneAt(const QPoint& at) const;

    // Fired after the control's own handling.
    TMouseEvent OnMouseDown, OnMouseUp, OnMouseMove;
    TNotifyEvent OnResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fire(const TMouseEvent& handler, QMouseEvent* event);

    area::TArea area_;
    double scale_ = 0;
    int borderFrameSize_ = 4;
    bool showHandles_ = true;
    bool dragging_ = false;
    QPoint origin_;  // global cursor position at mouse down
    area::TBounds start_;
    area::TZone zone_ = area::zMove;
};
