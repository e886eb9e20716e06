#pragma once

#include <QString>

// Makes sure the engine's media libraries are loaded, from folder when they are not yet;
// false with the loader's text otherwise.
bool LoadMediaLibraries(const QString& folder, QString* error);
