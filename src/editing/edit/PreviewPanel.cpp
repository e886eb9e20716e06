/*
 * Shows a drawing made in box coordinates, scaled to the panel's current size. paintEvent blackens
 * the whole panel, then runs the owner's Paint under that scale with a clip to the box.
 * resizeEvent tells the owner through OnResize. Scale, ToView and ToBox all take the scale from
 * editgeometry for the current size.
 */
#include "editing/edit/PreviewPanel.h"

#include <QPainter>

#include "editing/edit/EditGeometry.h"

TPreviewPanel::TPreviewPanel(QSize box, QWidget* parent) : QWidget(parent), box_(box) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

double TPreviewPanel::Scale() const { return editgeometry::ViewScale(size(), box_); }

QRect TPreviewPanel::ToView(const TRect& box) const { return editgeometry::ToView(box, Scale()).ToQRect(); }

TRect TPreviewPanel::ToBox(const QRect& view, const TRect& within) const {
    return editgeometry::ToBox(TRect::FromQRect(view), within, Scale());
}

void TPreviewPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!Paint) return;
    const double scale = Scale();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // Set after the scale, so the clip is in box pixels.
    painter.setClipRect(QRect(QPoint(0, 0), box_));
    Paint(painter);
}

void TPreviewPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResize) OnResize();
}
