#pragma once

#include <stdexcept>
#include <string>

// The one exception type of the engine. Its text is the message the component reports as its
// LastError; component boundaries catch it and turn it into false / -1.
class EEngineError : public std::runtime_error {
public:
    explicit EEngineError(const std::string& message) : std::runtime_error(message) {}
};

// printf-style construction of the engine's texts (GCC 12 has no std::format).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
