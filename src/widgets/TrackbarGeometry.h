#pragma once

// Where the timeline trackbar's elements sit, as pure functions of its sizes and values, so the
// widget and its tests share one piece of arithmetic.

#include <QRect>
#include <QSize>
#include <cstdint>

namespace trackbar {

// Sizes of the pictures (logical pixels; an empty size for a missing picture) and the offsets.
struct TSizes {
    int Width = 0;
    QSize Track;
    QSize Tick;
    QSize Start;
    QSize End;
    int TrackOffset = 10;
    int TickOffset = 5;
    int SegmentOffset = 15;
    bool ShowSegment = true;
};

// The track's ends in x; TrackRight may not exceed TrackLeft on a control narrower than its
// tick and markers.
struct TTrack {
    int Left = 0;
    int Right = 0;
    QRect Rect;
};

TTrack LayOutTrack(const TSizes& sizes);

// x of value v on a track from left to right (halves to even); a range or track without length
// puts every value at the left end.
int XForValue(int64_t v, int64_t min, int64_t max, int left, int right);
// The value at x, x first clamped to the track; a track without length gives min.
int64_t ValueForX(int x, int64_t min, int64_t max, int left, int right);

struct TValues {
    int64_t Min = 0;
    int64_t Max = 100;
    int64_t Position = 0;
    int64_t StartPos = 0;
    int64_t EndPos = 100;
};

struct TElements {
    TTrack Track;
    QRect Tick;
    int TickCentre = 0;
    QRect Start;  // its right edge is the segment's start x
    QRect End;    // its left edge is the segment's end x
    int StartX() const { return Start.x() + Start.width(); }
    int EndX() const { return End.x(); }
};

TElements PlaceElements(const TSizes& sizes, const TValues& values);

}  // namespace trackbar
