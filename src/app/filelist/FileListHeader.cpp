/*
 * Draws a horizontal header with a skin background, section separators and captions, and keeps a
 * "check all" check box over the name column. The box is a viewport child placed by PlaceCheckAll
 * after construction and each resize. The background pixmap is cached and reloaded when the pixel
 * ratio class or colour scheme changes.
 */
#include "app/filelist/FileListHeader.h"

#include <QCheckBox>
#include <QPaintEvent>
#include <QPainter>

#include "jobs/filelist/FileListModel.h"
#include "widgets/SkinPicture.h"

TFileListHeader::TFileListHeader(int checkLeft, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), checkLeft_(checkLeft) {
    // Sections can neither be clicked, moved nor highlighted, so the header stays fixed.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    // A child of the viewport scrolls with the sections.
    chkall = new QCheckBox(viewport());
    chkall->setObjectName(QStringLiteral("chkall"));
    chkall->setAccessibleName(QStringLiteral("Check all"));
    chkall->setChecked(true);
    // No focus policy, so clicking the box leaves keyboard focus on the list.
    chkall->setFocusPolicy(Qt::NoFocus);
    PlaceCheckAll();
}

// Height is fixed at kHeight; the width comes from the base class.
QSize TFileListHeader::sizeHint() const { return {QHeaderView::sizeHint().width(), kHeight}; }

void TFileListHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    PlaceCheckAll();
}

void TFileListHeader::PlaceCheckAll() {
    // Just the indicator, so that a click beside it does not toggle it.
    const QSize box(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkall),
                    style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, chkall));
    // x follows the name section's viewport position plus checkLeft_; with no sections it uses
    // -offset().
    const int x = (count() > 0 ? sectionViewportPosition(TFileListModel::ColName) : -offset()) + checkLeft_;
    // Centred vertically in the viewport.
    chkall->setGeometry(QRect(QPoint(x, (viewport()->height() - box.height()) / 2), box));
}

const QPixmap& TFileListHeader::Background(qreal ratio) {
    // Reloads when empty, when the cached pixmap's ratio differs from 2 for dense screens or 1
    // otherwise (a ratio of 1.5 expects 2), or when the colour scheme changed.
    if (background_.isNull() || background_.devicePixelRatio() != (ratio > 1 ? 2 : 1) ||
        backgroundScheme_ != CurrentColorScheme()) {
        background_ = LoadSkinPicture(QStringLiteral("ListHead"), ratio);
        backgroundScheme_ = CurrentColorScheme();
    }
    return background_;
}

void TFileListHeader::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect all = viewport()->rect();
    const QPixmap& back = Background(devicePixelRatioF());
    if (back.isNull()) {
        p.fillRect(all, skin::Body);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(all, back);
    }
    // The last visible section gets no separator on its right.
    int lastVisual = count() - 1;
    while (lastVisual >= 0 && isSectionHidden(logicalIndex(lastVisual))) --lastVisual;
    p.setFont(font());
    for (int visual = 0; visual <= lastVisual; ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) continue;
        const QRect section(sectionViewportPosition(logical), 0, sectionSize(logical), all.height());
        // Sections outside the repaint rectangle are skipped.
        if (!section.intersects(event->rect())) continue;
        if (visual != lastVisual) {
            p.setPen(SeparatorColour);
            p.drawLine(section.right(), section.top() + 4, section.right(), section.bottom() - 4);
        }
        const QVariant alignment =
            model() ? model()->headerData(logical, orientation(), Qt::TextAlignmentRole) : QVariant();
        // Without a model alignment, captions are left-aligned.
        const int align = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
        // The name column's caption starts kNameMargin in; centred captions use kTextMargin on
        // both sides.
        const int left = logical == TFileListModel::ColName ? kNameMargin : kTextMargin;
        const QRect text =
            section.adjusted((align & Qt::AlignHCenter) ? kTextMargin : left, 0, -kTextMargin, 0);
        const QString caption = model() ? model()->headerData(logical, orientation()).toString() : QString();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(text, align | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
    }
}
