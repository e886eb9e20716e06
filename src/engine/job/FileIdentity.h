#pragma once

#include <cstdint>
#include <string>

// What identifies a file on its file system: hard links and symbolic links to one file share it.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool Known = false;  // false for addresses that are not local files, or files that do not exist
    bool operator==(const TFileIdentity& other) const {
        return Known && other.Known && Device == other.Device && Inode == other.Inode;
    }
};

// The identity of the local file a name (plain path, "file:" or "unicode:" address) stands for;
// unknown for other protocols and missing files. With requireRegular, an existing file that is
// not a regular one (pipe, device, folder) raises EEngineError naming it.
TFileIdentity FileIdentityOf(const std::string& name, bool requireRegular);
