#include "editing/edit/PreviewPanel.h"

#include <QPainter>

void TPreviewPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (Paint) Paint(painter);
}
