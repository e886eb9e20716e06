#pragma once

#include <QString>

// True when the folder lies on a CD or DVD (an ISO 9660 or UDF file system), where converted
// files and snapshots cannot be written.
bool IsOpticalDriveFolder(const QString& folder);
