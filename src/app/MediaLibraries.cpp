#include "app/MediaLibraries.h"

#include "engine/core/FFLoader.h"

bool LoadMediaLibraries(const QString& folder, QString* error) {
    TFFLoader& loader = TFFLoader::Instance();
    if (loader.LibrariesLoaded(AllLibraries)) return true;
    loader.SetLibraryFolder(folder.toStdString());
    if (loader.LoadLibraries(AllLibraries)) return true;
    if (error) *error = QString::fromStdString(loader.LastLoadError());
    return false;
}
