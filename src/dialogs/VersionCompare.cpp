#include "dialogs/VersionCompare.h"

#include <QStringList>

namespace {

// The numbers of a version without their leading zeros; empty when the text is not a version.
QStringList VersionNumbers(const QString& text) {
    const QStringList parts = text.trimmed().split('.');
    QStringList numbers;
    for (const QString& part : parts) {
        if (part.isEmpty()) return {};
        for (const QChar c : part)
            if (c < u'0' || c > u'9') return {};
        qsizetype first = 0;
        while (first + 1 < part.size() && part[first] == u'0') ++first;
        numbers << part.mid(first);
    }
    return numbers;
}

// Compares two numbers written without leading zeros: the longer is larger, else digit by digit.
int CompareNumbers(const QString& a, const QString& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b);
}

}  // namespace

bool IsVersionText(const QString& text) { return !VersionNumbers(text).isEmpty(); }

TVersionOrder CompareVersions(const QString& own, const QString& other) {
    const QStringList mine = VersionNumbers(own);
    const QStringList theirs = VersionNumbers(other);
    if (mine.isEmpty() || theirs.isEmpty()) return voUnreadable;
    const qsizetype count = qMax(mine.size(), theirs.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A missing number counts as 0.
        const QString a = i < mine.size() ? mine[i] : QStringLiteral("0");
        const QString b = i < theirs.size() ? theirs[i] : QStringLiteral("0");
        const int order = CompareNumbers(a, b);
        if (order != 0) return order < 0 ? voNewer : voOlder;
    }
    return voEqual;
}
