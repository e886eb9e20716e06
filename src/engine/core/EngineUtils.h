#pragma once

#include <cstdint>
#include <limits>
#include <string>

// The "no time" value of every engine time in microseconds.
constexpr int64_t NoTime = std::numeric_limits<int64_t>::min();

// prefix + ": " + the message of a media-library error code (AVERROR value, negated errno or
// one of the library's tagged codes); unknown codes give "Error number %d occurred".
std::string ErrorText(const std::string& prefix, int code);

// Only the message part of ErrorText.
std::string ErrorMessage(int code);

// "HH:MM:SS.mmm" of a time in microseconds (hours not wrapped), "N/A" for NoTime.
std::string TimeText(int64_t time);

// "Video", "Audio", "Data", "Subtitle", "Attachment" or "Unknown" for an AVMediaType number.
std::string MediaTypeName(int mediaType);
