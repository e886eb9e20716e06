#pragma once

// The clip editor's rules for segment times, apart from any widget: reading a typed time,
// checking a typed start or end against the segment and the media, and keeping the markers at
// least one second apart.

#include <QString>
#include <cstdint>
#include <vector>

// The timeline of the opened file (see the player window base): frames, or µs without video.
struct TClipTimeline {
    int64_t MediaDuration = 0;  // µs
    int64_t Length = 0;         // trackbar units
    double UnitsPerSecond = 0;  // trackbar units in one second
    int64_t ToPosition(int64_t time) const;
    int64_t ToTime(int64_t position) const;
};

// Texts of the time editor's refusals.
inline const QString kEndBeyondLength = QStringLiteral("End time can not be grater than video length.");
inline const QString kEndNotAfterStart =
    QStringLiteral("The End time can not be equal to or less than start time.");
inline const QString kStartNotBeforeEnd =
    QStringLiteral("The start time can not be equal to or greater than End time.");

// The masked editor's text "H:M:S" in µs: the mask leaves blanks where nothing was typed, and an
// empty part reads as 0. Parts are not limited to 59 ("00:90:00" is 90 minutes).
int64_t ReadTypedTime(const QString& text);

// A segment as the record holds it (µs).
struct TSegmentTimes {
    int64_t ClipStart = 0;
    int64_t Duration = 0;
    int64_t End() const { return ClipStart + Duration; }
};

// The outcome of a typed time: the segment to keep, and the refusal text when it was refused
// (the segment is then unchanged).
struct TTypedTimeResult {
    TSegmentTimes Segment;
    QString Refusal;
    bool Accepted() const { return Refusal.isEmpty(); }
};

TTypedTimeResult CheckTypedEnd(const TSegmentTimes& segment, int64_t typedEnd, const TClipTimeline& timeline);
TTypedTimeResult CheckTypedStart(const TSegmentTimes& segment, int64_t typedStart,
                                 const TClipTimeline& timeline);

// Markers in trackbar units.
struct TMarkers {
    int64_t Start = 0;
    int64_t End = 0;
};

// Keeps the markers at least one second of timeline apart after one of them moved (startMoved
// tells which): the moved one steps back from the other. Where the range ends, the other marker
// gives way instead, so a segment never shrinks under the minimum; only a file shorter than the
// minimum gets its whole range.
TMarkers KeepMinimumLength(TMarkers markers, bool startMoved, int64_t min, int64_t max,
                           double unitsPerSecond);

// What "Mark in" or "Mark out" did beyond moving its own marker, for the row to say.
enum class TMarkMove { None, EndToFileEnd, EndToNextSegment, StartToFileStart, StartToPreviousSegment };

struct TMarkResult {
    TMarkers Markers;
    TMarkMove Moved = TMarkMove::None;
};

// Texts the row shows for a marker that "Mark in" or "Mark out" moved.
QString MarkMoveNote(TMarkMove moved);

// "Mark in" at position: before the end it moves the start there (one second before the end at
// the latest). At or after the end the user points at a new place for the segment: the end moves
// on to the start of the next segment after position (others: the other segments' markers) or
// the file's end, so the start lands where the user pointed.
TMarkResult MarkStartAt(TMarkers markers, int64_t position, const std::vector<TMarkers>& others, int64_t min,
                        int64_t max, double unitsPerSecond);
// "Mark out", the mirror: at or before the start, the start moves back to the end of the
// previous segment or the file's start.
TMarkResult MarkEndAt(TMarkers markers, int64_t position, const std::vector<TMarkers>& others, int64_t min,
                      int64_t max, double unitsPerSecond);

// The segment a row keeps after its markers moved: a marker still on the row's own time keeps that
// time as it was typed (a typed 7 s start stays 7 s at 29.97 pictures a second, where the marker's
// picture is at 7.007 s); a moved marker gives its picture's time.
TSegmentTimes SegmentFromMarkers(const TSegmentTimes& row, const TMarkers& markers,
                                 const TClipTimeline& timeline);
