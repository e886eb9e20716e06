/*
 * Splits the comma lists stored in format records.
 */
#include "profiles/FormatInfo.h"

QStringList SplitCommaList(const QString& list) {
    QStringList items;
    qsizetype start = 0;
    for (qsizetype comma = list.indexOf(','); comma >= 0; comma = list.indexOf(',', start)) {
        // Example: "a,,b," gives "a", then "b", then a final empty item.
        if (comma > start) items << list.mid(start, comma - start);
        start = comma + 1;
    }
    items << list.mid(start);
    return items;
}
