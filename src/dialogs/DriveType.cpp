/*
 * Checks the folder's volume file system type, lowercased, against iso9660 and udf; an invalid
 * volume counts as not optical.
 */
#include "dialogs/DriveType.h"

#include <QStorageInfo>

bool IsOpticalDriveFolder(const QString& folder) {
    const QStorageInfo storage(folder);
    if (!storage.isValid()) return false;
    const QByteArray type = storage.fileSystemType().toLower();
    return type == "iso9660" || type == "udf";
}
