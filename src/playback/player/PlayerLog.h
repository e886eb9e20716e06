#pragma once

#include <functional>

#include "engine/core/FFLogger.h"

namespace player {

// The player's lines in the engine log.
void Log(TLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sleeps for a step of a wait; on the main thread pending main-thread work runs first, so that
// engine threads blocked on it can finish.
void WaitStep(int milliseconds);

// Waits in steps until done() holds; false when timeoutMs (< 0: none) ran out first.
bool WaitUntil(const std::function<bool()>& done, int stepMs, int timeoutMs = -1);

}  // namespace player
