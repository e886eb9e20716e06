#pragma once

// Where a local output file is written: under a hidden, unique name in the output's folder while
// the task runs, moved to its final name only when the task ends well. The move never replaces a
// file unless the user chose to overwrite: a name taken meanwhile gets the next free numbered
// name instead. An earlier file of the final name thus survives a failure, a stop, a crash or a
// killed process; at worst the hidden file stays behind, named so that the next start can tell
// whether its process is gone (see IsAbandonedTemp).

#include <sys/types.h>

#include <cstdint>
#include <string>

class TOutputTarget {
public:
    // finalPath: the file system path the output is to have in the end.
    explicit TOutputTarget(std::string finalPath);
    ~TOutputTarget();  // removes a hidden file that was never placed
    TOutputTarget(const TOutputTarget&) = delete;
    TOutputTarget& operator=(const TOutputTarget&) = delete;

    // The path the output is to have; after Commit, the path it was placed at (a numbered name
    // when the wanted one was taken, the folder's new place when it was moved meanwhile).
    const std::string& FinalPath() const { return finalPath_; }
    // The hidden file, in the output's folder wherever that folder is now; empty before Create
    // and after it was placed, kept or removed.
    std::string TempPath() const;
    // Size of the hidden file in bytes; -1 when there is none.
    int64_t TempSize() const;
    // Commit found the output's folder somewhere else than where it was when the file was made.
    bool FolderMoved() const { return folderMoved_; }

    // Creates the hidden file exclusively (never an existing one) and holds a lock on it while
    // it is ours. Throws EEngineError with shownName and the system's text.
    void Create(const std::string& shownName);
    // Moves the hidden file to the final name. With overwrite an existing file is replaced;
    // without, the first free "name(n).ext" is taken instead. When the move fails the result is
    // kept beside it under KeptName(FinalPath(), "new") and the EEngineError says so.
    void Commit(bool overwrite);
    // After a failure or a stop: a hidden file with a decodable picture or sound is kept under
    // KeptName(FinalPath(), "incomplete") (returned; the hidden path when even that move fails);
    // anything else is removed (empty result), so a broken file never fills the disk.
    std::string KeepIncomplete();
    // Removes the hidden file.
    void Discard();

    // "folder/name.<tag>.ext" ("folder/name.<tag>" without extension).
    static std::string KeptName(const std::string& finalPath, const char* tag);
    // "folder/name(n).ext", as the program numbers names everywhere.
    static std::string NumberedName(const std::string& path, int n);
    // The hidden name for finalName in one folder: ".<name>.<pid>-<random>.part", the name cut
    // short (at a character boundary) so that the whole stays within nameMax bytes.
    static std::string TempName(const std::string& finalName, pid_t pid, unsigned random, long nameMax);
    // The process that made a hidden file of TempName's shape; false for other names.
    static bool TempOwner(const std::string& name, pid_t& pid);
    // A hidden output file (path) whose process is gone and which nobody holds: safe to remove.
    static bool IsAbandonedTemp(const std::string& path);
    // The process pid still runs (or cannot be asked about, which counts as running).
    static bool ProcessAlive(pid_t pid);
    // Checks at set-up that the final path can receive a result: its folder exists and is
    // writable, it is not a folder, and without overwrite it does not exist. Throws EEngineError
    // with shownName and the system's text.
    static void CheckFinalPath(const std::string& finalPath, const std::string& shownName, bool overwrite);
    // The file system path an output or input name stands for (plain paths, "file:" and
    // "unicode:" addresses); empty for other protocols.
    static std::string LocalPath(const std::string& name);
    // The path with its folder resolved (links, ".", ".."), for comparing names; empty stays empty.
    static std::string CanonicalPath(const std::string& path);

private:
    // Moves the hidden file to name within the folder, never replacing a file.
    bool PlaceNoReplace(const std::string& name);
    // Puts the hidden file in place of the existing file name and removes that one; false when
    // there is no such file or the file system cannot swap names.
    bool ReplaceExisting(const std::string& name);
    // Moves the hidden file to a free "kept" name; returns its path (empty when that failed too).
    std::string KeepAs(const char* tag);
    // The folder's path now (it may have been moved since Create); removed: it is gone.
    std::string FolderNow(bool* removed = nullptr) const;
    void Release();  // closes the folder and the lock

    std::string finalPath_;
    std::string folder_;    // as it was when the hidden file was made
    std::string tempName_;  // within the folder; empty when there is no hidden file
    int folderFd_ = -1;     // the folder, followed wherever it is moved
    int lockFd_ = -1;       // the hidden file, locked while it is ours
    bool folderMoved_ = false;
};
