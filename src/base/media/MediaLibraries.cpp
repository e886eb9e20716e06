#include "base/media/MediaLibraries.h"

#include "engine/core/FFLoader.h"
#include "engine/filters/NativeEqualizer.h"

namespace {

bool LoadLibrarySet(const QString& folder, TLibrarySet set, QString* error) {
    TFFLoader& loader = TFFLoader::Instance();
    if (!loader.LibrariesLoaded(set)) {
        loader.SetLibraryFolder(folder.toStdString());
        if (!loader.LoadLibraries(set)) {
            if (error) *error = QString::fromStdString(loader.LastLoadError());
            return false;
        }
    }
    // Brightness/contrast and hue/saturation are the program's to register, so graph texts the
    // builder writes can use them; registering again keeps the earlier registration.
    RegisterNativeEq();
    RegisterNativeHue();
    return true;
}

}  // namespace

bool LoadMediaLibraries(const QString& folder, QString* error) {
    return LoadLibrarySet(folder, AllLibraries, error);
}

bool LoadFileMediaLibraries(const QString& folder, QString* error) {
    return LoadLibrarySet(folder, AllLibraries & ~LibraryBit(lkAVDevice), error);
}
