#include "engine/core/FFLoader.h"

#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>

#include <type_traits>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"
#include "engine/core/NativeFilterRegistry.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/version.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// A library whose major version must match the build: its name and version query (null: the
// library's own entry point, bound at run time).
struct TVersionCheck {
    const char* BaseName;
    int Major;
    unsigned (*Version)();
};

struct TLibraryItem {
    const char* BaseName;
    bool SystemLibrary;
    int Major;  // -1: none in the file name
    std::vector<TVersionCheck> Checks;
    bool OpenedAtRunTime = false;  // not linked: dlopen maps it and its entry points are looked up
};

const TLibraryItem& Item(TLibraryKind kind) {
    static const TLibraryItem items[LibraryCount] = {
        {"avcodec",
         false,
         LIBAVCODEC_VERSION_MAJOR,
         {{"avcodec", LIBAVCODEC_VERSION_MAJOR, &avcodec_version},
          {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, &swresample_version}}},
        {"avdevice",
         false,
         LIBAVDEVICE_VERSION_MAJOR,
         {{"avdevice", LIBAVDEVICE_VERSION_MAJOR, nullptr}},
         true},
        {"avfilter",
         false,
         LIBAVFILTER_VERSION_MAJOR,
         {{"avfilter", LIBAVFILTER_VERSION_MAJOR, &avfilter_version}}},
        {"avformat",
         false,
         LIBAVFORMAT_VERSION_MAJOR,
         {{"avformat", LIBAVFORMAT_VERSION_MAJOR, &avformat_version}}},
        {"avutil", false, LIBAVUTIL_VERSION_MAJOR, {{"avutil", LIBAVUTIL_VERSION_MAJOR, &avutil_version}}},
        {"swscale",
         false,
         LIBSWSCALE_VERSION_MAJOR,
         {{"swscale", LIBSWSCALE_VERSION_MAJOR, &swscale_version}}},
        {"c", true, -1, {}},
    };
    return items[kind];
}

// The platform's shared-library name: "lib" + base + ".so." + major.
std::string SharedName(const char* baseName, int major) {
    if (major < 0) return LIBC_SO;
    return std::string("lib") + baseName + ".so." + std::to_string(major);
}

std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// The full path the process mapped a module from, or name when the linker does not say.
std::string MappedFileName(void* module, const std::string& name) {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0')
        return map->l_name;
    return name;
}

// A library opened at run time stays mapped after its last handle is closed: its registration
// hands the format library pointers into it (the device list), which must never dangle.
constexpr int RunTimeOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

}  // namespace

TFFLoader& TFFLoader::Instance() {
    static TFFLoader instance;
    return instance;
}

TFFLoader::TFFLoader() {
    for (int i = 0; i < LibraryCount; ++i) requiredMajor_[i] = Item(static_cast<TLibraryKind>(i)).Major;
}

TFFLoader::~TFFLoader() { UnloadLibraries(AllLibraries); }

void TFFLoader::TModuleCloser::operator()(void* module) const { dlclose(module); }

void TFFLoader::SetLibraryFolder(const std::string& folder) { folder_ = folder; }

int TFFLoader::BuiltMajorVersion(TLibraryKind kind) { return Item(kind).Major; }

std::string TFFLoader::LibraryFileName(TLibraryKind kind) const {
    if (!status_[kind].FileName.empty()) return status_[kind].FileName;
    return SharedName(Item(kind).BaseName, Item(kind).Major);
}

std::string TFFLoader::VersionMismatch(const std::string& library, unsigned runtimeVersion, int builtMajor) {
    const unsigned major = runtimeVersion >> 16;
    if (static_cast<int>(major) == builtMajor) return std::string();
    return FormatText("%s version %u.%u.%u found, but Zorbin was built for major version %d", library.c_str(),
                      major, (runtimeVersion >> 8) & 0xFF, runtimeVersion & 0xFF, builtMajor);
}

bool TFFLoader::LoadLibraries(TLibrarySet set) {
    for (int i = 0; i < LibraryCount; ++i) {
        const auto kind = static_cast<TLibraryKind>(i);
        if (!InLibrarySet(set, kind)) continue;
        if (!LoadLibrary(kind)) {
            UnloadLibraries(set);
            return false;
        }
    }
    return true;
}

void TFFLoader::UnloadLibraries(TLibrarySet set) {
    for (int i = 0; i < LibraryCount; ++i) {
        const auto kind = static_cast<TLibraryKind>(i);
        if (InLibrarySet(set, kind)) UnloadLibrary(kind);
    }
}

bool TFFLoader::LibraryLoaded(TLibraryKind kind) const {
    return kind >= 0 && kind < LibraryCount && status_[kind].Module != nullptr && status_[kind].Bound;
}

bool TFFLoader::LibrariesLoaded(TLibrarySet set) const {
    for (int i = 0; i < LibraryCount; ++i)
        if (InLibrarySet(set, static_cast<TLibraryKind>(i)) && !LibraryLoaded(static_cast<TLibraryKind>(i)))
            return false;
    return true;
}

bool TFFLoader::LoadLibrary(TLibraryKind kind) {
    TLibraryStatus& status = status_[kind];
    const TLibraryItem& item = Item(kind);
    if (status.Module == nullptr) {
        // The linked libraries are mapped at start-up by the dynamic linker (the run path puts the
        // LibAV folder first); this takes a handle on the copy the process actually uses. A library
        // opened at run time is searched for the same way, the executable's run path first.
        const std::string name = SharedName(item.BaseName, item.Major);
        TModuleHandle module(
            dlopen(name.c_str(), item.OpenedAtRunTime ? RunTimeOpenFlags : RTLD_NOW | RTLD_NOLOAD));
        if (module == nullptr) {
            lastLoadError_ = FormatText("Load library %s error: %s", name.c_str(), DlError().c_str());
            return false;
        }
        const std::string fileName = MappedFileName(module.get(), name);
        if (!BindEntryPoints(kind, module.get(), fileName)) return false;
        for (size_t c = 0; c < item.Checks.size(); ++c) {
            const TVersionCheck& check = item.Checks[c];
            const int required = c == 0 ? requiredMajor_[kind] : check.Major;
            const unsigned version = check.Version ? check.Version() : device_.Version();
            const std::string mismatch =
                VersionMismatch("lib" + std::string(check.BaseName), version, required);
            if (!mismatch.empty()) {
                lastLoadError_ = FormatText("Load library %s error: %s", fileName.c_str(), mismatch.c_str());
                ClearEntryPoints(kind);
                return false;
            }
        }
        status.Module = std::move(module);
        status.FileName = fileName;
    }
    if (!status.Bound) {
        // What still needs registering on the current libraries.
        if (kind == lkAVDevice) device_.RegisterAll();
        if (kind == lkAVFormat) avformat_network_init();
        status.Bound = true;
        PostLoad(kind);
    }
    return status.Bound;
}

bool TFFLoader::BindEntryPoints(TLibraryKind kind, void* module, const std::string& fileName) {
    if (kind != lkAVDevice) return true;  // linked: the engine calls them directly
    auto resolve = [&](const char* name, auto& slot) {
        dlerror();
        void* address = dlsym(module, name);
        if (address == nullptr) {
            lastLoadError_ =
                FormatText("Load function %s@%s error: %s", name, fileName.c_str(), DlError().c_str());
            return false;
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
        return true;
    };
    if (resolve("avdevice_register_all", device_.RegisterAll) && resolve("avdevice_version", device_.Version))
        return true;
    ClearEntryPoints(kind);
    return false;
}

void TFFLoader::ClearEntryPoints(TLibraryKind kind) {
    if (kind == lkAVDevice) device_ = {};
}

void TFFLoader::PostLoad(TLibraryKind kind) {
    switch (kind) {
        case lkAVFilter:
            // The engine's own filters; a filter of the same name registered earlier stays.
            for (const TBuiltInNativeFilter& filter : LoaderNativeFilters())
                if (!TNativeFilterRegistry::Instance().IsRegistered(filter.Name))
                    TNativeFilterRegistry::Instance().Register(filter.Name, filter.Factory);
            break;
        case lkAVUtil:
            if (logHook_) TFFLogger::Instance().HookLibraryLog();
            break;
        default:
            // The codec library needs no lock manager: the current libraries lock internally.
            // The "unicode" protocol and the interrupt callback are wired into every format
            // context the engine prepares (FormatIO.h), as there is no process-wide registration.
            break;
    }
}

void TFFLoader::UnloadLibrary(TLibraryKind kind) {
    TLibraryStatus& status = status_[kind];
    if (status.Bound) {
        if (kind == lkAVUtil && TFFLogger::LibraryLogHooked()) TFFLogger::UnhookLibraryLog();
        if (kind == lkAVFormat) avformat_network_deinit();
        ClearEntryPoints(kind);
        status.Bound = false;
    }
    status.Module.reset();
    status.FileName.clear();
}
