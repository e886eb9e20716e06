/*
 * Converts between µs and trackbar positions through TClipTimeline, and reads the masked H:M:S
 * text. Typed ends and starts are accepted or refused with a text while the segment stays as it
 * was. KeepMinimumLength holds the markers a second apart, and MarkStartAt and MarkEndAt build on
 * it: they decide where the other marker goes when the user marks past it. SegmentFromMarkers
 * turns markers back into record times, keeping typed times where the marker did not move.
 */
#include "editing/clip/ClipTimes.h"

#include <QStringList>
#include <algorithm>

#include "common/Rounding.h"
#include "playback/player/Timeline.h"

int64_t TClipTimeline::ToPosition(int64_t time) const { return TimeToPosition(time, MediaDuration, Length); }

int64_t TClipTimeline::ToTime(int64_t position) const {
    return PositionToTime(position, MediaDuration, Length);
}

int64_t ReadTypedTime(const QString& text) {
    // Parts map to hours, minutes and seconds from the left, and parts after the third are
    // ignored. For example, "1:30" is 1 hour 30 minutes, 5400 s.
    const QStringList parts = text.split(':');
    int64_t seconds = 0;
    // Hours, minutes, seconds from the left; a missing part is 0 like an empty one.
    static constexpr int64_t kWeights[] = {3600, 60, 1};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        QString digits;
        for (QChar c : parts[i])
            if (c.isDigit() && c.unicode() < 128) digits += c;
        seconds += digits.toLongLong() * kWeights[i];
    }
    return seconds * 1000000;
}

namespace {

// Shorter than one second of timeline, or not after the start at all.
bool TooShort(int64_t startPosition, int64_t endPosition, double unitsPerSecond) {
    // Compared in trackbar units. At 25 units a second, a start of 100 with an end of 124 is too
    // short, while an end of 125 passes.
    return endPosition <= startPosition || double(endPosition - startPosition) < unitsPerSecond;
}

}  // namespace

TTypedTimeResult CheckTypedEnd(const TSegmentTimes& segment, int64_t typedEnd,
                               const TClipTimeline& timeline) {
    // An end past the media is refused before the length check, and the refusal returns the
    // segment unchanged.
    if (typedEnd > timeline.MediaDuration) return {segment, kEndBeyondLength};
    if (TooShort(timeline.ToPosition(segment.ClipStart), timeline.ToPosition(typedEnd),
                 timeline.UnitsPerSecond))
        return {segment, kEndNotAfterStart};
    // When accepted, the start stays and the duration becomes typedEnd minus the start.
    return {{segment.ClipStart, typedEnd - segment.ClipStart}, {}};
}

TTypedTimeResult CheckTypedStart(const TSegmentTimes& segment, int64_t typedStart,
                                 const TClipTimeline& timeline) {
    // The end stays fixed while the start moves, so the duration is recomputed from it.
    const int64_t end = segment.End();
    if (TooShort(timeline.ToPosition(typedStart), timeline.ToPosition(end), timeline.UnitsPerSecond))
        return {segment, kStartNotBeforeEnd};
    return {{typedStart, end - typedStart}, {}};
}

TMarkers KeepMinimumLength(TMarkers m, bool startMoved, int64_t min, int64_t max, double unitsPerSecond) {
    // Both markers are clamped into the range before the distance is checked.
    m.Start = std::clamp(m.Start, min, max);
    m.End = std::clamp(m.End, min, max);
    if (double(m.End - m.Start) >= unitsPerSecond) return m;
    // One unit more than a second, so that rounding never leaves the segment a unit short.
    const int64_t span = RoundHalfEven(unitsPerSecond + 1);
    if (span > max - min) return {min, max};
    if (startMoved) {
        // The start steps back to just over a second before the end: with an end of 300 at 25
        // units a second, the start becomes 274. If that hits min, the end is pushed out to min +
        // span.
        m.Start = std::max(min, RoundHalfEven(double(m.End) - unitsPerSecond - 1));
        if (m.Start == min) m.End = std::max(m.End, min + span);
    } else {
        m.End = std::min(max, RoundHalfEven(double(m.Start) + unitsPerSecond + 1));
        if (m.End == max) m.Start = std::min(m.Start, max - span);
    }
    return m;
}

QString MarkMoveNote(TMarkMove moved) {
    switch (moved) {
        case TMarkMove::EndToFileEnd:
            return QStringLiteral("End moved to the end of the file");
        case TMarkMove::EndToNextSegment:
            return QStringLiteral("End moved to the next segment");
        case TMarkMove::StartToFileStart:
            return QStringLiteral("Start moved to the start of the file");
        case TMarkMove::StartToPreviousSegment:
            return QStringLiteral("Start moved to the previous segment");
        case TMarkMove::None:
            break;
    }
    return {};
}

TMarkResult MarkStartAt(TMarkers markers, int64_t position, const std::vector<TMarkers>& others, int64_t min,
                        int64_t max, double unitsPerSecond) {
    position = std::clamp(position, min, max);
    // Before the end, only the start moves, then KeepMinimumLength enforces the minimum length.
    if (position < markers.End)
        return {KeepMinimumLength({position, markers.End}, true, min, max, unitsPerSecond), TMarkMove::None};
    int64_t end = max;
    TMarkMove moved = TMarkMove::EndToFileEnd;
    // The end goes to the nearest other segment start after position. With position 500 and others
    // starting at 800 and 650, the end becomes 650.
    for (const TMarkers& other : others) {
        if (other.Start > position && other.Start < end) {
            end = other.Start;
            moved = TMarkMove::EndToNextSegment;
        }
    }
    // If the next segment starts less than a second after position, KeepMinimumLength pulls the
    // start back.
    return {KeepMinimumLength({position, end}, true, min, max, unitsPerSecond), moved};
}

TMarkResult MarkEndAt(TMarkers markers, int64_t position, const std::vector<TMarkers>& others, int64_t min,
                      int64_t max, double unitsPerSecond) {
    position = std::clamp(position, min, max);
    if (position > markers.Start)
        return {KeepMinimumLength({markers.Start, position}, false, min, max, unitsPerSecond),
                TMarkMove::None};
    int64_t start = min;
    TMarkMove moved = TMarkMove::StartToFileStart;
    for (const TMarkers& other : others) {
        // The mirror of the start case: the start goes to the latest other end before position, or
        // to min if there is none.
        if (other.End < position && other.End > start) {
            start = other.End;
            moved = TMarkMove::StartToPreviousSegment;
        }
    }
    return {KeepMinimumLength({start, position}, false, min, max, unitsPerSecond), moved};
}

TSegmentTimes SegmentFromMarkers(const TSegmentTimes& row, const TMarkers& markers,
                                 const TClipTimeline& timeline) {
    // Each marker is compared with its row time's position. An unchanged position keeps the stored
    // µs, and only a moved marker is converted back with ToTime.
    const int64_t start =
        timeline.ToPosition(row.ClipStart) == markers.Start ? row.ClipStart : timeline.ToTime(markers.Start);
    const int64_t end =
        timeline.ToPosition(row.End()) == markers.End ? row.End() : timeline.ToTime(markers.End);
    return {start, end - start};
}
