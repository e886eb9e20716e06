// Frame-hook modules ("vhook"): argument splitting, loading, the entry points and their
// failures, and a module that paints every picture of a real conversion.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "HookTestSupport.h"
#include "engine/encoder/FFEncoder.h"
#include "engine/hooks/FrameHookModules.h"

using namespace hooktest;

namespace {

// Paths of two test modules, given at build time. The first exports the entry points and the
// counters read below; the second has no Configure entry point.
const std::string kModule = ZORBIN_TEST_VHOOK;
const std::string kModuleNoConfigure = ZORBIN_TEST_VHOOK_NOCONF;

// The library log's error lines while it lives.
struct TLibraryLog {
    // The storage is static because av_log_set_callback takes a plain function pointer, so the
    // callback cannot capture anything. The mutex guards against lines logged from other threads.
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    TLibraryLog() {
        Lines().clear();
        // Keeps only AV_LOG_ERROR and the more severe levels, which have lower numbers. vsnprintf
        // cuts longer messages to 1023 characters.
        av_log_set_callback([](void*, int level, const char* format, va_list args) {
            if (level > AV_LOG_ERROR) return;
            char text[1024];
            vsnprintf(text, sizeof(text), format, args);
            std::lock_guard guard(Lock());
            Lines().push_back(text);
        });
    }
    // Restores the library's default output so later tests are not captured.
    ~TLibraryLog() { av_log_set_callback(av_log_default_callback); }
    // The match is exact, so the expected text includes its trailing newline.
    static bool Contains(const std::string& text) {
        std::lock_guard guard(Lock());
        for (const std::string& line : Lines())
            if (line == text) return true;
        return false;
    }
};

// Loading the module again yields the same handle (checked below), so this reads the module's one
// shared count; -1 means the symbol is missing.
int ModuleCounter(const char* name) {
    void* module = LoadFrameHookModule(kModule);
    auto counter = reinterpret_cast<int (*)()>(dlsym(module, name));
    return counter ? counter() : -1;
}

}  // namespace

// When bars are present they are the only separators, so blanks inside a part survive and a
// trailing bar adds an empty argument. Otherwise runs of blanks split the value and never yield
// empty parts. The module path plus 300 arguments is cut to 254 entries.
TEST(HookModules, SplitsArgumentsAtBarsElseBlanks) {
    struct TCase {
        std::string Value;
        std::vector<std::string> Arguments;
    } cases[] = {
        {"mod.so fill 200", {"mod.so", "fill", "200"}},
        {"mod.so   fill  200 ", {"mod.so", "fill", "200"}},
        {"/a b/mod.so|text with blanks|", {"/a b/mod.so", "text with blanks", ""}},
        {"mod.so", {"mod.so"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(SplitHookArguments(c.Value), c.Arguments) << c.Value;
    std::string many = "mod.so";
    for (int i = 0; i < 300; ++i) many += " x";
    EXPECT_EQ(SplitHookArguments(many).size(), 254u);
}

// Count is 1 only when Add returns 0. A missing file fails to load without an error line, and libm
// loads but has no Process entry point. The second module needs Configure only when arguments are
// given, and the "fail" argument makes Configure report failure.
TEST(HookModules, AddReportsCodesAndTexts) {
    TLibraryLog log;
    struct TCase {
        std::string Value;
        int Code;
        std::string Logged;
    } cases[] = {
        {kModule + " fill 100", 0, ""},
        {kModule, 0, ""},
        {"/no/such/module.so", TFrameHookModules::kLoadFailed, ""},
        {"libm.so.6", TFrameHookModules::kNoEntryPoint, "Failed to find Process entrypoint in libm.so.6\n"},
        {kModuleNoConfigure + " fill 1", TFrameHookModules::kNoEntryPoint,
         "Failed to find Configure entrypoint in " + kModuleNoConfigure + "\n"},
        {kModuleNoConfigure, 0, ""},
        {kModule + " fail", TFrameHookModules::kConfigureFailed, "Failed to Configure " + kModule + "\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        TFrameHookModules modules;
        EXPECT_EQ(modules.Add(c.Value), c.Code);
        EXPECT_EQ(modules.Count(), c.Code == 0 ? 1 : 0);
        if (!c.Logged.empty()) {
            EXPECT_TRUE(TLibraryLog::Contains(c.Logged));
        }
    }
    TFrameHookModules modules;
    try {
        modules.AddOrThrow("/no/such/module.so x");
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to add video hook function: /no/such/module.so x");
    }
}

// Each added entry is released once when the list is destroyed, so two entries raise the release
// counter by 2. The module itself stays loaded.
TEST(HookModules, ReleasedWhenTheListGoesModuleStaysLoaded) {
    const int released = ModuleCounter("TestVHookReleased");
    {
        TFrameHookModules modules;
        ASSERT_EQ(modules.Add(kModule + " fill 50"), 0);
        ASSERT_EQ(modules.Add(kModule + "|fill|60"), 0);
    }
    EXPECT_EQ(ModuleCounter("TestVHookReleased"), released + 2);
    EXPECT_EQ(LoadFrameHookModule(kModule), LoadFrameHookModule(kModule));
}

// A vhook line in the output options adds the module to the conversion. "fill 180" makes each
// picture's mean luma about 180, and the module's process counter rises once per frame, kFrames in
// all. StartTask returns only after the task has terminated, so the results can be checked at
// once.
TEST(HookModules, ModulePaintsEveryPictureOfAConversion) {
    testsupport::TempDir dir(true);
    TFFEncoder encoder;
    const int task = encoder.AddTask(VideoFixture().toStdString());
    ASSERT_GE(task, 0);
    TOutputOptions options;
    options.ExtOptions = RawVideoLines() + "\nvhook=" + kModule + " fill 180";
    const QString out = dir.File("painted.nut");
    ASSERT_TRUE(encoder.SetOutputFile(task, out.toStdString(), &options)) << encoder.LastError();
    bool finished = false;
    std::string failure;
    encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& info) {
        if (info.TaskIndex == 0) finished = info.Finished, failure = info.ExceptionMsg;
    });
    const int before = ModuleCounter("TestVHookProcessed");
    encoder.StartTask(0);
    ASSERT_TRUE(finished) << failure;
    EXPECT_EQ(ModuleCounter("TestVHookProcessed") - before, kFrames);
    const auto planes = LumaPlanes(out);
    ASSERT_EQ(planes.size(), static_cast<size_t>(kFrames));
    for (const auto& plane : planes) EXPECT_NEAR(Mean(plane), 180, 1);
}

// With the engine's video input hook on, that handler sees every frame and the module's counter
// does not move.
TEST(HookModules, VideoInputHookTakesPrecedenceOverModules) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    int hookCalls = 0;
    encoder.SetOnVideoInputHook([&](TFFBaseComponent*, PHookInfo) { ++hookCalls; });
    const int task = encoder.AddTask(VideoFixture().toStdString());
    TOutputOptions options;
    options.VideoInputHook = true;
    options.ExtOptions = RawVideoLines() + "\nvhook=" + kModule + " fill 180";
    ASSERT_TRUE(encoder.SetOutputFile(task, dir.File("both.nut").toStdString(), &options))
        << encoder.LastError();
    const int before = ModuleCounter("TestVHookProcessed");
    encoder.StartTask(0);
    EXPECT_EQ(hookCalls, kFrames);
    EXPECT_EQ(ModuleCounter("TestVHookProcessed"), before);
}

// A copied video stream has no decoded frames. SetOutputFile accepts the option, but the task
// terminates with this text.
TEST(HookModules, StreamCopyRefusesModules) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    std::string failure;
    encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& info) {
        if (info.TaskIndex == 0) failure = info.ExceptionMsg;
    });
    const int task = encoder.AddTask(VideoFixture().toStdString());
    TOutputOptions options;
    options.VideoCodec = "copy";
    options.ExtOptions = "vhook=" + kModule;
    ASSERT_TRUE(encoder.SetOutputFile(task, dir.File("copy.nut").toStdString(), &options))
        << encoder.LastError();
    encoder.StartTask(0);
    EXPECT_EQ(failure, "-vcodec copy and -vhook are incompatible (frames are not decoded)");
}

// An unloadable module is refused when the options are applied, before any task runs.
TEST(HookModules, UnloadableModuleFailsTheOption) {
    TFFEncoder encoder;
    const int task = encoder.AddTask(VideoFixture().toStdString());
    TOutputOptions options;
    options.ExtOptions = "vhook=/no/such/module.so fill 1";
    testsupport::TempDir dir;
    EXPECT_FALSE(encoder.SetOutputFile(task, dir.File("x.nut").toStdString(), &options));
    EXPECT_EQ(encoder.LastError(), "Failed to add video hook function: /no/such/module.so fill 1");
}
