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
