#pragma once

#include <QString>
#include <QStringList>

// What a killed or crashed conversion leaves behind: hidden output files (".NAME.<pid>-<n>.part")
// in the output folders it used, and its work folders in the temporary folder. Every run notes
// its output folders in a small record file in the user's data folder, so that the next start,
// of the window or of the command line, knows where to look. Only what belongs to a process
// that is gone is removed; a conversion that still runs keeps its files.
class TOutputLeftovers {
public:
    // Folders the record keeps, the most recent first.
    static constexpr int kMaxFolders = 64;
    // Work folders in the temporary folder: the prefix, then the owner's process number and "-".
    static constexpr const char* kWorkFolderPrefixes[] = {".zorbinwm", "zorbin-cli-names-", "zorbin-passes-",
                                                          "zorbin-parts-", "zorbin-subpictures-"};

    // recordFile: where the output folders are noted (see RecordFileIn).
    explicit TOutputLeftovers(QString recordFile);

    static QString RecordFileIn(const QString& userDataDir);
    // "<prefix><pid>-XXXXXX": the template of a work folder of this process in folder.
    static QString WorkFolderTemplate(const QString& folder, const char* prefix);

    // Adds folders to the record; false with error when it cannot be written.
    bool NoteFolders(const QStringList& folders, QString* error = nullptr);
    QStringList RecordedFolders() const;
    // Removes the leftovers of processes that are gone from the recorded folders, from
    // extraFolders and from tempFolder's work folders (tempFolder empty: the system's).
    // Returns the paths removed.
    QStringList Clean(const QStringList& extraFolders = {}, QString tempFolder = QString()) const;
    // A sentence telling the user what Clean removed; empty when nothing was.
    static QString Report(const QStringList& removed);

private:
    QString recordFile_;
};
