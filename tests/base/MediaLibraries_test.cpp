// Start-up of the media engine shared by the desktop program, zorbin-cli and zorbin-task.
#include "base/media/MediaLibraries.h"

#include <gtest/gtest.h>

#include "engine/core/FFLoader.h"
#include "engine/core/NativeFilterRegistry.h"
#include "support/TestSupport.h"

namespace {

const QString Folder() { return testsupport::DataDir() + "/LibAV"; }

TEST(MediaLibraries, LoadsEveryLibraryAndRegistersEveryNativeFilter) {
    QString error;
    ASSERT_TRUE(LoadMediaLibraries(Folder(), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(TFFLoader::Instance().LibrariesLoaded(AllLibraries));
    for (const char* name : {"nativeeq", "nativehue", "rotate"})
        EXPECT_TRUE(TNativeFilterRegistry::Instance().IsRegistered(name)) << name;

    // Programs call it again (a second window, a retry): it still succeeds.
    EXPECT_TRUE(LoadMediaLibraries(Folder(), &error)) << error.toStdString();
    EXPECT_TRUE(TNativeFilterRegistry::Instance().IsRegistered("nativeeq"));
}

TEST(MediaLibraries, ARefusedLibraryIsToldWithTheLoadersTextAndNothingStaysLoaded) {
    TFFLoader& loader = TFFLoader::Instance();
    loader.UnloadLibraries(AllLibraries);
    loader.SetRequiredMajorVersion(lkAVFormat, 53);
    QString error;
    EXPECT_FALSE(LoadMediaLibraries(Folder(), &error));
    EXPECT_EQ(error.toStdString(), loader.LastLoadError());
    EXPECT_TRUE(error.startsWith("Load library ")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("found, but Zorbin was built for major version 53")) << error.toStdString();
    EXPECT_FALSE(loader.LibraryLoaded(lkAVCodec));

    loader.SetRequiredMajorVersion(lkAVFormat, TFFLoader::BuiltMajorVersion(lkAVFormat));
    EXPECT_TRUE(LoadMediaLibraries(Folder(), &error)) << error.toStdString();
}

// The error pointer is optional for callers that only need the answer.
TEST(MediaLibraries, TheErrorTextIsOptional) { EXPECT_TRUE(LoadMediaLibraries(Folder(), nullptr)); }

}  // namespace
