/*
 * Pure geometry and text helpers for the format chooser: where its frame goes, and how a
 * description wraps into hint lines.
 */
#include "dialogs/formats/ChooserGeometry.h"

#include <QStringList>

namespace chooser {

QRect Placement(const QRect& field, const QSize& size, const QRect& workArea) {
    // field.bottom() + 1 is the first row under the field, so the frame overlaps the field by 3
    // pixels. For example, left 100 and bottom 49 give a top-left corner of (98, 47).
    QRect frame(QPoint(field.left() - 2, field.bottom() + 1 - 3), size);
    if (frame.width() > workArea.width()) frame.setWidth(workArea.width());
    if (frame.right() > workArea.right()) frame.moveRight(workArea.right());
    if (frame.left() < workArea.left()) frame.moveLeft(workArea.left());
    if (frame.bottom() > workArea.bottom()) frame.moveBottom(field.top() - 1);
    // Taller than the room above the field too: as much as the work area holds, from its top.
    if (frame.top() < workArea.top()) {
        frame.moveTop(workArea.top());
        if (frame.bottom() > workArea.bottom()) frame.setBottom(workArea.bottom());
    }
    return frame;
}

QString WrapHint(const QString& text) {
    QStringList lines;
    QString rest = text;
    while (rest.size() > kHintLineChars) {
        // Breaks at the first blank at index 50 or later. When no such blank is left, the rest
        // stays a single line.
        const qsizetype blank = rest.indexOf(' ', kHintLineChars);
        if (blank < 0) break;
        lines << rest.left(blank);
        rest = rest.mid(blank + 1);
    }
    lines << rest;
    return lines.join('\n');
}

}  // namespace chooser
