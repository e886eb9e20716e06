#include "widgets/SkinButton.h"

#include <QPainter>

#include "widgets/SkinPicture.h"

TSkinButton::TSkinButton(const QString& pictures, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), prefix_(pictures) {
    setText(caption);
    setToolTip(caption);
    setAccessibleName(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    Load();
    setFixedSize(sizeHint());
}

void TSkinButton::Load() {
    const qreal ratio = devicePixelRatioF();
    loadedRatio_ = ratio;
    loadedScheme_ = CurrentColorScheme();
    up_ = LoadSkinPicture(prefix_ + "Up", ratio);
    hot_ = LoadSkinPicture(prefix_ + "Hot", ratio);
    down_ = LoadSkinPicture(prefix_ + "Down", ratio);
    disabled_ = LoadSkinPicture(prefix_ + "Disabled", ratio);
}

QSize TSkinButton::sizeHint() const {
    return up_.isNull() ? QSize(32, 32) : up_.deviceIndependentSize().toSize();
}

void TSkinButton::paintEvent(QPaintEvent*) {
    // Moved to a screen of another density, or the desktop turned dark or light.
    if (devicePixelRatioF() != loadedRatio_ || CurrentColorScheme() != loadedScheme_) Load();
    QPainter p(this);
    const QPixmap& picture = !isEnabled() ? disabled_ : isDown() ? down_ : underMouse() ? hot_ : up_;
    if (!picture.isNull()) {
        p.drawPixmap(0, 0, picture);
    } else {
        // Not even the painted picture: the caption on a plain button face.
        p.fillRect(rect(), palette().button());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // The ring marks keyboard focus only; a click or the first focus of a window shows none.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().highlight().color(), 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void TSkinButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void TSkinButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}
