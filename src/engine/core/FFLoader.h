#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The media libraries the engine uses, in loading order.
enum TLibraryKind {
    lkAVCodec,  // also carries libswresample, which replaced the codec library's resampler
    lkAVDevice,
    lkAVFilter,
    lkAVFormat,
    lkAVUtil,
    lkSwScale,
    lkCRuntime,  // the C library of the process
};
constexpr int LibraryCount = 7;

// A set of libraries: bit i = library i.
using TLibrarySet = uint32_t;
constexpr TLibrarySet LibraryBit(TLibraryKind kind) { return TLibrarySet(1) << kind; }
constexpr bool InLibrarySet(TLibrarySet set, TLibraryKind kind) { return (set & LibraryBit(kind)) != 0; }
constexpr TLibrarySet AllLibraries = (TLibrarySet(1) << LibraryCount) - 1;

// The single process-wide access point to the media libraries. They are linked at build time
// (the run path "$ORIGIN/LibAV" lets copies beside the executable take precedence), so loading
// binds the already mapped library, checks that its major version is the one the engine was
// built against and runs the post-load registrations the engine relies on. The device library
// alone is opened here at run time (through the same run path) and its two entry points looked
// up by name: linking it would bring its SDL output device into every program, zorbin-cli too.
// Loading and unloading run on the caller's thread before jobs run; they take no lock.
class TFFLoader {
public:
    static TFFLoader& Instance();

    TFFLoader();
    ~TFFLoader();  // unloads every library
    TFFLoader(const TFFLoader&) = delete;
    TFFLoader& operator=(const TFFLoader&) = delete;

    // The folder later loads name in their messages (the application's folder + "LibAV").
    void SetLibraryFolder(const std::string& folder);
    const std::string& LibraryFolder() const { return folder_; }

    // Loads every library of the set in index order; true when all are bound. At the first
    // failure every library of the set is unloaded and LastLoadError tells why. Libraries that
    // are bound already are not touched again.
    bool LoadLibraries(TLibrarySet set);
    void UnloadLibraries(TLibrarySet set);
    bool LibraryLoaded(TLibraryKind kind) const;
    bool LibrariesLoaded(TLibrarySet set) const;
    const std::string& LastLoadError() const { return lastLoadError_; }

    // Whether loading the utility library hooks the engine log (on by default).
    bool LogHook() const { return logHook_; }
    void SetLogHook(bool value) { logHook_ = value; }

    // The file a library was bound from, or its expected file name while unloaded.
    std::string LibraryFileName(TLibraryKind kind) const;
    // The major version built against; -1 for the C library.
    static int BuiltMajorVersion(TLibraryKind kind);
    // The major version this loader accepts for a library (the built one unless set): lets a
    // test see the real library refused without another FFmpeg on the machine.
    void SetRequiredMajorVersion(TLibraryKind kind, int major) { requiredMajor_[kind] = major; }
    // Empty when a library reporting runtimeVersion (its xxx_version() value) fits a build
    // against builtMajor; otherwise the reason. Separate so that the refusal can be checked
    // without another FFmpeg.
    static std::string VersionMismatch(const std::string& library, unsigned runtimeVersion, int builtMajor);

private:
    struct TModuleCloser {
        void operator()(void* module) const;
    };
    using TModuleHandle = std::unique_ptr<void, TModuleCloser>;  // a dlopen handle
    struct TLibraryStatus {
        TModuleHandle Module;  // null: not loaded
        bool Bound = false;
        std::string FileName;
    };
    // The entry points of the device library; null while it is not bound.
    struct TDeviceEntryPoints {
        void (*RegisterAll)() = nullptr;  // avdevice_register_all
        unsigned (*Version)() = nullptr;  // avdevice_version
    };
    bool LoadLibrary(TLibraryKind kind);
    bool BindEntryPoints(TLibraryKind kind, void* module, const std::string& fileName);
    void ClearEntryPoints(TLibraryKind kind);
    void PostLoad(TLibraryKind kind);
    void UnloadLibrary(TLibraryKind kind);

    std::array<TLibraryStatus, LibraryCount> status_;
    TDeviceEntryPoints device_;
    std::array<int, LibraryCount> requiredMajor_;
    std::string folder_;
    std::string lastLoadError_;
    bool logHook_ = true;
};
