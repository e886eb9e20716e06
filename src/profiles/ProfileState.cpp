#include "profiles/ProfileState.h"

#include "profiles/FormatDatabase.h"
#include "profiles/FormatDefaults.h"

TProfileState& Profiles() {
    static TProfileState state;
    return state;
}

void ResetProfiles() {
    TProfileState& state = Profiles();
    IWaterMarkRenderer* renderer = state.WaterMarkRenderer;
    state = TProfileState();
    state.WaterMarkRenderer = renderer;
}

bool LoadProfiles(QStringList* errors) {
    TProfileState& state = Profiles();
    bool ok = true;
    auto note = [&](bool success, const QString& error) {
        if (success) return;
        ok = false;
        if (errors) errors->append(error);
    };
    QString error;
    ClearFormatList(state.Catalogue);
    note(LoadFormatList(CatalogueFilePath(), state.Catalogue, &error), error);
    ClearFormatList(state.UserFormats);
    note(LoadFormatList(UserFormatFilePath(), state.UserFormats, &error), error);
    LoadFormatDefaults(kDefaultFormatID);
    // A remembered format that no longer exists leaves the current format empty.
    state.CurrentFormat = TFormatInfo();
    FindFormat(state.CurrentOptions.FormatID, state.CurrentFormat);
    note(LoadGroups(&error), error);
    MarkEmptyGroups();
    return ok;
}

bool SaveProfiles(QStringList* errors) {
    bool ok = true;
    QString error;
    if (!SaveSkipFlags(CatalogueFilePath(), &error)) {
        ok = false;
        if (errors) errors->append(error);
    }
    if (!SaveFormatDefaults(&error)) {
        ok = false;
        if (errors) errors->append(error);
    }
    return ok;
}
