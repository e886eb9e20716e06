/*
 * Stores a window's place as five comma-separated integers and reads it back, rejecting anything
 * malformed. Fit brings a saved rectangle onto a screen's free area.
 */
#include "widgets/WindowPlace.h"

#include <QStringList>

QString TWindowPlace::ToText() const {
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(Geometry.x())
        .arg(Geometry.y())
        .arg(Geometry.width())
        .arg(Geometry.height())
        .arg(Maximized ? 1 : 0);
}

std::optional<TWindowPlace> TWindowPlace::FromText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 5) return std::nullopt;
    int values[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // A zero or negative size is refused as well, so "10,20,0,300,1" gives nothing.
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return TWindowPlace{QRect(values[0], values[1], values[2], values[3]), values[4] != 0};
}

QRect TWindowPlace::Fit(const QRect& geometry, const QRect& freeArea, const QSize& minimum) {
    QRect g = geometry;
    g.setWidth(qMax(minimum.width(), qMin(g.width(), freeArea.width())));
    g.setHeight(qMax(minimum.height(), qMin(g.height(), freeArea.height())));
    // Back onto the free area, the top-left corner first so the title band can be reached.
    if (g.right() > freeArea.right()) g.moveRight(freeArea.right());
    if (g.bottom() > freeArea.bottom()) g.moveBottom(freeArea.bottom());
    if (g.left() < freeArea.left()) g.moveLeft(freeArea.left());
    if (g.top() < freeArea.top()) g.moveTop(freeArea.top());
    return g;
}
