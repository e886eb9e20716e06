#pragma once

#include <QString>
#include <QStringList>
#include <utility>

#include "profiles/FileOption.h"
#include "profiles/FormatInfo.h"

inline constexpr int kMaxUserFormats = 99;

// Where the catalogue and the remembered settings are read from and written to. An empty path
// stands for the file of that name in the program's folder, looked up when it is used.
struct TProfileFiles {
    QString Catalogue;    // Format.dat
    QString UserFormats;  // UserFormat.dat
    QString Groups;       // Group.dat
    QString Defaults;     // FormatDefault.ini
};

// What one LoadProfiles call could not read, one text per file (empty = read whole).
struct TProfileLoadFaults {
    QString Catalogue;
    QString UserFormats;
    QString Groups;
};

// The format catalogue and the current output settings of one run. The program makes one and hands
// it by reference to the list, the windows and the command line; tests make their own. Only the
// thread that owns it touches it, so there is no lock.
class TProfileState {
public:
    TProfileState() = default;
    // loadIcons false leaves the format and group pictures unloaded (no one shows them).
    explicit TProfileState(TProfileFiles files, bool loadIcons = true)
        : files_(std::move(files)), loadIcons_(loadIcons) {}

    TFormatList Catalogue;    // Format.dat
    TFormatList UserFormats;  // UserFormat.dat, at most kMaxUserFormats entries
    TGroupList Groups;        // Group.dat
    TFormatInfo CurrentFormat;
    TFileOption CurrentOptions;  // only the output part is used

    // Start-up: the catalogue, the user formats, the remembered settings (default format 1001), the
    // current format and the groups, in that order. Every fault is collected in errors (texts for the
    // user and the log) and, by file, in faults; what could be read stays loaded.
    bool LoadProfiles(QStringList* errors = nullptr, TProfileLoadFaults* faults = nullptr);
    // Main window closing: the catalogue's Skip flags and the remembered settings are written back.
    bool SaveProfiles(QStringList* errors = nullptr) const;

    // --- The catalogue ---
    // Copies the format with this ID into out: IDs above 4000 from the user formats, the others from
    // the catalogue. Returns false and leaves out unchanged when no format has the ID.
    bool FindFormat(int id, TFormatInfo& out) const;
    // Empties the user formats and reads the user format file again (after adding or deleting one).
    bool ReloadUserFormats(QString* error = nullptr);
    // Reads the group file into Groups (cleared first); the groups read before a fault stay.
    bool LoadGroups(QString* error = nullptr);
    void ClearGroups();
    // Recomputes IsEmpty of every group that is not of FormatType 2 from the catalogue's Skip flags.
    void MarkEmptyGroups();
    // Number of groups of that FormatType that are not empty.
    int CountVisibleGroups(int formatType) const;
    // Writes the catalogue's Skip flags into the catalogue file.
    bool SaveSkipFlags(QString* error = nullptr) const;

    // --- The remembered settings ---
    // Fills the format-related fields of options from the format with this ID; other fields stay.
    // An unknown ID gives empty texts and zero numbers.
    void FormatToOptions(int id, TZorbinOutPutOptions& options) const;
    // Reads the remembered settings into CurrentOptions; keys that are missing take the values of
    // the default format. A missing file gives the default format's settings.
    void LoadFormatDefaults(int defaultId);
    // Writes CurrentOptions' format, video and audio keys (all but "Recent").
    bool SaveFormatDefaults(QString* error = nullptr) const;
    // The current format's own settings into CurrentOptions' output part.
    void ResetCurrentOptions();
    // IDs of recently used formats, most recent first.
    QStringList RecentFormats() const;
    // Moves or adds the ID to the front; the list keeps at most 12.
    bool AddRecentFormat(int id, QString* error = nullptr) const;
    bool RemoveRecentFormat(int id, QString* error = nullptr) const;

    // Copies CurrentOptions into one list entry, rescaling and re-rendering its watermark when its
    // output size changes.
    void ApplyCurrentOptions(TFileOption& entry) const;

    // The paths in use.
    QString CataloguePath() const;
    QString UserFormatsPath() const;
    QString GroupsPath() const;
    QString DefaultsPath() const;

private:
    TProfileFiles files_;
    bool loadIcons_ = true;
};
