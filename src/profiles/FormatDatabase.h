#pragma once

#include <QString>

#include "profiles/FormatInfo.h"

// File names of the catalogue beside the executable.
inline const QString kCatalogueFileName = QStringLiteral("Format.dat");
inline const QString kUserFormatFileName = QStringLiteral("UserFormat.dat");
inline const QString kGroupFileName = QStringLiteral("Group.dat");

// Paths of the three files in the executable's folder (matched without regard to letter case);
// UserFormat.dat among the user's files (AppPaths::UserFile).
QString CatalogueFilePath();
QString UserFormatFilePath();
QString GroupFilePath();

// Appends one record per child element of the file's root. A missing file leaves the list as it
// is and succeeds. On a fault (not XML, a missing or invalid value) the records read before it
// stay, the faulty one is not added, and error receives a text for the user and the log. A record
// with an impossible default (CheckFormatValues) is left out, the others still load, and the
// call reports the first such record. withIcons false leaves IconImage null.
bool LoadFormatList(const QString& path, TFormatList& list, QString* error = nullptr, bool withIcons = true);

// Appends a record element for info to the file, creating it with a "product" root when missing.
// A file that exists but cannot be parsed is left untouched and the call fails.
bool AppendFormat(const TFormatInfo& info, const QString& path, QString* error = nullptr);

// Removes the first record element whose "ID" is id. Nothing happens without a file or a match.
bool DeleteFormat(int id, const QString& path, QString* error = nullptr);

// Writes each format's Skip flag ("-1"/"0") into the matching record of the file; every other byte
// of the file stays as it was.
bool SaveSkipFlags(const QString& path, const TFormatList& catalogue, QString* error = nullptr);

// A user format file that is not XML at all can never be read or added to: it is moved aside
// (".bad", ".bad2"... beside it) so the next user format starts a new file. Returns the name it
// was moved to; empty when the file is missing, is XML, or could not be moved.
QString SetAsideUnreadableFormatList(const QString& path);

void ClearFormatList(TFormatList& list);

// Reads a group file into groups (cleared first). A missing or malformed file is an error;
// the groups read before the fault stay. withIcons false leaves IconImage null.
bool LoadGroups(const QString& path, TGroupList& groups, QString* error = nullptr, bool withIcons = true);

// Recomputes IsEmpty of every group that is not of FormatType 2 from the catalogue's Skip flags.
void MarkEmptyGroups(TGroupList& groups, const TFormatList& catalogue);

// Number of groups of that FormatType that are not empty.
int CountVisibleGroups(const TGroupList& groups, int formatType);

// Loads a picture "skin/Format/<name>.png" beside the executable; a null image when there is none.
QImage LoadFormatIcon(const QString& name);
