#pragma once

#include <QString>
#include <QStringList>

#include "profiles/FileOption.h"
#include "profiles/FormatInfo.h"

// FormatDefault.ini: the remembered output settings and the recently used formats. These are the
// file's readers and writers; TProfileState decides which file and which settings.

inline const QString kFormatDefaultsFileName = QStringLiteral("FormatDefault.ini");
inline constexpr int kMaxRecentFormats = 12;

// Path of FormatDefault.ini among the user's files (AppPaths::UserFile).
QString FormatDefaultsFilePath();

// Fills the format-related fields of options from info, the format with this ID (an empty record
// when no format has it); other fields stay.
void FormatInfoToOptions(int id, const TFormatInfo& info, TZorbinOutPutOptions& options);

// Reads the file's format, video and audio keys into current; a missing key, or a missing or
// unreadable file, takes the value of defaults.
void ReadFormatDefaults(const QString& path, const TZorbinOutPutOptions& defaults,
                        TZorbinOutPutOptions& current);

// Writes current's format, video and audio keys (all but "Recent"). False with an error text when
// the file cannot be written.
bool WriteFormatDefaults(const QString& path, const TZorbinOutPutOptions& current, QString* error = nullptr);

// IDs of recently used formats, most recent first.
QStringList ReadRecentFormats(const QString& path);
// Moves or adds the ID to the front; the list keeps at most 12.
bool PushRecentFormat(const QString& path, int id, QString* error = nullptr);
bool DropRecentFormat(const QString& path, int id, QString* error = nullptr);
