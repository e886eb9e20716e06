/*
 * Shows a name hint as a small frameless window near the mouse. ShowText splits the text at
 * newlines and sizes the window with SizeFor. It places the window below and right of the pointer,
 * keeps it on the screen's available area, then shows it. paintEvent fills the background, draws a
 * one-pixel border and puts each line in its own band of one font height.
 */
#include "app/filelist/FileListHint.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {

constexpr skin::TSchemeColour kBorder{0xff767676, 0xff4b5563};
constexpr skin::TSchemeColour kText{0xff000000, 0xffe5e7eb};
// Under the mouse pointer rather than beneath it.
const QPoint kOffsetFromMouse(2, 20);

}  // namespace

TFileListHint::TFileListHint(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("hntFileName"));
    setAccessibleName(QStringLiteral("File name hint"));
    // Shown without activation and transparent to the mouse, so the list keeps the focus and mouse
    // moves still reach the view underneath.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize TFileListHint::SizeFor(const QStringList& lines, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    return {widest + 2 * kSideMargin, metrics.height() * int(lines.size()) + 2 * kTopMargin};
}

void TFileListHint::ShowText(const QString& text, const QPoint& globalPos) {
    lines_ = text.split(QLatin1Char('\n'));
    const QSize size = SizeFor(lines_, fontMetrics());
    QRect place(globalPos + kOffsetFromMouse, size);
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // Above the pointer when there is no room under it; pulled in from the right edge.
        if (place.bottom() > area.bottom()) place.moveBottom(globalPos.y() - 2);
        if (place.right() > area.right()) place.moveRight(area.right());
        // This runs after the right-edge check, so a hint wider than the screen starts at the
        // screen's left edge.
        if (place.left() < area.left()) place.moveLeft(area.left());
    }
    setGeometry(place);
    update();
    show();
}

void TFileListHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Background);
    p.setPen(kBorder);
    // Shrunk by one pixel so the right and bottom border lines fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(kText);
    const int lineHeight = fontMetrics().height();
    for (int i = 0; i < lines_.size(); ++i)
        p.drawText(QRect(kSideMargin, kTopMargin + i * lineHeight, width() - kSideMargin, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines_[i]);
}
