#include "dialogs/MessageBoxFrm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QStyle>
#include <QToolButton>

#include "dialogs/DialogSkin.h"

namespace {

constexpr int ClientWidth = 380;
constexpr int ClientHeight = 160;
constexpr int HeaderHeight = 28;
constexpr int IconSize = 32;
constexpr int IconLeft = 20;
constexpr int IconTop = HeaderHeight + 24;
constexpr int MessageLeft = IconLeft + IconSize + 16;
constexpr int MessageWidth = ClientWidth - MessageLeft - 20;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 26;
constexpr qreal CornerRadius = 5;  // the 10 x 10 corner ellipse of the message windows
const QColor HeaderColor(0x2b, 0x4f, 0x7e);
const QColor BodyColor(0xf4, 0xf7, 0xfb);

}  // namespace

QStringList BreakMessageText(const QString& text, int charsPerLine) {
    QStringList lines;
    if (charsPerLine < 1) charsPerLine = 1;
    QString rest = text;
    while (rest.size() > charsPerLine) {
        const qsizetype blank = rest.indexOf(' ', charsPerLine - 1);
        if (blank < 0) break;
        lines << rest.left(blank + 1);
        rest = rest.mid(blank + 1);
    }
    lines << rest;
    return lines;
}

Tmessageboxfrm::Tmessageboxfrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("messageboxfrm");
    setWindowTitle(Caption);
    setFixedSize(ClientWidth, ClientHeight);

    lblCaption = new QLabel(Caption, this);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setGeometry(10, 0, ClientWidth - 50, HeaderHeight);
    lblCaption->setStyleSheet("color: white; font-weight: bold;");

    btnclose = new QToolButton(this);
    btnclose->setObjectName("btnclose");
    btnclose->setText(QString::fromUtf8("\xc3\x97"));
    btnclose->setAutoRaise(true);
    btnclose->setGeometry(ClientWidth - 30, 2, 24, HeaderHeight - 4);
    connect(btnclose, &QToolButton::clicked, this, &QDialog::reject);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName("imgIcon");
    imgIcon->setGeometry(IconLeft, IconTop, IconSize, IconSize);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setGeometry(MessageLeft, IconTop, MessageWidth, IconSize);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    btnok = new QPushButton("OK", this);
    btnok->setObjectName("btnok");
    btncancel = new QPushButton("Cancel", this);
    btncancel->setObjectName("btncancel");
    connect(btnok, &QPushButton::clicked, this, [this] {
        okChosen_ = true;
        accept();
    });
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tmessageboxfrm::Prepare(int kind, const QString& text) {
    const QStyle::StandardPixmap icon =
        kind == mkQuestion ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation;
    imgIcon->setPixmap(style()->standardIcon(icon).pixmap(IconSize, IconSize));

    const QFontMetrics metrics(lblMessage->font());
    const int charsPerLine = MessageWidth / qMax(1, metrics.horizontalAdvance('a'));
    const QStringList lines = BreakMessageText(text, charsPerLine);
    lblMessage->setText(lines.join('\n'));
    const int textHeight = static_cast<int>(lines.size()) * metrics.height();
    // Centred on the icon, but a tall text starts below the title band and pushes the buttons down.
    const int top = qMax(HeaderHeight + 8, IconTop + IconSize / 2 - textHeight / 2);
    lblMessage->setGeometry(MessageLeft, top, MessageWidth, textHeight);
    const int needed = top + textHeight + 20 + ButtonHeight + 14;
    if (needed > ClientHeight) setFixedSize(ClientWidth, needed);
    const int buttonTop = height() - ButtonHeight - 14;

    if (kind == mkQuestion) {
        btnok->setGeometry(ClientWidth / 2 - ButtonWidth - 8, buttonTop, ButtonWidth, ButtonHeight);
        btncancel->setGeometry(ClientWidth / 2 + 8, buttonTop, ButtonWidth, ButtonHeight);
        btncancel->show();
    } else {
        btnok->setGeometry((ClientWidth - ButtonWidth) / 2, buttonTop, ButtonWidth, ButtonHeight);
        btncancel->hide();
    }
    btnok->setDefault(true);
    btnok->setFocus();
}

void Tmessageboxfrm::showEvent(QShowEvent* event) {
    ApplySkin(this);
    QDialog::showEvent(event);
}

void Tmessageboxfrm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BodyColor);
    painter.fillRect(QRect(0, 0, width(), HeaderHeight), HeaderColor);
}

void Tmessageboxfrm::resizeEvent(QResizeEvent* event) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    QDialog::resizeEvent(event);
}

bool ShowMessageBox(int kind, const QString& text, QWidget* parent) {
    Tmessageboxfrm box(parent);
    QApplication::beep();
    box.Prepare(kind, text);
    box.exec();
    if (kind != mkQuestion) return false;
    return !box.OkChosen();
}
