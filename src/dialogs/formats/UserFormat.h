#pragma once

#include <QString>

#include "profiles/FileOption.h"
#include "profiles/FormatInfo.h"

// The first user format's ID; later ones count on from the highest one stored.
inline constexpr int kFirstUserFormatID = 4001;

// 4001 without user formats, else one more than the larger of 4001 and the highest user ID.
int NextUserFormatID(const TFormatList& userFormats);

// A user format saved from the current format and the current settings: the format's lists,
// extension, icon and flags, the settings' values, the given name and description (blanks around
// them dropped), in the user-defined group.
TFormatInfo MakeUserFormat(const TFormatInfo& current, const TZorbinOutPutOptions& options,
                           const QString& name, const QString& description, const TFormatList& userFormats);
