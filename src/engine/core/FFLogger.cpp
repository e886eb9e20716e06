#include "engine/core/FFLogger.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/MainThread.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Partial lines, the previous text and its repeat count: shared by every logging thread.
struct TLogState {
    std::mutex Lock;  // guards everything below
    std::unordered_map<TThreadID, std::string> Pending;
    std::string Previous;
    int RepeatCount = 0;
};

TLogState& State() {
    // Never destroyed: library threads may still log while static objects go away at exit.
    static TLogState* state = new TLogState;
    return *state;
}

std::atomic<int> libraryLevel{AV_LOG_INFO};  // the libraries' current level
std::atomic<bool> libraryHooked{false};

std::mutex instanceLock;  // guards currentLogger and autoLogger
TFFLogger* currentLogger = nullptr;
TFFLogger* autoLogger = nullptr;  // owned; equals currentLogger when set

const char* ItemName(void* object, const AVClass* avClass) {
    if (avClass->item_name != nullptr) return avClass->item_name(object);
    return av_default_item_name(object);
}

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[2048];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed <= 0) return std::string();
    if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    va_copy(copy, args);
    std::vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    return std::string(large.data(), static_cast<size_t>(needed));
}

// "[parent @ 0x...] [item @ 0x...]" of a library object, empty for none.
std::string ContextPrefix(void* context) {
    if (context == nullptr) return std::string();
    const AVClass* avClass = *static_cast<const AVClass**>(context);
    if (avClass == nullptr) return std::string();
    std::string prefix;
    char part[512];
    if (avClass->parent_log_context_offset != 0) {
        void* parent =
            *reinterpret_cast<void**>(static_cast<uint8_t*>(context) + avClass->parent_log_context_offset);
        if (parent != nullptr && *static_cast<const AVClass**>(parent) != nullptr) {
            std::snprintf(part, sizeof part, "[%s @ %p] ",
                          ItemName(parent, *static_cast<const AVClass**>(parent)), parent);
            prefix += part;
        }
    }
    // The object's own part ends at its bracket; the message follows without a blank.
    std::snprintf(part, sizeof part, "[%s @ %p]", ItemName(context, avClass), context);
    prefix += part;
    return prefix;
}

struct TQueuedLine {
    TLogLevel Level;
    std::string Text;
};

}  // namespace

int LibraryLogLevel(TLogLevel level) { return static_cast<int>(level) * 8 - 8; }

TLogLevel EngineLogLevel(int libraryLevel) {
    const int level = libraryLevel / 8 + 1;
    return static_cast<TLogLevel>(std::clamp(level, static_cast<int>(llQuiet), static_cast<int>(llDebug)));
}

TFFLogger::TFFLogger() {
    TFFLogger* replaced = nullptr;
    {
        std::lock_guard lock(instanceLock);
        if (currentLogger != nullptr && currentLogger != autoLogger)
            throw EEngineError("Allow creating only one instance of TFFLogger.");
        replaced = autoLogger;
        autoLogger = nullptr;
        currentLogger = this;
    }
    delete replaced;
}

TFFLogger::TFFLogger(bool autoCreated) : autoCreated_(autoCreated) {}

TFFLogger::~TFFLogger() {
    std::lock_guard lock(instanceLock);
    if (currentLogger == this) currentLogger = nullptr;
    if (autoLogger == this) autoLogger = nullptr;
}

TFFLogger& TFFLogger::Instance() {
    std::lock_guard lock(instanceLock);
    if (currentLogger == nullptr) {
        autoLogger = new TFFLogger(true);
        currentLogger = autoLogger;
    }
    return *currentLogger;
}

TFFLogger* TFFLogger::Current() {
    std::lock_guard lock(instanceLock);
    return currentLogger;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
    logLevel_ = level;
    libraryLevel = LibraryLogLevel(level);
    if (libraryHooked) av_log_set_level(LibraryLogLevel(level));
}

void TFFLogger::SetLogLevelByName(const std::string& name) {
    static const struct {
        const char* Name;
        int Level;
    } names[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
                 {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                 {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}};
    for (const auto& entry : names) {
        if (strcasecmp(entry.Name, name.c_str()) == 0) {
            SetLogLevel(EngineLogLevel(entry.Level));
            return;
        }
    }
    const char* text = name.c_str();
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw EEngineError(FormatText("'%s' is not a valid integer value", name.c_str()));
    SetLogLevel(EngineLogLevel(static_cast<int>(value)));
}

void TFFLogger::SetOnLog(TLogEvent handler) {
    std::lock_guard lock(handlerLock_);
    onLog_ = std::move(handler);
}

bool TFFLogger::HasOnLog() const {
    std::lock_guard lock(handlerLock_);
    return static_cast<bool>(onLog_);
}

void TFFLogger::HookLibraryLog() {
    libraryHooked = true;
    av_log_set_callback(&TFFLogger::LibraryLogCallback);
    libraryLevel = LibraryLogLevel(LogLevel());
    av_log_set_level(LibraryLogLevel(LogLevel()));
}

void TFFLogger::UnhookLibraryLog() {
    libraryHooked = false;
    av_log_set_callback(&av_log_default_callback);
}

bool TFFLogger::LibraryLogHooked() { return libraryHooked; }

void TFFLogger::FlushLibraryLog() {
    // volatile: the compiler must not see the null argument and reject the call.
    const char* volatile none = nullptr;
    av_log(nullptr, AV_LOG_QUIET, "%s", none);
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
    const TLogLevel current = LogLevel();
    if (level <= current || (level == llVerbose && current != llQuiet))
        Deliver(sender, CurrentThreadID(), level, message);
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = VFormat(format, args);
    va_end(args);
    Log(sender, level, message);
}

void TFFLogger::Deliver(const void* sender, TThreadID threadID, TLogLevel level, const std::string& message) {
    TLogEvent handler;
    {
        std::lock_guard lock(handlerLock_);
        handler = onLog_;
    }
    if (!handler) return;
    if (TriggerEventInMainThread() && !IsMainThread())
        CallInMainThread([&] { handler(sender, threadID, level, message); });
    else
        handler(sender, threadID, level, message);
}

namespace {
thread_local TLibraryErrorCapture* tActiveCapture = nullptr;
}  // namespace

TLibraryErrorCapture::TLibraryErrorCapture() : outer_(tActiveCapture) { tActiveCapture = this; }

TLibraryErrorCapture::~TLibraryErrorCapture() { tActiveCapture = outer_; }

TLibraryErrorCapture* TLibraryErrorCapture::Active() { return tActiveCapture; }

void TLibraryErrorCapture::Keep(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    // The first error is the cause; later ones are usually its consequences.
    if (!line.empty() && first_.empty()) first_ = std::move(line);
}

void TFFLogger::LibraryLogCallback(void* context, int level, const char* format, va_list args) {
    if (level <= AV_LOG_ERROR && tActiveCapture && format) {
        va_list copy;
        va_copy(copy, args);
        const bool nullText = std::strcmp(format, "%s") == 0 && va_arg(copy, const char*) == nullptr;
        va_end(copy);
        va_copy(copy, args);
        std::string line = nullText ? std::string() : VFormat(format, copy);
        va_end(copy);
        if (context && *static_cast<const AVClass**>(context))
            line = std::string(ItemName(context, *static_cast<const AVClass**>(context))) + ": " + line;
        tActiveCapture->Keep(std::move(line));
    }
    if (level > libraryLevel.load()) return;
    const TThreadID threadID = CurrentThreadID();
    const TLogLevel engineLevel = EngineLogLevel(level);
    std::vector<TQueuedLine> lines;
    {
        TLogState& state = State();
        std::lock_guard lock(state.Lock);
        std::string& pending = state.Pending[threadID];
        // A prefix only where a new line starts.
        std::string text = pending.empty() ? ContextPrefix(context) : std::string();
        bool nullText = false;
        if (std::strcmp(format, "%s") == 0) {
            va_list copy;
            va_copy(copy, args);
            nullText = va_arg(copy, const char*) == nullptr;
            va_end(copy);
        }
        // A null "%s" adds nothing: it flushes a pending repeat summary and forgets the previous
        // line (sent at the end of every job run).
        if (!nullText) text += VFormat(format, args);

        // Only a message that is a whole line by itself can be a repeat: a fragment that ends
        // another thread's partial line must complete it, or that line would be glued to the
        // next one.
        if (pending.empty() && !text.empty() && text.back() == '\n' && text == state.Previous) {
            ++state.RepeatCount;
            if (pending.empty()) state.Pending.erase(threadID);
            return;
        }
        if (state.RepeatCount > 1)
            lines.push_back(
                {engineLevel, FormatText("    Last message repeated %d times", state.RepeatCount)});
        state.RepeatCount = 0;
        state.Previous = text;
        pending += text;
        size_t start = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            lines.push_back({engineLevel, pending.substr(start, end - start)});
            start = end + 1;
        }
        pending.erase(0, start);
        if (pending.empty()) state.Pending.erase(threadID);
    }
    if (lines.empty()) return;
    // Taken under the instance lock so that the logger cannot go away meanwhile; delivery then
    // needs only these copies.
    TLogEvent handler;
    const TFFLogger* sender = nullptr;
    bool inMainThread = true;
    {
        std::lock_guard lock(instanceLock);
        if (currentLogger == nullptr) return;
        sender = currentLogger;
        inMainThread = currentLogger->TriggerEventInMainThread();
        std::lock_guard handlerLock(currentLogger->handlerLock_);
        handler = currentLogger->onLog_;
    }
    if (!handler) return;
    // No lock is held: a delivery waiting for the main thread holds up only this thread.
    // Library code called us, so nothing may unwind into it.
    try {
        for (const TQueuedLine& line : lines) {
            if (inMainThread && !IsMainThread())
                CallInMainThread([&] { handler(sender, threadID, line.Level, line.Text); });
            else
                handler(sender, threadID, line.Level, line.Text);
        }
    } catch (...) {
    }
}
