/*
 * Lays out two caption-and-panel pairs side by side at one shared scale. The scale comes from the
 * widget's own size and the left panel's box. Set records the children and re-places them, and
 * resizeEvent re-places them after every resize. sizeHint reports the size at scale 1 and
 * minimumSizeHint the size at kMinScale, so a layout can shrink the pair down to that scale.
 */
#include "editing/edit/PreviewPair.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "editing/edit/PreviewPanel.h"

TPreviewPair::TPreviewPair(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPreviewPair::Set(int index, QLabel* caption, TPreviewPanel* panel) {
    captions_[index] = caption;
    panels_[index] = panel;
    updateGeometry();
    Place();
}

int TPreviewPair::CaptionHeight() const {
    int height = 0;
    for (QLabel* caption : captions_)
        if (caption) height = std::max(height, caption->sizeHint().height());
    return height;
}

QSize TPreviewPair::Box() const { return panels_[0] ? panels_[0]->Box() : QSize(); }

// Two pictures plus the gap wide, and the captions over one picture high. Example: a 360 x 240 box
// at scale 0.4 gives 2 * 144 + 14 = 302 wide and caption height + 4 + 96 high.
QSize TPreviewPair::SizeAt(double scale) const {
    const QSize box = Box();
    return {2 * static_cast<int>(std::lround(box.width() * scale)) + kGap,
            CaptionHeight() + kCaptionGap + static_cast<int>(std::lround(box.height() * scale))};
}

QSize TPreviewPair::sizeHint() const { return SizeAt(1); }

QSize TPreviewPair::minimumSizeHint() const { return SizeAt(kMinScale); }

void TPreviewPair::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

void TPreviewPair::Place() {
    const QSize box = Box();
    // Place also reads captions_[0] and captions_[1] unchecked, so each Set call must pass a
    // caption as well as a panel.
    if (box.isEmpty() || !panels_[1]) return;
    const int captionHeight = CaptionHeight();
    // The smaller of the width fit and the height fit, floored at kMinScale; below that floor the
    // pictures overflow the widget rather than shrink. Example: an 800 x 400 widget, 360 x 240 box
    // and 20-pixel caption give (800 - 14) / 720 ≈ 1.09 against (400 - 24) / 240 ≈ 1.57, so 1.09.
    const double scale =
        std::max(kMinScale, std::min(double(width() - kGap) / (2 * box.width()),
                                     double(height() - captionHeight - kCaptionGap) / box.height()));
    const QSize shown(static_cast<int>(std::lround(box.width() * scale)),
                      static_cast<int>(std::lround(box.height() * scale)));
    // Extra width is shared out on both sides; extra height stays below the pictures.
    int x = std::max(0, (width() - 2 * shown.width() - kGap) / 2);
    for (int i = 0; i < 2; ++i) {
        captions_[i]->setGeometry(x, 0, shown.width(), captionHeight);
        panels_[i]->setGeometry(x, captionHeight + kCaptionGap, shown.width(), shown.height());
        x += shown.width() + kGap;
    }
}
