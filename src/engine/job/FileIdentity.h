#pragma once

#include <string>

#include "engine/core/FileIdentity.h"

// The identity of the local file a name (plain path, "file:" or "unicode:" address) stands for;
// unknown for other protocols and missing files. With requireRegular, an existing file that is
// not a regular one (pipe, device, folder) raises EEngineError naming it.
TFileIdentity FileIdentityOf(const std::string& name, bool requireRegular);
