#include "base/media/MediaLibraries.h"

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
    // Brightness/contrast and hue/saturation are the program's to register, so graph texts the
    // builder writes can use them; registering again keeps the earlier registration.
    RegisterNativeEq();
    RegisterNativeHue();
    return true;
}
