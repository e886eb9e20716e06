// The device library is opened at run time through the executable's run path, as the program's
// "$ORIGIN/LibAV" copies are: this test's run path holds a copy that lacks an entry point.
#include <gtest/gtest.h>

#include "engine/core/FFLoader.h"

namespace {

TEST(FFLoaderRunPath, TheCopyOnTheRunPathIsOpenedAndRefusedForAMissingEntryPoint) {
    TFFLoader loader;
    loader.SetLogHook(false);
    EXPECT_FALSE(loader.LoadLibraries(LibraryBit(lkAVDevice)));
    const std::string error = loader.LastLoadError();
    const std::string file =
        "/fakedevice/libavdevice.so." + std::to_string(TFFLoader::BuiltMajorVersion(lkAVDevice));
    EXPECT_EQ(error.rfind("Load function avdevice_register_all@/", 0), 0u) << error;
    EXPECT_NE(error.find(file + " error: "), std::string::npos) << error;
    EXPECT_NE(error.find("avdevice_register_all", error.find(" error: ")), std::string::npos)
        << "the system's text names the missing symbol: " << error;
    EXPECT_FALSE(loader.LibraryLoaded(lkAVDevice));

    // In a set, the libraries before it are unloaded again.
    EXPECT_FALSE(loader.LoadLibraries(AllLibraries));
    EXPECT_EQ(loader.LastLoadError(), error);
    for (int i = 0; i < LibraryCount; ++i)
        EXPECT_FALSE(loader.LibraryLoaded(static_cast<TLibraryKind>(i))) << i;
}

}  // namespace
