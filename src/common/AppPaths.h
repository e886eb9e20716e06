#pragma once

#include <QString>

// Where the program finds and keeps its files. Every component asks this one object,
// so tests can point a whole run at a temporary folder.
class AppPaths {
public:
    // The process-wide instance; starts at the executable's folder.
    static AppPaths& Instance();

    // Points every path below at another folder (tests, the command-line --home option).
    void SetExeDir(const QString& dir);
    // Overrides the user's documents folder; an empty text means "unknown".
    void SetDocumentsDir(const QString& dir);

    // Folder of the executable, with a trailing "/".
    QString ExeDir() const;
    QString LogDir() const;          // ExeDir + "Log/"
    QString SettingsFile() const;    // ExeDir + "Zorbin.ini"
    QString LibAVDir() const;        // ExeDir + "LibAV"
    QString SkinDir() const;         // ExeDir + "skin/"
    // The user's documents folder with a trailing "/", or empty when unknown.
    QString DocumentsDir() const;

    // A data file beside the executable, each path component matched without regard to
    // letter case ("Skin/Format/x.png" finds "skin/Format/X.PNG"). When nothing matches,
    // the path as given under ExeDir.
    QString DataFile(const QString& relativePath) const;

private:
    AppPaths();
    QString exeDir_;
    QString documentsDir_;
    bool documentsOverridden_ = false;
};

// Finds a path below base, matching each component of relativePath without regard to case.
// Returns the existing path, or an empty text when some component has no match.
QString FindPathNoCase(const QString& base, const QString& relativePath);

// Makes sure a folder path ends with "/".
QString WithTrailingSlash(const QString& path);
