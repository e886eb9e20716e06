/*
 * Turns a hook option value into a loaded, configured shared object and calls its entry points.
 * Add splits the value and gets the module handle from the process-wide cache. It resolves
 * Configure, Process and Release by name, builds argc and argv and calls Configure with the hook's
 * context slot; only a hook that passes every step is appended. Process calls the listed hooks in
 * order, and the destructor calls Release on each listed hook's context.
 */
#include "engine/hooks/FrameHookModules.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <map>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "engine/core/EngineError.h"

std::vector<std::string> SplitHookArguments(const std::string& value) {
    // For example, 'a.so|x||y' gives a.so, x, an empty field and y, while 'a.so  x' gives a.so and
    // x. An empty value gives no arguments, which Add reports as kLoadFailed.
    const char separator = value.find('|') != std::string::npos ? '|' : ' ';
    std::vector<std::string> arguments;
    size_t pos = 0;
    // When pos equals the size, the loop still reads once, so a trailing '|' yields a final empty
    // field.
    while (pos <= value.size() && static_cast<int>(arguments.size()) < TFrameHookModules::kMaxArguments) {
        const size_t next = value.find(separator, pos);
        const std::string item =
            value.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // Runs of blanks separate like one; with "|" every field counts, empty ones too.
        if (separator == '|' || !item.empty()) arguments.push_back(item);
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return arguments;
}

void* LoadFrameHookModule(const std::string& path) {
    // Modules keep process-wide state of their own, so each file is loaded once and kept.
    static std::mutex lock;
    // Keyed by the path text as given; failed loads are not stored, so they are tried again next
    // time.
    static std::map<std::string, void*> modules;  // guarded by lock
    std::lock_guard guard(lock);
    const auto found = modules.find(path);
    if (found != modules.end()) return found->second;
    // A path with a folder is taken as it is; the loader finds the module's own libraries
    // through the module's run path, so neither the working folder nor PATH is touched.
    const QFileInfo info(QString::fromUtf8(path.c_str()));
    const std::string file =
        path.find('/') != std::string::npos ? info.absoluteFilePath().toUtf8().toStdString() : path;
    // Clears any earlier error, so the text read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL keeps
    // the module's symbols from serving later loads.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        av_log(nullptr, AV_LOG_ERROR, "%s\n", reason ? reason : path.c_str());
        return nullptr;
    }
    modules.emplace(path, module);
    return module;
}

TFrameHookModules::~TFrameHookModules() {
    for (auto& hook : hooks_)
        if (hook->Release) hook->Release(hook->Context);
}

int TFrameHookModules::Add(const std::string& value) {
    std::vector<std::string> arguments = SplitHookArguments(value);
    if (arguments.empty()) return kLoadFailed;
    const std::string& path = arguments[0];
    void* module = LoadFrameHookModule(path);
    if (!module) return kLoadFailed;

    std::unique_ptr<THook> hook(new (std::nothrow) THook);
    if (!hook) return kNoMemory;
    hook->Module = module;
    hook->Configure = reinterpret_cast<TFrameHookConfigure>(dlsym(module, "Configure"));
    hook->Process = reinterpret_cast<TFrameHookProcess>(dlsym(module, "Process"));
    hook->Release = reinterpret_cast<TFrameHookRelease>(dlsym(module, "Release"));
    if (!hook->Process) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", path.c_str());
        return kNoEntryPoint;
    }
    // Configure may be missing only when the value holds nothing but the path.
    if (!hook->Configure && arguments.size() > 1) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", path.c_str());
        return kNoEntryPoint;
    }
    hook->Arguments = std::move(arguments);
    // These are pointers into the strings the hook now owns, ended by nullptr as argv is; the argc
    // passed below excludes that terminator.
    for (std::string& argument : hook->Arguments) hook->Argv.push_back(argument.data());
    hook->Argv.push_back(nullptr);
    // Configure can store its state through the context slot; Process and Release receive that
    // value later.
    if (hook->Configure &&
        hook->Configure(&hook->Context, static_cast<int>(hook->Arguments.size()), hook->Argv.data()) != 0) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", path.c_str());
        return kConfigureFailed;
    }
    hooks_.push_back(std::move(hook));
    return 0;
}

void TFrameHookModules::AddOrThrow(const std::string& value) {
    if (Add(value) != 0) throw EEngineError("Failed to add video hook function: " + value);
}

void TFrameHookModules::Process(AVFrame& picture, int64_t pts) {
    for (auto& hook : hooks_)
        hook->Process(hook->Context, &picture, picture.format, picture.width, picture.height, pts);
}
