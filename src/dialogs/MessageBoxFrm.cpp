/*
 * Builds and runs the program's skinned message box. ShowMessageBox creates a Tmessageboxfrm,
 * beeps, calls Prepare and runs the box modally. Prepare picks the icon, measures the text to
 * choose the client width, asks TMessageText::TextHeight for the wrapped height, caps that by the
 * screen's free area, and then places the text and the buttons. Because the layout has a
 * fixed-size constraint, the window takes the client's fixed size, so Prepare must run before
 * exec. BreakMessageText is a separate helper that cuts a text at blanks.
 */
#include "dialogs/MessageBoxFrm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace {

// Sizes of the area below the header.
constexpr int ClientWidth = 380;
constexpr int MinClientHeight = 132;
constexpr int IconSize = 32;
constexpr int IconLeft = 20;
constexpr int IconTop = 24;
// With these values the text starts at 68 pixels and is 292 pixels wide in the 380-pixel design
// width.
constexpr int MessageLeft = IconLeft + IconSize + 16;
constexpr int MessageWidth = ClientWidth - MessageLeft - 20;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 26;
constexpr int ButtonMargin = 14;
constexpr int MaxClientWidth = 720;  // wider lines are hard to read
constexpr int ScreenMargin = 40;     // kept free around the box on a small screen

// The free area of the screen the box will be shown on.
QRect FreeArea(const QWidget* parent) {
    // Uses the parent's screen, then the primary screen; with neither, it falls back to a fixed
    // area so the sizing below still has numbers to work with.
    const QScreen* screen = parent ? parent->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// Example: "aa bb cc" at 3 characters per line gives "aa ", "bb " and "cc". A charsPerLine below 1
// is treated as 1.
QStringList BreakMessageText(const QString& text, int charsPerLine) {
    QStringList lines;
    if (charsPerLine < 1) charsPerLine = 1;
    QString rest = text;
    while (rest.size() > charsPerLine) {
        // The search starts at index charsPerLine-1, so a blank in the last allowed position ends
        // the line. With no blank from there on, the remainder stays whole as the last line,
        // however long it is.
        const qsizetype blank = rest.indexOf(' ', charsPerLine - 1);
        if (blank < 0) break;
        lines << rest.left(blank + 1);
        rest = rest.mid(blank + 1);
    }
    lines << rest;
    return lines;
}

TMessageText::TMessageText(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text sits on the window like a label.
    viewport()->setAutoFillBackground(false);
    // A transparent style sheet lets the skinned dialog show through behind the text.
    setStyleSheet(QStringLiteral("background: transparent;"));
    // A zero margin keeps the shown text in step with TextHeight, which adds no document margin of
    // its own.
    document()->setDocumentMargin(0);
    // Tab never stops on the text, but a click gives it focus so keyboard selection works.
    setFocusPolicy(Qt::ClickFocus);
}

// Each paragraph between '\n' characters gets its own QTextLayout with the edit's wrap mode. The
// heights of all its lines are summed, rounded up, and 4 pixels are added.
int TMessageText::TextHeight(int width) const {
    // Laid out as the edit lays it out, a little narrower so that rounding never adds a line.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const int lineWidth = qMax(1, width - 2 * QFontMetrics(font()).averageCharWidth());
    qreal height = 0;
    for (const QString& paragraph : toPlainText().split('\n')) {
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            height += line.height();
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height)) + 4;
}

Tmessageboxfrm::Tmessageboxfrm(QWidget* parent) : TSkinDialog(Caption, MessageCorner, parent) {
    setObjectName("messageboxfrm");
    // The window follows the size of its text.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // These sizes and the geometries below are only starting values; Prepare replaces them for the
    // actual text.
    Client()->setFixedSize(ClientWidth, MinClientHeight);

    imgIcon = new QLabel(Client());
    imgIcon->setObjectName("imgIcon");
    imgIcon->setGeometry(IconLeft, IconTop, IconSize, IconSize);

    lblMessage = new TMessageText(Client());
    lblMessage->setObjectName("lblMessage");
    lblMessage->setAccessibleName("Message");
    lblMessage->setGeometry(MessageLeft, IconTop, MessageWidth, IconSize);

    btnok = new QPushButton("OK", Client());
    btnok->setObjectName("btnok");
    btncancel = new QPushButton("Cancel", Client());
    btncancel->setObjectName("btncancel");
    // okChosen_ is set only here, so Cancel or the title-bar close leaves it false.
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
    const QRect free = FreeArea(parentWidget());
    // As wide as the longest line needs, between the design width and what the screen allows.
    const int widest = qMin(MaxClientWidth, free.width() - 2 * ScreenMargin);
    int natural = 0;
    for (const QString& line : text.split('\n')) natural = qMax(natural, metrics.horizontalAdvance(line));
    // Example: on a 1920-pixel-wide free area, widest is 720. A 500-pixel line gives 592, so the
    // text gets 504 pixels. A 100-pixel line is raised to 380. On a 400-pixel-wide area the upper
    // bound becomes 380, so the width is always 380.
    const int clientWidth = qBound(ClientWidth, MessageLeft + natural + 24, qMax(ClientWidth, widest));
    const int textWidth = clientWidth - MessageLeft - 20;
    lblMessage->setPlainText(text);
    lblMessage->setFixedWidth(textWidth);
    const int neededHeight = lblMessage->TextHeight(textWidth);
    // Whatever the screen cannot hold scrolls inside the box.
    const int roomForText =
        free.height() - 2 * ScreenMargin - HeaderHeight - IconTop - 20 - ButtonHeight - ButtonMargin;
    // The text gets at least one line spacing, even when empty. When the needed height exceeds
    // roomForText, the edit is cut to that height and its vertical scroll bar shows the rest.
    const int textHeight = qMax(metrics.lineSpacing(), qMin(neededHeight, roomForText));
    // Centred on the icon, but a tall text starts at the top and pushes the buttons down.
    const int top = qMax(8, IconTop + IconSize / 2 - textHeight / 2);
    lblMessage->setFixedHeight(textHeight);
    lblMessage->move(MessageLeft, top);
    // Example: a 20-pixel text gets top 30, and 30+20+60 is 110, so the client stays 132 high and
    // the buttons sit at 92.
    const int clientHeight = qMax(MinClientHeight, top + textHeight + 20 + ButtonHeight + ButtonMargin);
    Client()->setFixedSize(clientWidth, clientHeight);
    const int buttonTop = clientHeight - ButtonHeight - ButtonMargin;

    if (kind == mkQuestion) {
        // OK and Cancel sit on either side of the centre, with a 16-pixel gap between them; an
        // information box centres OK alone.
        btnok->setGeometry(clientWidth / 2 - ButtonWidth - 8, buttonTop, ButtonWidth, ButtonHeight);
        btncancel->setGeometry(clientWidth / 2 + 8, buttonTop, ButtonWidth, ButtonHeight);
        btncancel->show();
    } else {
        btnok->setGeometry((clientWidth - ButtonWidth) / 2, buttonTop, ButtonWidth, ButtonHeight);
        btncancel->hide();
    }
    btnok->setDefault(true);
    btnok->setFocus();
}

bool ShowMessageBox(int kind, const QString& text, QWidget* parent) {
    Tmessageboxfrm box(parent);
    // The beep comes before layout and exec, so it sounds as the box appears.
    QApplication::beep();
    box.Prepare(kind, text);
    box.exec();
    // For an information box the result is always false; for a question it is true unless OK was
    // clicked.
    if (kind != mkQuestion) return false;
    return !box.OkChosen();
}
