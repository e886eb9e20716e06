#pragma once

#include <string>

// SDL's file name on this platform; the player passes it with its library folder.
constexpr const char* SDLLibraryFileName = "libSDL2-2.0.so.0";

// One per player: binds the SDL library (SDL2, linked at build time) and keeps the rule that a
// library file serves one player at a time.
class TSDLLoader {
public:
    TSDLLoader() = default;
    ~TSDLLoader();  // UnloadSDL
    TSDLLoader(const TSDLLoader&) = delete;
    TSDLLoader& operator=(const TSDLLoader&) = delete;

    // Binds SDL for the full path folder + "/" + fileName. Succeeds at once when this loader is
    // bound to that path already; fails with "%s alreay loaded in another instance." when
    // another loader holds it, or "Load library %s error: %s" when SDL cannot be used.
    bool LoadSDL(const std::string& folder, const std::string& fileName);
    bool SDLLoaded() const { return bound_; }
    void UnloadSDL();
    const std::string& LastError() const { return lastError_; }
    const std::string& FullPath() const { return fullPath_; }

private:
    void* module_ = nullptr;  // dlopen handle of the mapped SDL
    bool bound_ = false;
    std::string fullPath_;
    std::string lastError_;
};
