#pragma once

#include <QString>

// Start-up of the media engine as every Zorbin program does it: makes sure the engine's media
// libraries are loaded (from folder when they are not yet) and registers the native filters the
// builder's graph texts use ("nativeeq", "nativehue"; the loader registers "rotate" itself).
// False with the loader's text otherwise.
bool LoadMediaLibraries(const QString& folder, QString* error);

// The same for a program that only reads and writes files: the capture-device library, with the
// many libraries it pulls in, is left unloaded.
bool LoadFileMediaLibraries(const QString& folder, QString* error);
