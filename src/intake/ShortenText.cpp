/*
 * Shortens a text to a pixel width by binary search over prefix lengths.
 */
#include "intake/ShortenText.h"

#include <QFontMetrics>

QString ShortenText(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    if (metrics.horizontalAdvance(dots) > width) return QString();
    // Binary search for the longest prefix that fits.
    int low = 0, high = static_cast<int>(text.size());
    while (low < high) {
        // Rounding up lets low move on each pass; low always names a prefix that fits, starting
        // with the empty one.
        const int mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + dots) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return text.left(low) + dots;
}
