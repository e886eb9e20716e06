/*
 * Builds a std::string from a printf format in two vsnprintf passes, the first measuring and the
 * second writing.
 */
#include "engine/core/EngineError.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string FormatText(const char* format, ...) {
    if (!format) return std::string();
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass consumes its argument list, so the writing pass needs the untouched
    // original.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(args);
    return text;
}
