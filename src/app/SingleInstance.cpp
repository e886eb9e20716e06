#include "app/SingleInstance.h"

#include "app/base/HalvLog.h"
#include "common/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

TSingleInstance::TSingleInstance(const QString& lockFolder)
    : lock_(WithTrailingSlash(lockFolder) + InstanceGuid + ".lock") {
    // An instance may run for days: only a lock whose process is gone counts as stale.
    lock_.setStaleLockTime(0);
}

bool TSingleInstance::Acquire() {
    if (lock_.tryLock(0)) return true;
    if (lock_.error() == QLockFile::LockFailedError) return false;
    LogError(QStringLiteral("Cannot create the instance lock %1").arg(lock_.fileName()));
    return true;
}

QString TSingleInstance::DefaultLockFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
    return QDir::tempPath();
}
