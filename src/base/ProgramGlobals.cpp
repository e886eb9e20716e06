/*
 * Starts and ends one run's log and settings as a single object. The constructor rotates the logs,
 * opens the first log file and reports folder problems, then makes the settings and either reads
 * or completes them. The destructor undoes this in reverse order, clearing each global pointer
 * before its object is freed.
 */
#include "base/ProgramGlobals.h"

#include <QDir>

TProgramGlobals::TProgramGlobals(const AppPaths& paths, TSettingsUse use) {
    const bool logFolder = RotateLogs(paths.LogDir());
    log_ = std::make_unique<THalvLog>(LogFileName(paths.LogDir(), 1));
    // Published before any LogError below, so those reports reach the new log.
    ProgramLog = log_.get();
    if (!logFolder)
        LogError(QStringLiteral("Cannot create the log folder %1; log lines go to standard error")
                     .arg(paths.LogDir()));
    if (!paths.ExeDirWritable())
        LogInfo(
            QStringLiteral("The program folder %1 cannot be written: the settings are kept in %2, the logs "
                           "and formats in %3")
                .arg(paths.ExeDir(), paths.ConfigDir(), paths.UserDataDir()));
    const bool complete = use == TSettingsUse::Complete;
    // The settings file's folder must exist for it to be saved.
    if (complete && !QDir().mkpath(paths.ConfigDir()))
        LogError(QStringLiteral("Cannot create the settings folder %1").arg(paths.ConfigDir()));
    settings_ = std::make_unique<TProgramSettings>(paths.SettingsFile());
    // The fall-back output folder, too, has to be somewhere the user can write.
    if (complete)
        settings_->Load(paths.DocumentsDir(), paths.UserDataDir());
    else
        settings_->Read(paths.DocumentsDir(), paths.UserDataDir());
    ProgramSettings = settings_.get();
}

// Settings go before the log, the reverse of the order they were made in; each global is cleared
// before its object is freed, so nothing reaches a freed object through it.
TProgramGlobals::~TProgramGlobals() {
    ProgramSettings = nullptr;
    settings_.reset();
    ProgramLog = nullptr;
    log_.reset();
}
