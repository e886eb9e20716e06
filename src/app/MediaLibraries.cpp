#include "app/MediaLibraries.h"

#include "engine/core/FFLoader.h"
#include "engine/filters/NativeEqualizer.h"

bool LoadMediaLibraries(const QString& folder, QString* error) {
    TFFLoader& loader = TFFLoader::Instance();
    if (!loader.LibrariesLoaded(AllLibraries)) {
        loader.SetLibraryFolder(folder.toStdString());
        if (!loader.LoadLibraries(AllLibraries)) {
            if (error) *error = QString::fromStdString(loader.LastLoadError());
            return false;
        }
    }
    // The loader registers "rotate" itself; brightness/contrast and hue/saturation are the
    // program's to register, so graph texts the builder writes can use them.
    RegisterNativeEq();
    RegisterNativeHue();
    return true;
}
