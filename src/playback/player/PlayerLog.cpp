/*
 * Formats player messages into the engine logger and offers sleeping waits that keep main-thread
 * work running on the main thread. WaitUntil polls its predicate through WaitStep until it holds
 * or the deadline passes.
 */
#include "playback/player/PlayerLog.h"

#include <chrono>
#include <cstdarg>
#include <thread>

#include "engine/core/EngineError.h"
#include "engine/core/MainThread.h"

namespace player {

void Log(TLogLevel level, const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 2047 characters plus the terminator.
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    TFFLogger::Instance().Log(nullptr, level, buffer);
}

void WaitStep(int milliseconds) {
    if (IsMainThread()) ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool WaitUntil(const std::function<bool()>& done, int stepMs, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // done() is checked before the deadline, so a predicate that already holds returns true
        // even with a zero timeout.
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
        WaitStep(stepMs);
    }
    return true;
}

}  // namespace player
