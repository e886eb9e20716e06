#pragma once

#include <QString>
#include <QStringList>

#include "profiles/FileOption.h"

inline const QString kFormatDefaultsFileName = QStringLiteral("FormatDefault.ini");
inline constexpr int kMaxRecentFormats = 12;

// Path of FormatDefault.ini among the user's files (AppPaths::UserFile).
QString FormatDefaultsFilePath();

// Fills the format-related fields of options from the format with this ID; other fields stay.
// An unknown ID gives empty texts and zero numbers.
void FormatToOptions(int id, TZorbinOutPutOptions& options);

// Reads FormatDefault.ini into CurrentOptions; keys that are missing take the values of the
// default format. A missing file gives the default format's settings.
void LoadFormatDefaults(int defaultId);

// Writes CurrentOptions' format, video and audio keys (all but "Recent"). False with an error
// text when the file cannot be written.
bool SaveFormatDefaults(QString* error = nullptr);

// The current format's own settings into CurrentOptions' output part.
void ResetCurrentOptions();

// IDs of recently used formats, most recent first.
QStringList RecentFormats();
// Moves or adds the ID to the front; the list keeps at most 12.
bool AddRecentFormat(int id, QString* error = nullptr);
bool RemoveRecentFormat(int id, QString* error = nullptr);
