#pragma once

#include <QSize>
#include <QWidget>
#include <functional>

#include "profiles/TRect.h"

// A picture control whose owner paints it in box coordinates (the edit window's input and output
// previews, 360 x 240), shown at any size of the box's shape: the picture scales with the window.
// Area editors sit on it as children in its own pixels; ToView and ToBox translate.
class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPanel(QSize box, QWidget* parent = nullptr);

    QSize Box() const { return box_; }
    // Shown pixels per box pixel.
    double Scale() const;
    QRect ToView(const TRect& box) const;
    // Shown pixels back to box pixels inside within; an edge on within's shown edge is within's
    // own, so a rectangle dragged to fill within reads back as within.
    TRect ToBox(const QRect& view, const TRect& within) const;

    QSize sizeHint() const override { return box_; }

    std::function<void(class QPainter&)> Paint;
    // After the panel took a new size: the owner places its editors again.
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize box_;
};
