/*
 * Binds the SDL library for a player and keeps a process-wide list of the full paths held, so that
 * no two loaders hold one file at once. LoadSDL checks that list under its lock, drops the
 * loader's previous binding, takes a handle on the already mapped library and checks its major
 * version. UnloadSDL and the destructor give the path back.
 */
#include "playback/sdl/SDLLoader.h"

#include <SDL.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/EngineError.h"

namespace {

// Full paths of the SDL libraries bound by any player.
struct TLoadedPaths {
    std::mutex Lock;  // guards Paths
    std::vector<std::string> Paths;
};

TLoadedPaths& LoadedPaths() {
    // Never deleted, so a loader destroyed during static teardown still finds the mutex and the
    // list alive.
    static TLoadedPaths* paths = new TLoadedPaths;  // outlives every player
    return *paths;
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

TSDLLoader::~TSDLLoader() { UnloadSDL(); }

bool TSDLLoader::LoadSDL(const std::string& folder, const std::string& fileName) {
    std::string fullPath = folder;
    if (!fullPath.empty() && fullPath.back() != '/') fullPath += '/';
    fullPath += fileName;
    // Rebinding the exact same path returns at once and keeps the existing handle.
    if (bound_ && fullPath == fullPath_) return true;

    TLoadedPaths& loaded = LoadedPaths();
    // The lock is held through the whole bind, so two loaders cannot both pass the check and claim
    // one path.
    std::lock_guard lock(loaded.Lock);
    if (std::any_of(loaded.Paths.begin(), loaded.Paths.end(),
                    [&](const std::string& p) { return SamePathIgnoringCase(p, fullPath); })) {
        lastError_ = FormatText("%s alreay loaded in another instance.", fullPath.c_str());
        return false;
    }
    // Give up whatever this loader held before binding the new path.
    if (!fullPath_.empty()) {
        auto own = std::find(loaded.Paths.begin(), loaded.Paths.end(), fullPath_);
        if (own != loaded.Paths.end()) loaded.Paths.erase(own);
    }
    // From here the old binding is gone even if the new bind fails, which leaves the loader
    // unbound.
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
    bound_ = false;
    fullPath_.clear();

    // SDL is linked; binding takes a handle on the mapped library and checks that it is the
    // generation the player was built for.
    void* module = dlopen(SDLLibraryFileName, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD returns a handle only when the library is already mapped into the process; the
    // path built above serves as the list key and the message text.
    if (module == nullptr) {
        const char* reason = dlerror();
        lastError_ =
            FormatText("Load library %s error: %s", fullPath.c_str(), reason ? reason : "unknown error");
        return false;
    }
    SDL_version version;
    SDL_GetVersion(&version);
    // SDL_GetVersion reports the library running now and SDL_MAJOR_VERSION the headers built
    // against; a different major version is refused and the new handle closed.
    if (version.major != SDL_MAJOR_VERSION) {
        lastError_ = FormatText(
            "Load library %s error: SDL version %d.%d.%d found, but Zorbin was built for major version %d",
            fullPath.c_str(), version.major, version.minor, version.patch, SDL_MAJOR_VERSION);
        dlclose(module);
        return false;
    }
    module_ = module;
    bound_ = true;
    fullPath_ = fullPath;
    loaded.Paths.push_back(fullPath);
    return true;
}

// With nothing held it only takes the lock, which the destructor relies on.
void TSDLLoader::UnloadSDL() {
    TLoadedPaths& loaded = LoadedPaths();
    std::lock_guard lock(loaded.Lock);
    if (!fullPath_.empty()) {
        auto own = std::find(loaded.Paths.begin(), loaded.Paths.end(), fullPath_);
        if (own != loaded.Paths.end()) loaded.Paths.erase(own);
    }
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
    bound_ = false;
    fullPath_.clear();
}
