#pragma once

#include <QStringList>

// The lines of the system-information block, in order: a rule of 69 "=", system version,
// memory, language, country, screen size, Flash Player (always empty here), program version,
// the rule again and an empty line. Labels are padded to 17 characters.
QStringList SystemInfoLines();

// Writes SystemInfoLines() to the program log with LogInfo.
void LogSystemInfo();
