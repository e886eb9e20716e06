#include "dialogs/MessageBoxFrm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

namespace {

// Sizes of the area below the header.
constexpr int ClientWidth = 380;
constexpr int MinClientHeight = 132;
constexpr int IconSize = 32;
constexpr int IconLeft = 20;
constexpr int IconTop = 24;
constexpr int MessageLeft = IconLeft + IconSize + 16;
constexpr int MessageWidth = ClientWidth - MessageLeft - 20;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 26;
constexpr int ButtonMargin = 14;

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

Tmessageboxfrm::Tmessageboxfrm(QWidget* parent) : TSkinDialog(Caption, MessageCorner, parent) {
    setObjectName("messageboxfrm");
    // The window follows the size of its text.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    Client()->setFixedSize(ClientWidth, MinClientHeight);

    imgIcon = new QLabel(Client());
    imgIcon->setObjectName("imgIcon");
    imgIcon->setGeometry(IconLeft, IconTop, IconSize, IconSize);

    lblMessage = new QLabel(Client());
    lblMessage->setObjectName("lblMessage");
    lblMessage->setGeometry(MessageLeft, IconTop, MessageWidth, IconSize);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    btnok = new QPushButton("OK", Client());
    btnok->setObjectName("btnok");
    btncancel = new QPushButton("Cancel", Client());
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
    // Centred on the icon, but a tall text starts at the top and pushes the buttons down.
    const int top = qMax(8, IconTop + IconSize / 2 - textHeight / 2);
    lblMessage->setGeometry(MessageLeft, top, MessageWidth, textHeight);
    const int clientHeight = qMax(MinClientHeight, top + textHeight + 20 + ButtonHeight + ButtonMargin);
    Client()->setFixedSize(ClientWidth, clientHeight);
    const int buttonTop = clientHeight - ButtonHeight - ButtonMargin;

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

bool ShowMessageBox(int kind, const QString& text, QWidget* parent) {
    Tmessageboxfrm box(parent);
    QApplication::beep();
    box.Prepare(kind, text);
    box.exec();
    if (kind != mkQuestion) return false;
    return !box.OkChosen();
}
