#pragma once

#include <QStringList>

#include "profiles/FileOption.h"
#include "profiles/FormatInfo.h"

class IWaterMarkRenderer;

// The program's one format catalogue and current output settings. This object owns them for the
// whole run; only the main thread touches them, so there is no lock.
struct TProfileState {
    TFormatList Catalogue;    // Format.dat
    TFormatList UserFormats;  // UserFormat.dat, at most kMaxUserFormats entries
    TGroupList Groups;        // Group.dat
    TFormatInfo CurrentFormat;
    TFileOption CurrentOptions;  // only the output part is used
    // Installed by the video edit window; borrowed, may be null (then images are not re-rendered).
    IWaterMarkRenderer* WaterMarkRenderer = nullptr;
};

inline constexpr int kMaxUserFormats = 99;

// The single instance.
TProfileState& Profiles();

// Empties the lists and puts the current settings back to a fresh state (program end, tests).
void ResetProfiles();

// Start-up: the catalogue, the user formats, the remembered settings (default format 1001), the
// current format and the groups, in that order. Every fault is collected in errors (texts for the
// user and the log); what could be read stays loaded.
bool LoadProfiles(QStringList* errors = nullptr);

// Main window closing: the catalogue's Skip flags and the remembered settings are written back.
bool SaveProfiles(QStringList* errors = nullptr);
