#pragma once

#include <QString>

// How another version stands to the program's own, as CompareVersions reports it.
enum TVersionOrder {
    voUnreadable = -1,  // one of the texts is not a version
    voEqual = 0,
    voOlder = 1,  // the other version is older than the own one
    voNewer = 2,  // the other version is newer
};

// True when text (blanks around it ignored) is dot-separated decimal numbers: "2", "2.0.10".
bool IsVersionText(const QString& text);

// Compares two dot-separated versions number by number ("2.0.10" is newer than "2.0.9", "2.1"
// equals "2.1.0"). Numbers of any length compare exactly; nothing is read into a fixed-size
// integer, so a long text cannot overflow.
TVersionOrder CompareVersions(const QString& own, const QString& other);
