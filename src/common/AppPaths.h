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
    // True when files can be created in ExeDir (a portable install, the build tree). Tried with
    // a real file once per folder: permission bits say nothing to a privileged user. Always false
    // in an installed copy (InstalledMarker beside the executable): its folder belongs to the
    // package manager, even when root runs the program.
    bool ExeDirWritable() const;
    // The file the install rules put beside the executable.
    static constexpr const char* InstalledMarker = "installed-copy";
    // Where the user's own files live, with a trailing "/": ExeDir when it is writable, else
    // the per-user XDG folders of the program (configuration: the settings file; data: logs,
    // remembered and user formats).
    QString ConfigDir() const;
    QString UserDataDir() const;
    QString LogDir() const;        // UserDataDir + "Log/"
    QString SettingsFile() const;  // UserFile(ConfigDir, "Zorbin.ini")
    // A file the program writes for the user (FormatDefault.ini, UserFormat.dat): the one
    // beside the executable when that folder is writable, else the copy in UserDataDir, which
    // starts as a copy of the one beside the executable when there is one.
    QString UserFile(const QString& name) const;
    QString LibAVDir() const;  // ExeDir + "LibAV"
    QString SkinDir() const;   // ExeDir + "skin/"
    // The user's documents folder with a trailing "/", or empty when unknown.
    QString DocumentsDir() const;

    // A data file beside the executable, each path component matched without regard to
    // letter case ("Skin/Format/x.png" finds "skin/Format/X.PNG"). When nothing matches,
    // the path as given under ExeDir.
    QString DataFile(const QString& relativePath) const;

    // The XDG folders of the program, whoever runs it (zorbin, zorbin-cli, zorbin-task).
    static QString XdgConfigDir();
    static QString XdgDataDir();

private:
    AppPaths();
    QString UserFileIn(const QString& folder, const QString& name) const;

    QString exeDir_;
    mutable int exeDirWritable_ = -1;  // -1 until tried
    QString documentsDir_;
    bool documentsOverridden_ = false;
};

// Finds a path below base, matching each component of relativePath without regard to case.
// Returns the existing path, or an empty text when some component has no match.
QString FindPathNoCase(const QString& base, const QString& relativePath);

// Makes sure a folder path ends with "/".
QString WithTrailingSlash(const QString& path);
