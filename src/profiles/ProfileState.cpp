/*
 * Keeps the format catalogue, the user formats, the groups and the current output options
 * together, and ties each of them to its file. That file is the path given at construction or,
 * when that path is empty, the path a fallback function returns. LoadProfiles reads everything in
 * a fixed order, because later steps look formats up in lists that earlier steps filled. Faults
 * are gathered per file and do not stop the load. The recent-format list is never held in memory:
 * each call reads or rewrites the defaults file directly.
 */
#include "profiles/ProfileState.h"

#include "profiles/ApplyOptions.h"
#include "profiles/FormatDatabase.h"
#include "profiles/FormatDefaults.h"

namespace {

// The fallback is called only when the path is empty, so an explicit path never triggers a lookup
// of the program's folder.
QString OrDefault(const QString& path, QString (*fallback)()) { return path.isEmpty() ? fallback() : path; }

}  // namespace

QString TProfileState::CataloguePath() const { return OrDefault(files_.Catalogue, CatalogueFilePath); }
QString TProfileState::UserFormatsPath() const { return OrDefault(files_.UserFormats, UserFormatFilePath); }
QString TProfileState::GroupsPath() const { return OrDefault(files_.Groups, GroupFilePath); }
QString TProfileState::DefaultsPath() const { return OrDefault(files_.Defaults, FormatDefaultsFilePath); }

bool TProfileState::LoadProfiles(QStringList* errors, TProfileLoadFaults* faults) {
    TProfileLoadFaults found;
    // Only the catalogue is cleared here; ReloadUserFormats clears the user list itself, and
    // LoadGroups relies on the group loader.
    ClearFormatList(Catalogue);
    LoadFormatList(CataloguePath(), Catalogue, &found.Catalogue, loadIcons_);
    ReloadUserFormats(&found.UserFormats);
    // A user format file that is not XML at all could never be added to again: it goes aside and
    // its fault says where.
    if (!found.UserFormats.isEmpty()) {
        const QString aside = SetAsideUnreadableFormatList(UserFormatsPath());
        if (!aside.isEmpty())
            found.UserFormats +=
                QString(" The damaged file was set aside as %1; new user formats go to a new file.")
                    .arg(aside);
    }
    // This must come after both format lists are loaded, because FormatToOptions looks the default
    // and remembered IDs up through FindFormat in those lists.
    LoadFormatDefaults(kDefaultFormatID);
    // A remembered format that no longer exists leaves the current format empty.
    CurrentFormat = TFormatInfo();
    // This runs after LoadFormatDefaults so that it uses the FormatID just read from the defaults
    // file.
    FindFormat(CurrentOptions.FormatID, CurrentFormat);
    LoadGroups(&found.Groups);
    // This needs both Groups and Catalogue, so it can only run after both have been loaded.
    MarkEmptyGroups();
    bool ok = true;
    // Faults are reported in the order catalogue, user formats, groups. LoadFormatDefaults returns
    // nothing, so the defaults file never adds a fault.
    for (const QString* fault : {&found.Catalogue, &found.UserFormats, &found.Groups}) {
        if (fault->isEmpty()) continue;
        ok = false;
        if (errors) errors->append(*fault);
    }
    // Faults are copied even when all three are empty, so a caller can always rely on them being
    // cleared.
    if (faults) *faults = found;
    return ok;
}

bool TProfileState::SaveProfiles(QStringList* errors) const {
    bool ok = true;
    // The same error text is reused for both saves. A failed skip-flag save does not prevent the
    // defaults from being written.
    QString error;
    if (!SaveSkipFlags(&error)) {
        ok = false;
        if (errors) errors->append(error);
    }
    if (!SaveFormatDefaults(&error)) {
        ok = false;
        if (errors) errors->append(error);
    }
    return ok;
}

bool TProfileState::FindFormat(int id, TFormatInfo& out) const {
    // The ID alone picks the list, so a user format with an ID at or below kLastCatalogueID is
    // never found. Within a list the first matching entry wins.
    const TFormatList& list = id > kLastCatalogueID ? UserFormats : Catalogue;
    for (const TFormatInfo& info : list) {
        if (info.ID == id) {
            out = info;
            return true;
        }
    }
    return false;
}

bool TProfileState::ReloadUserFormats(QString* error) {
    ClearFormatList(UserFormats);
    return LoadFormatList(UserFormatsPath(), UserFormats, error, loadIcons_);
}

bool TProfileState::LoadGroups(QString* error) {
    return ::LoadGroups(GroupsPath(), Groups, error, loadIcons_);
}

void TProfileState::ClearGroups() {
    Groups.clear();
    // clear alone keeps the allocated capacity; shrink_to_fit releases it.
    Groups.shrink_to_fit();
}

void TProfileState::MarkEmptyGroups() { ::MarkEmptyGroups(Groups, Catalogue); }

int TProfileState::CountVisibleGroups(int formatType) const {
    return ::CountVisibleGroups(Groups, formatType);
}

bool TProfileState::SaveSkipFlags(QString* error) const {
    return ::SaveSkipFlags(CataloguePath(), Catalogue, error);
}

void TProfileState::FormatToOptions(int id, TZorbinOutPutOptions& options) const {
    TFormatInfo info;
    // The result is ignored on purpose: an unknown ID leaves info default-constructed, and that is
    // what gets converted.
    FindFormat(id, info);
    FormatInfoToOptions(id, info, options);
}

void TProfileState::LoadFormatDefaults(int defaultId) {
    // The fallback starts from CurrentOptions, so fields the format does not set keep their
    // present values when the file lacks them.
    TZorbinOutPutOptions defaults = CurrentOptions;
    FormatToOptions(defaultId, defaults);
    ReadFormatDefaults(DefaultsPath(), defaults, CurrentOptions);
    // Not stored: the remembered format says whether its size is a device's box.
    TZorbinOutPutOptions remembered;
    FormatToOptions(CurrentOptions.FormatID, remembered);
    CurrentOptions.SizeLimit = remembered.SizeLimit;
}

bool TProfileState::SaveFormatDefaults(QString* error) const {
    return WriteFormatDefaults(DefaultsPath(), CurrentOptions, error);
}

void TProfileState::ResetCurrentOptions() { FormatToOptions(CurrentFormat.ID, CurrentOptions); }

QStringList TProfileState::RecentFormats() const { return ReadRecentFormats(DefaultsPath()); }

bool TProfileState::AddRecentFormat(int id, QString* error) const {
    return PushRecentFormat(DefaultsPath(), id, error);
}

bool TProfileState::RemoveRecentFormat(int id, QString* error) const {
    return DropRecentFormat(DefaultsPath(), id, error);
}

void TProfileState::ApplyCurrentOptions(TFileOption& entry) const { ApplyOptions(CurrentOptions, entry); }
