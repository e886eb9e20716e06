#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "widgets/ColorScheme.h"

// A button drawn from skin pictures <prefix>Up, <prefix>Hot, <prefix>Down and <prefix>Disabled
// (painted in code when a file is missing). Its text is its accessible caption and tooltip.
class TSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    TSkinButton(const QString& pictures, const QString& caption, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Load();

    QString prefix_;
    QPixmap up_, hot_, down_, disabled_;
    qreal loadedRatio_ = 0;
    TColorScheme loadedScheme_ = TColorScheme::Light;
};
