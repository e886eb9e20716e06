#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include "app/PrivateFolder.h"
#include "base/HalvLog.h"
#include "common/AppPaths.h"

TSingleInstance::TSingleInstance(const QString& lockFolder)
    : lock_(lockFolder.isEmpty() ? QString() : WithTrailingSlash(lockFolder) + LockFileBaseName()) {
    // An instance may run for days: only a lock whose process is gone counts as stale.
    lock_.setStaleLockTime(0);
}

bool TSingleInstance::Acquire() {
    if (lock_.tryLock(0)) return true;
    if (lock_.error() == QLockFile::LockFailedError) return false;
    LogError(QStringLiteral("Cannot create the instance lock %1").arg(lock_.fileName()));
    return true;
}

QString TSingleInstance::LockFileBaseName() {
    // The temporary folder is shared by every user: one user's instance must not keep another's
    // from starting.
    return QStringLiteral("%1-%2.lock").arg(InstanceGuid).arg(getuid());
}

QString TSingleInstance::DefaultLockFolder() {
    // Asking Qt for the runtime folder without XDG_RUNTIME_DIR prints a warning; a second
    // instance leaves without a word.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
    }
    // Never the shared temporary folder: another user could hold the lock there or listen in
    // place of the running instance and read the paths handed to it.
    const QString own = TPrivateFolder::DefaultPath();
    QString problem;
    if (TPrivateFolder::Ensure(own, &problem)) return own;
    LogError("No private folder for the instance lock: " + problem);
    return QString();
}
