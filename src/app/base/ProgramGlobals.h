#pragma once

#include <memory>

#include "app/base/HalvLog.h"
#include "app/base/ProgramSettings.h"
#include "common/AppPaths.h"

// The program log and the settings of one run, started the way every Zorbin program starts
// them (logs rotated, log1.txt opened, settings read and completed) and ended in reverse order,
// whichever way the run returns.
class TProgramGlobals {
public:
    explicit TProgramGlobals(const AppPaths& paths) {
        RotateLogs(paths.LogDir());
        log_ = std::make_unique<THalvLog>(LogFileName(paths.LogDir(), 1));
        ProgramLog = log_.get();
        settings_ = std::make_unique<TProgramSettings>(paths.SettingsFile());
        settings_->Load(paths.DocumentsDir(), paths.ExeDir());
        ProgramSettings = settings_.get();
    }
    ~TProgramGlobals() {
        ProgramSettings = nullptr;
        settings_.reset();
        ProgramLog = nullptr;
        log_.reset();
    }
    TProgramGlobals(const TProgramGlobals&) = delete;
    TProgramGlobals& operator=(const TProgramGlobals&) = delete;

private:
    std::unique_ptr<THalvLog> log_;
    std::unique_ptr<TProgramSettings> settings_;
};
