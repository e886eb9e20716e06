#include "dialogs/ShutdownRequest.h"

#include <QProcess>

#include "base/HalvLog.h"

bool TSystemShutdown::RequestShutdown() {
    if (QProcess::startDetached("systemctl", {"poweroff"})) return true;
    LogError("Cannot request the system shutdown");
    return false;
}
