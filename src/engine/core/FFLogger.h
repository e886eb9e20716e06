#pragma once

#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

#include "engine/core/ThreadID.h"

// Engine log levels, in this order; the numbers map to the libraries' levels by n * 8 - 8.
enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// llQuiet -8, llPanic 0, ..., llDebug 48.
int LibraryLogLevel(TLogLevel level);
// (level / 8) + 1 limited to llQuiet .. llDebug.
TLogLevel EngineLogLevel(int libraryLevel);

// While one lives, the first error line the media libraries log on its thread is kept (with the
// name of the object that logged it), so that a failure can say what the library said: which
// filter, which value. Nested captures see only their own lines. Works once the library log is
// hooked; without it FirstError stays empty.
class TLibraryErrorCapture {
public:
    TLibraryErrorCapture();
    ~TLibraryErrorCapture();
    TLibraryErrorCapture(const TLibraryErrorCapture&) = delete;
    TLibraryErrorCapture& operator=(const TLibraryErrorCapture&) = delete;

    const std::string& FirstError() const { return first_; }
    // The capture active on this thread, or null.
    static TLibraryErrorCapture* Active();
    // Keeps one logged error (called by the library log callback).
    void Keep(std::string line);

private:
    TLibraryErrorCapture* outer_;
    std::string first_;
};

// Sender is the logger for library lines, the logging object (a job) or null for engine lines.
using TLogEvent =
    std::function<void(const void* sender, TThreadID threadID, TLogLevel level, const std::string& message)>;

// The one process-wide log of the media engine: the engine's own messages and, once the loader
// hooked it, every line the media libraries print, whole lines per thread, repeats summarised,
// handed to OnLog (in the main thread unless TriggerEventInMainThread is off). Without an OnLog
// handler every message is dropped.
class TFFLogger {
public:
    // Explicit creation: replaces an auto-created logger; a second explicit one throws
    // EEngineError "Allow creating only one instance of TFFLogger.".
    TFFLogger();
    ~TFFLogger();
    TFFLogger(const TFFLogger&) = delete;
    TFFLogger& operator=(const TFFLogger&) = delete;

    // The current logger, created on the spot (auto-created) when there is none. Ask each time
    // instead of keeping the reference: creating an explicit logger frees an auto-created one.
    static TFFLogger& Instance();
    // The current logger or null.
    static TFFLogger* Current();

    TLogLevel LogLevel() const { return logLevel_.load(); }
    // Also sets the libraries' level while the library log is hooked.
    void SetLogLevel(TLogLevel level);
    // "quiet" ... "debug" (any letter case) or an integer library level; anything else throws
    // EEngineError "'%s' is not a valid integer value".
    void SetLogLevelByName(const std::string& name);

    bool TriggerEventInMainThread() const { return triggerInMainThread_.load(); }
    void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }

    // The handler may be replaced while engine threads log; an empty function removes it.
    void SetOnLog(TLogEvent handler);
    bool HasOnLog() const;

    // Redirects the libraries' log output into this log and applies the current level
    // (called by the loader once the utility library is bound).
    void HookLibraryLog();
    // Gives the libraries their default log output back.
    static void UnhookLibraryLog();
    static bool LibraryLogHooked();
    // Sends the libraries' null message (av_log of "%s" with null at the quiet level): delivers
    // a pending repeat summary and forgets the previous line. Called at the end of every job run.
    static void FlushLibraryLog();

    // The engine's own messages: delivered when level <= LogLevel, or when level is llVerbose
    // and LogLevel is not llQuiet.
    void Log(const void* sender, TLogLevel level, const std::string& message);
    void LogFmt(const void* sender, TLogLevel level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // The callback given to av_log_set_callback; any thread.
    static void LibraryLogCallback(void* context, int level, const char* format, va_list args);

private:
    explicit TFFLogger(bool autoCreated);
    void Deliver(const void* sender, TThreadID threadID, TLogLevel level, const std::string& message);

    std::atomic<TLogLevel> logLevel_{llInfo};
    std::atomic<bool> triggerInMainThread_{true};
    mutable std::mutex handlerLock_;  // guards onLog_
    TLogEvent onLog_;
    bool autoCreated_ = false;
};
