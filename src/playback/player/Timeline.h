#pragma once

// The timeline of a player window: frames for video, microseconds otherwise, and the conversions
// between its positions, media time and time texts.

#include <QString>
#include <cstdint>
#include <optional>

class TCustomDecoder;

struct TTimeline {
    int64_t Length = 0;         // trackbar units
    double UnitsPerSecond = 0;  // frames per second, or 1,000,000 for a µs timeline
    bool Usable() const { return Length > 0; }
};

// Frames from the first video stream's frame rate and its duration (the container's when the
// stream has none); a microsecond timeline of mediaDuration otherwise.
TTimeline TimelineFor(int32_t frameRateNum, int32_t frameRateDen, int64_t streamDurationUs,
                      int64_t containerDurationUs, int64_t mediaDuration);
TTimeline TimelineOf(TCustomDecoder& decoder, int64_t mediaDuration);

// round(position × duration ÷ length) µs, exact in 128 bits; 0 without a usable timeline.
int64_t PositionToTime(int64_t position, int64_t mediaDuration, int64_t timelineLength);
// round(time × length ÷ duration); 0 without a usable timeline.
int64_t TimeToPosition(int64_t time, int64_t mediaDuration, int64_t timelineLength);

// "HH:MM:SS", truncated to the second; hours take as many digits as they need.
QString FormatTimeText(int64_t us);
// "H:M:S" (three parts of digits) in µs; nothing for any other text.
std::optional<int64_t> ParseTimeText(const QString& text);
