/*
 * Tests TSDLLoader, which binds the SDL library from a folder and a file name and records the full
 * path. One loader at a time may hold a path: another loader asking for it fails with an error
 * text, with paths compared without regard to case. The path stays taken until the holder unloads,
 * moves to another path or is destroyed. Loading the same path again on the holder succeeds at
 * once, even with a trailing slash.
 */
#include "playback/sdl/SDLLoader.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/EngineError.h"

namespace {

const std::string Folder = "/opt/zorbin/LibAV";

TEST(SDLLoader, BindsSDLForAPath) {
    TSDLLoader loader;
    EXPECT_FALSE(loader.SDLLoaded());
    ASSERT_TRUE(loader.LoadSDL(Folder, SDLLibraryFileName)) << loader.LastError();
    EXPECT_TRUE(loader.SDLLoaded());
    EXPECT_EQ(loader.FullPath(), Folder + "/" + SDLLibraryFileName);
    EXPECT_TRUE(loader.LoadSDL(Folder + "/", SDLLibraryFileName)) << "the same path again succeeds at once";
    SDL_version version;
    SDL_GetVersion(&version);
    EXPECT_EQ(version.major, 2);
    loader.UnloadSDL();
    EXPECT_FALSE(loader.SDLLoaded());
}

TEST(SDLLoader, APathServesOnePlayerAtATime) {
    const std::string path = Folder + "/" + SDLLibraryFileName;
    TSDLLoader first, second;
    ASSERT_TRUE(first.LoadSDL(Folder, SDLLibraryFileName));

    EXPECT_FALSE(second.LoadSDL(Folder, SDLLibraryFileName));
    EXPECT_EQ(second.LastError(), FormatText("%s alreay loaded in another instance.", path.c_str()));
    EXPECT_FALSE(second.SDLLoaded());

    // Paths compare without regard to letter case.
    EXPECT_FALSE(second.LoadSDL("/OPT/Zorbin/libav", SDLLibraryFileName));
    EXPECT_TRUE(first.SDLLoaded()) << "the first player keeps working";

    // Another path is free.
    EXPECT_TRUE(second.LoadSDL("/opt/other", SDLLibraryFileName)) << second.LastError();

    // Unloading releases Folder, so second may now take it.
    first.UnloadSDL();
    EXPECT_TRUE(second.LoadSDL(Folder, SDLLibraryFileName)) << second.LastError();
    // second gave up "/opt/other" when it moved on.
    EXPECT_TRUE(first.LoadSDL("/opt/other", SDLLibraryFileName)) << first.LastError();
}

// The loader's scope ends here, so its destructor has to release the path for the next loader.
TEST(SDLLoader, DestroyingALoaderFreesItsPath) {
    {
        TSDLLoader loader;
        ASSERT_TRUE(loader.LoadSDL(Folder, SDLLibraryFileName));
    }
    TSDLLoader next;
    EXPECT_TRUE(next.LoadSDL(Folder, SDLLibraryFileName)) << next.LastError();
}

}  // namespace
