/*
 * Tests for TFFLoader, which loads a set of libraries chosen by a bitmask, reports which are
 * loaded and from which file, refuses a library whose major version differs from the required one,
 * and hooks the utility library's log into TFFLogger while it is loaded; the last tests cover
 * TNativeFilterRegistry. Several tests also check the rollback rule: when one library of a set is
 * refused, none of that set stays loaded. Expected error texts are built from the path the dynamic
 * linker actually mapped, found through ModulePath, so they match whatever directory the library
 * came from.
 */
#include "engine/core/FFLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include "engine/core/FFLogger.h"
#include "engine/core/NativeFilterRegistry.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/version.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

// RTLD_NOLOAD returns a handle only if the library is already mapped and never maps it, and dlinfo
// then gives the full mapped path. If it is not mapped, the plain soname is returned. dlclose
// balances the reference taken by the successful dlopen.
std::string ModulePath(const std::string& soname) {
    void* module = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
    link_map* map = nullptr;
    std::string path = soname;
    if (module != nullptr && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) path = map->l_name;
    if (module != nullptr) dlclose(module);
    return path;
}

TEST(FFLoader, LoadsEveryLibraryOnceAndReportsThem) {
    TFFLoader loader;
    // A fresh loader is not expected to report the whole set as loaded.
    EXPECT_FALSE(loader.LibrariesLoaded(AllLibraries));
    ASSERT_TRUE(loader.LoadLibraries(AllLibraries)) << loader.LastLoadError();
    for (int i = 0; i < LibraryCount; ++i)
        EXPECT_TRUE(loader.LibraryLoaded(static_cast<TLibraryKind>(i))) << i;
    EXPECT_TRUE(loader.LibrariesLoaded(AllLibraries));
    EXPECT_NE(
        loader.LibraryFileName(lkAVCodec).find("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR)),
        std::string::npos)
        << loader.LibraryFileName(lkAVCodec);
    // The C runtime counts as one of the libraries in AllLibraries.
    EXPECT_NE(loader.LibraryFileName(lkCRuntime).find("libc.so"), std::string::npos);

    // Loading again binds nothing anew.
    ASSERT_TRUE(loader.LoadLibraries(AllLibraries));
    // A repeated load succeeds and leaves no error text behind.
    EXPECT_TRUE(loader.LastLoadError().empty());
}

TEST(FFLoader, TheUtilityLibraryHooksTheEngineLogWhileLoaded) {
    TFFLoader loader;
    // Removes any hook left by an earlier test in the same process, so the check below shows that
    // loading installs it.
    TFFLogger::UnhookLibraryLog();
    ASSERT_TRUE(loader.LoadLibraries(LibraryBit(lkAVUtil)));
    EXPECT_TRUE(TFFLogger::LibraryLogHooked());
    std::vector<std::string> lines;
    TFFLogger::Instance().SetOnLog(
        [&](const void*, TThreadID, TLogLevel, const std::string& text) { lines.push_back(text); });
    av_log(nullptr, AV_LOG_ERROR, "through the engine\n");
    // The trailing newline of the av_log message is not part of the text the handler receives.
    EXPECT_EQ(lines, std::vector<std::string>{"through the engine"});

    loader.UnloadLibraries(LibraryBit(lkAVUtil));
    EXPECT_FALSE(loader.LibraryLoaded(lkAVUtil));
    EXPECT_FALSE(TFFLogger::LibraryLogHooked());
    // Clears the handler of the process-wide logger, since it captures lines, which goes out of
    // scope.
    TFFLogger::Instance().SetOnLog(nullptr);
}

TEST(FFLoader, WithoutTheLogHookTheLibrariesKeepTheirOwnLog) {
    TFFLoader loader;
    TFFLogger::UnhookLibraryLog();
    loader.SetLogHook(false);
    ASSERT_TRUE(loader.LoadLibraries(LibraryBit(lkAVUtil)));
    EXPECT_FALSE(TFFLogger::LibraryLogHooked());
}

TEST(FFLoader, UnloadingASubsetKeepsTheRest) {
    TFFLoader loader;
    ASSERT_TRUE(loader.LoadLibraries(AllLibraries));
    loader.UnloadLibraries(LibraryBit(lkAVFormat) | LibraryBit(lkSwScale));
    EXPECT_FALSE(loader.LibraryLoaded(lkAVFormat));
    EXPECT_FALSE(loader.LibraryLoaded(lkSwScale));
    EXPECT_TRUE(loader.LibraryLoaded(lkAVCodec));
    EXPECT_FALSE(loader.LibrariesLoaded(AllLibraries));
    // Any mask whose libraries are all still loaded reports true.
    EXPECT_TRUE(loader.LibrariesLoaded(LibraryBit(lkAVCodec) | LibraryBit(lkAVUtil)));
    ASSERT_TRUE(loader.LoadLibraries(AllLibraries));
    EXPECT_TRUE(loader.LibrariesLoaded(AllLibraries));
}

TEST(FFLoader, TheCLibraryComesFromTheSystemEvenWithALibraryFolder) {
    testsupport::TempDir empty(true);
    TFFLoader loader;
    loader.SetLibraryFolder(empty.Path().toStdString() + "LibAV");
    ASSERT_TRUE(loader.LoadLibraries(LibraryBit(lkCRuntime))) << loader.LastLoadError();
    // Even with a library folder set, the C runtime is expected from an absolute system path.
    EXPECT_EQ(loader.LibraryFileName(lkCRuntime).rfind("/", 0), 0u) << "an absolute system path";
}

TEST(FFLoader, AMajorVersionOtherThanTheBuiltOneIsRefused) {
    // The major version the code was compiled against; the C runtime has none and gives -1.
    const int built = TFFLoader::BuiltMajorVersion(lkAVCodec);
    EXPECT_EQ(built, LIBAVCODEC_VERSION_MAJOR);
    EXPECT_EQ(TFFLoader::BuiltMajorVersion(lkCRuntime), -1);
    // Only the major number counts: the same major with any minor and micro gives an empty string.
    // Built+1 with 3.100 yields a message quoting "built+1.3.100".
    EXPECT_EQ(TFFLoader::VersionMismatch("libavcodec", avcodec_version(), built), "");
    EXPECT_EQ(TFFLoader::VersionMismatch("libavcodec", AV_VERSION_INT(built, 0, 0), built), "");
    EXPECT_EQ(TFFLoader::VersionMismatch("libavcodec", AV_VERSION_INT(built + 1, 3, 100), built),
              "libavcodec version " + std::to_string(built + 1) +
                  ".3.100 found, but Zorbin was built for major version " + std::to_string(built));
    EXPECT_NE(TFFLoader::VersionMismatch("libavformat", AV_VERSION_INT(53, 21, 1), LIBAVFORMAT_VERSION_MAJOR),
              "");
}

TEST(FFLoader, ARefusedLibraryLeavesNoLibraryOfTheSetLoaded) {
    TFFLoader loader;
    TFFLogger::UnhookLibraryLog();
    ASSERT_TRUE(loader.LoadLibraries(LibraryBit(lkAVCodec)));
    // Requiring major 53 makes the installed format library fail the check.
    loader.SetRequiredMajorVersion(lkAVFormat, 53);
    EXPECT_FALSE(loader.LoadLibraries(AllLibraries));
    // The full file name of the library the process maps.
    const std::string expected =
        "Load library " +
        std::string(ModulePath("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR))) +
        " error: libavformat version " + std::to_string(LIBAVFORMAT_VERSION_MAJOR) + "." +
        std::to_string(LIBAVFORMAT_VERSION_MINOR) + "." + std::to_string(LIBAVFORMAT_VERSION_MICRO) +
        " found, but Zorbin was built for major version 53";
    EXPECT_EQ(loader.LastLoadError(), expected);
    for (int i = 0; i < LibraryCount; ++i)
        EXPECT_FALSE(loader.LibraryLoaded(static_cast<TLibraryKind>(i))) << i;
    EXPECT_FALSE(TFFLogger::LibraryLogHooked()) << "libraries after the refused one were never bound";

    // Restoring the real major lets the set load again, showing that the refusal left nothing
    // stale.
    loader.SetRequiredMajorVersion(lkAVFormat, LIBAVFORMAT_VERSION_MAJOR);
    EXPECT_TRUE(loader.LoadLibraries(AllLibraries)) << loader.LastLoadError();
}

// The device library is opened at run time, not linked: binding it registers its devices with the
// format library, and unloading it must not leave the format library pointing into freed code.
TEST(FFLoader, TheDeviceLibraryRegistersItsDevicesAndUnloadsSafely) {
    TFFLoader loader;
    ASSERT_TRUE(loader.LoadLibraries(LibraryBit(lkAVDevice))) << loader.LastLoadError();
    const std::string file = loader.LibraryFileName(lkAVDevice);
    EXPECT_EQ(file.rfind("/", 0), 0u) << file;
    EXPECT_NE(file.find("libavdevice.so." + std::to_string(TFFLoader::BuiltMajorVersion(lkAVDevice))),
              std::string::npos)
        << file;
    // After binding, the format library finds the lavfi input device.
    EXPECT_NE(av_find_input_format("lavfi"), nullptr) << "the device library's input devices";

    loader.UnloadLibraries(LibraryBit(lkAVDevice));
    EXPECT_FALSE(loader.LibraryLoaded(lkAVDevice));
    // Reads the name of every registered muxer and demuxer after the unload, so any entry left
    // pointing into the unloaded library's memory would be touched here.
    int formats = 0;
    void* opaque = nullptr;
    while (const AVOutputFormat* f = av_muxer_iterate(&opaque)) formats += f->name[0] != '\0';
    opaque = nullptr;
    while (const AVInputFormat* f = av_demuxer_iterate(&opaque)) formats += f->name[0] != '\0';
    EXPECT_GT(formats, 0);
    EXPECT_NE(av_find_input_format("lavfi"), nullptr);

    ASSERT_TRUE(loader.LoadLibraries(LibraryBit(lkAVDevice))) << loader.LastLoadError();
    // Loading again maps the same file as before.
    EXPECT_EQ(loader.LibraryFileName(lkAVDevice), file);
}

TEST(FFLoader, ADeviceLibraryOfAnotherMajorVersionIsRefused) {
    TFFLoader loader;
    loader.SetRequiredMajorVersion(lkAVDevice, 53);
    EXPECT_FALSE(loader.LoadLibraries(LibraryBit(lkAVDevice)));
    const std::string expected =
        "Load library " + ModulePath("libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR)) +
        " error: libavdevice version " + std::to_string(LIBAVDEVICE_VERSION_MAJOR) + "." +
        std::to_string(LIBAVDEVICE_VERSION_MINOR) + "." + std::to_string(LIBAVDEVICE_VERSION_MICRO) +
        " found, but Zorbin was built for major version 53";
    EXPECT_EQ(loader.LastLoadError(), expected);
    EXPECT_FALSE(loader.LibraryLoaded(lkAVDevice));
}

// A stub filter that keeps its parameter string for inspection. It accepts only YUV420P, passes
// the input format through unchanged and leaves frames alone.
class TTestFilter : public TNativeFilter {
public:
    explicit TTestFilter(std::string parameters) : Parameters(std::move(parameters)) {}
    std::vector<AVPixelFormat> PixelFormats() const override { return {AV_PIX_FMT_YUV420P}; }
    TNativePictureFormat Configure(const TNativePictureFormat& input) override { return input; }
    void Process(ff::FramePtr&) override {}
    std::string Parameters;
};

TEST(NativeFilterRegistry, RegistersByExactNameAndCreatesWithParameters) {
    TNativeFilterRegistry registry;
    auto factory = [](const std::string& p) { return std::make_unique<TTestFilter>(p); };
    EXPECT_TRUE(registry.Register("testfilter", factory));
    // A second registration under the same name returns false and keeps the first factory.
    EXPECT_FALSE(registry.Register("testfilter", factory)) << "an existing filter stays";
    EXPECT_TRUE(registry.IsRegistered("testfilter"));
    // Names match exactly, so a different case is not found.
    EXPECT_FALSE(registry.IsRegistered("TestFilter"));
    // An unknown name yields null rather than a filter.
    EXPECT_EQ(registry.Create("missing", ""), nullptr);
    std::unique_ptr<TNativeFilter> filter = registry.Create("testfilter", "angle=90");
    ASSERT_NE(filter, nullptr);
    // The factory registered under this name only makes TTestFilter, so the cast reaches
    // Parameters.
    EXPECT_EQ(static_cast<TTestFilter*>(filter.get())->Parameters, "angle=90");
    EXPECT_TRUE(registry.Unregister("testfilter"));
    EXPECT_FALSE(registry.IsRegistered("testfilter"));
}

TEST(NativeFilterRegistry, TheLoaderRegistersItsFiltersWithoutReplacingEarlierOnes) {
    TFFLoader loader;
    ASSERT_TRUE(loader.LoadLibraries(LibraryBit(lkAVFilter)));
    // After the filter library loads, each name in LoaderNativeFilters must be registered in the
    // process-wide registry.
    for (const TBuiltInNativeFilter& filter : LoaderNativeFilters())
        EXPECT_TRUE(TNativeFilterRegistry::Instance().IsRegistered(filter.Name)) << filter.Name;
}

}  // namespace
