#include "dialogs/AboutFrm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include "app/base/ProgramVersion.h"
#include "dialogs/DialogSkin.h"

namespace {

constexpr int ClientWidth = 380;
constexpr int ClientHeight = 220;
constexpr int HeaderHeight = 28;
constexpr qreal CornerRadius = 4.5;  // the 9 x 9 corner ellipse of every dialog frame
const QColor HeaderColor(0x2b, 0x4f, 0x7e);
const QColor BodyTop(0xf4, 0xf7, 0xfb);
const QColor BodyBottom(0xdc, 0xe5, 0xf0);

}  // namespace

TAboutfrm::TAboutfrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("Aboutfrm");
    setWindowTitle(Caption);
    setFixedSize(ClientWidth, ClientHeight);

    lblCaption = new QLabel(Caption, this);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setGeometry(10, 0, ClientWidth - 20, HeaderHeight);
    lblCaption->setStyleSheet("color: white; font-weight: bold;");

    imglogo = new QLabel(this);
    imglogo->setObjectName("imglogo");
    imglogo->setAlignment(Qt::AlignCenter);

    lblProduct = new QLabel("Halvane Zorbin", this);
    lblProduct->setObjectName("lblProduct");
    lblProduct->setAlignment(Qt::AlignCenter);
    QFont productFont = lblProduct->font();
    productFont.setPointSizeF(productFont.pointSizeF() * 1.8);
    productFont.setBold(true);
    lblProduct->setFont(productFont);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignCenter);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(16, HeaderHeight + 16, 16, 24);
    body->addWidget(imglogo);
    body->addStretch();
    body->addWidget(lblProduct);
    body->addWidget(lblVersion);
    body->addStretch();
}

QString TAboutfrm::VersionText() { return QStringLiteral("Version ") + ShortVersionText(); }

void TAboutfrm::showEvent(QShowEvent* event) {
    ApplySkin(this);
    lblVersion->setText(VersionText());
    QDialog::showEvent(event);
}

void TAboutfrm::mousePressEvent(QMouseEvent* event) {
    // Children that do not take the click (the labels) pass it here: the whole picture closes.
    if (event->button() == Qt::LeftButton) {
        close();
        return;
    }
    QDialog::mousePressEvent(event);
}

void TAboutfrm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient body(0, HeaderHeight, 0, height());
    body.setColorAt(0, BodyTop);
    body.setColorAt(1, BodyBottom);
    painter.fillRect(rect(), body);
    painter.fillRect(QRect(0, 0, width(), HeaderHeight), HeaderColor);
}

void TAboutfrm::resizeEvent(QResizeEvent* event) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    QDialog::resizeEvent(event);
}
