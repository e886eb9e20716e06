#include "engine/core/FFLoader.h"

#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>

#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"
#include "engine/core/NativeFilterRegistry.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// A library whose major version must match the build: its name and version query.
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
         {{"avdevice", LIBAVDEVICE_VERSION_MAJOR, &avdevice_version}}},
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

}  // namespace

TFFLoader& TFFLoader::Instance() {
    static TFFLoader instance;
    return instance;
}

TFFLoader::TFFLoader() {
    for (int i = 0; i < LibraryCount; ++i) requiredMajor_[i] = Item(static_cast<TLibraryKind>(i)).Major;
}

TFFLoader::~TFFLoader() { UnloadLibraries(AllLibraries); }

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
        // The libraries are mapped at start-up by the dynamic linker (the run path puts the
        // LibAV folder first); this takes a handle on the copy the process actually uses.
        const std::string name = SharedName(item.BaseName, item.Major);
        void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (module == nullptr) {
            lastLoadError_ = FormatText("Load library %s error: %s", name.c_str(), DlError().c_str());
            return false;
        }
        std::string fileName = name;
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
            map->l_name[0] != '\0')
            fileName = map->l_name;
        for (size_t c = 0; c < item.Checks.size(); ++c) {
            const TVersionCheck& check = item.Checks[c];
            const int required = c == 0 ? requiredMajor_[kind] : check.Major;
            const std::string mismatch =
                VersionMismatch("lib" + std::string(check.BaseName), check.Version(), required);
            if (!mismatch.empty()) {
                lastLoadError_ = FormatText("Load library %s error: %s", fileName.c_str(), mismatch.c_str());
                dlclose(module);
                return false;
            }
        }
        status.Module = module;
        status.FileName = fileName;
    }
    if (!status.Bound) {
        // What still needs registering on the current libraries.
        if (kind == lkAVDevice) avdevice_register_all();
        if (kind == lkAVFormat) avformat_network_init();
        status.Bound = true;
        PostLoad(kind);
    }
    return status.Bound;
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
        status.Bound = false;
    }
    if (status.Module != nullptr) {
        dlclose(status.Module);
        status.Module = nullptr;
        status.FileName.clear();
    }
}
