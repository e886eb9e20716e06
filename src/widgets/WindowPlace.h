#pragma once

#include <QRect>
#include <QString>
#include <optional>

// Where a window was left, kept as text in the settings ("x,y,width,height,maximised") so that a
// person can read and mend it.
struct TWindowPlace {
    QRect Geometry;
    bool Maximized = false;

    QString ToText() const;
    // Nothing for a text that is not five whole numbers, or an empty size.
    static std::optional<TWindowPlace> FromText(const QString& text);
    // The place inside the free area of the screen: too big shrinks (never below minimum), and a
    // window left off the screen comes back onto it.
    static QRect Fit(const QRect& geometry, const QRect& freeArea, const QSize& minimum);
};
