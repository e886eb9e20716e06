#pragma once

#include <memory>

#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "common/AppPaths.h"

// The program log and the settings of one run, started the way every Zorbin program starts
// them (logs rotated, log1.txt opened, settings read and completed) and ended in reverse order,
// whichever way the run returns. When the program folder cannot be written they live in the
// user's XDG folders, and the log says so; what still cannot be written is reported in the log
// or, failing that, on standard error.
class TProgramGlobals {
public:
    // What the run does with the settings file: complete it (missing keys written, default
    // folders made), or only read it (commands that only read leave it and the folders alone).
    enum class TSettingsUse { Complete, ReadOnly };

    explicit TProgramGlobals(const AppPaths& paths, TSettingsUse use = TSettingsUse::Complete);
    ~TProgramGlobals();
    TProgramGlobals(const TProgramGlobals&) = delete;
    TProgramGlobals& operator=(const TProgramGlobals&) = delete;

private:
    std::unique_ptr<THalvLog> log_;
    std::unique_ptr<TProgramSettings> settings_;
};
