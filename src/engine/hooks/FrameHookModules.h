#pragma once

// Frame-hook modules ("vhook"): shared objects exporting Configure, Process and Release by name,
// each configured with its own arguments and then handed every decoded picture of a job.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

// The module interface, in C. The picture starts with the plane pointers and row sizes
// (uint8_t* data[8]; int linesize[8]), as the library's picture records always have.
extern "C" {
using TFrameHookConfigure = int (*)(void** context, int argc, char* argv[]);
using TFrameHookProcess = void (*)(void* context, void* picture, int pixelFormat, int width, int height,
                                   int64_t pts);
using TFrameHookRelease = void (*)(void* context);
}

// The value of a "vhook" option as arguments: split at "|" when it holds one, else at blanks;
// at most 254 arguments. The first one is the module's path.
std::vector<std::string> SplitHookArguments(const std::string& value);

// The frame-hook modules of one job, in the order they were added. Release is called for each
// when the list goes; the module files stay loaded for the process.
class TFrameHookModules {
public:
    static constexpr int kMaxArguments = 254;
    // Results of Add.
    static constexpr int kLoadFailed = -1;
    static constexpr int kNoEntryPoint = -2;
    static constexpr int kNoMemory = -12;
    static constexpr int kConfigureFailed = -22;

    TFrameHookModules() = default;
    ~TFrameHookModules();
    TFrameHookModules(const TFrameHookModules&) = delete;
    TFrameHookModules& operator=(const TFrameHookModules&) = delete;

    // Loads (once per process) and configures the module the value names; 0 or a negative code,
    // with the reason in the library log.
    int Add(const std::string& value);
    // As Add; throws EEngineError "Failed to add video hook function: <value>" on failure.
    void AddOrThrow(const std::string& value);

    bool Empty() const { return hooks_.empty(); }
    int Count() const { return static_cast<int>(hooks_.size()); }
    // Runs every module's Process on the picture, in order.
    void Process(AVFrame& picture, int64_t pts);

private:
    struct THook {
        void* Module = nullptr;
        void* Context = nullptr;
        TFrameHookConfigure Configure = nullptr;
        TFrameHookProcess Process = nullptr;
        TFrameHookRelease Release = nullptr;
        // Modules may keep pointers into their arguments; they live as long as the hook.
        std::vector<std::string> Arguments;
        std::vector<char*> Argv;
    };
    std::vector<std::unique_ptr<THook>> hooks_;
};

// The process-wide list of loaded module files: the handle of the module at path, loading it
// on first use; nullptr (with the system's text in the library log) when it cannot be loaded.
void* LoadFrameHookModule(const std::string& path);
