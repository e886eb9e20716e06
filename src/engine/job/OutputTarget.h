#pragma once

// Where a local output file is written: under a hidden, unique name in the output's folder while
// the task runs, moved to its final name only when the task ends well or is stopped. An earlier
// file of the final name thus survives a failure, a crash or a killed process; at worst the
// hidden file stays behind.

#include <cstdint>
#include <string>

class TOutputTarget {
public:
    // finalPath: the file system path the output is to have in the end.
    explicit TOutputTarget(std::string finalPath);
    ~TOutputTarget();  // removes a hidden file that was never placed
    TOutputTarget(const TOutputTarget&) = delete;
    TOutputTarget& operator=(const TOutputTarget&) = delete;

    const std::string& FinalPath() const { return finalPath_; }
    // The hidden file; empty before Create and after it was placed, kept or removed.
    const std::string& TempPath() const { return tempPath_; }
    // Size of the hidden file in bytes; -1 when there is none.
    int64_t TempSize() const;

    // Creates the hidden file exclusively (never an existing one). Throws EEngineError with
    // shownName and the system's text.
    void Create(const std::string& shownName);
    // Moves the hidden file to the final name. Without overwrite an existing file of that name is
    // never replaced: the move then fails and the result is kept beside it under
    // KeptName(FinalPath(), "new"); the EEngineError says so.
    void Commit(bool overwrite);
    // After a failure: a non-empty hidden file is kept under KeptName(FinalPath(), "incomplete")
    // (returned), an empty one is removed (empty result).
    std::string KeepIncomplete();
    // Removes the hidden file.
    void Discard();

    // "folder/name.<tag>.ext" ("folder/name.<tag>" without extension).
    static std::string KeptName(const std::string& finalPath, const char* tag);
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
    // Moves the hidden file to a free "kept" name; returns it (empty when that failed too).
    std::string KeepAs(const char* tag);

    std::string finalPath_;
    std::string tempPath_;
};
