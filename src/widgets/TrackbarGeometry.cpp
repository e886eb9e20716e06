/*
 * Turns the trackbar's picture sizes and 64-bit values into pixel places. LayOutTrack fixes the
 * track's ends, and XForValue and ValueForX map between values and x on those ends. PlaceElements
 * uses all three to place the tick and both segment markers. Nothing is kept between calls.
 */
#include "widgets/TrackbarGeometry.h"

#include <algorithm>
#include <cmath>

#include "common/Rounding.h"

namespace trackbar {

TTrack LayOutTrack(const TSizes& sizes) {
    TTrack track;
    const int c = sizes.Tick.width() / 2;
    // With segments shown and the start marker wider than half the tick, the track is inset by the
    // marker widths. Otherwise it is inset by half the tick, and an odd tick's extra pixel comes
    // off the right: tick 11, width 280 gives left 5, right 274.
    if (c < sizes.Start.width() && sizes.ShowSegment) {
        track.Left = sizes.Start.width();
        track.Right = sizes.Width - sizes.End.width();
    } else {
        track.Left = c;
        track.Right = sizes.Width - c - (sizes.Tick.width() % 2);
    }
    track.Rect =
        QRect(track.Left, sizes.TrackOffset, std::max(0, track.Right - track.Left), sizes.Track.height());
    return track;
}

int XForValue(int64_t v, int64_t min, int64_t max, int left, int right) {
    if (max <= min || right <= left) return left;
    v = std::clamp(v, min, max);
    // The range may span the whole 64-bit scale; its difference fits unsigned.
    const auto range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
    const auto offset = static_cast<uint64_t>(v) - static_cast<uint64_t>(min);
    // A range above INT64_MAX cannot go through the signed MulDivHalfEven, so it is scaled in long
    // double instead.
    if (range > static_cast<uint64_t>(INT64_MAX))
        return left + static_cast<int>(std::nearbyintl((long double)offset / range * (right - left)));
    // Example: v 50 in 0..100 on a track from 5 to 275 gives 50*270/100 = 135, so x is 140.
    return left + static_cast<int>(MulDivHalfEven(int64_t(offset), right - left, int64_t(range)));
}

int64_t ValueForX(int x, int64_t min, int64_t max, int left, int right) {
    if (max <= min || right <= left) return min;
    x = std::clamp(x, left, right);
    const auto range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
    uint64_t offset;
    if (range > static_cast<uint64_t>(INT64_MAX))
        offset = static_cast<uint64_t>(std::nearbyintl((long double)(x - left) / (right - left) * range));
    else
        offset = static_cast<uint64_t>(MulDivHalfEven(x - left, int64_t(range), right - left));
    // min(offset, range) stops rounding from passing max, and the unsigned sum lands back inside
    // int64 even for a range that spans the whole scale.
    return static_cast<int64_t>(static_cast<uint64_t>(min) + std::min(offset, range));
}

TElements PlaceElements(const TSizes& sizes, const TValues& values) {
    TElements e;
    e.Track = LayOutTrack(sizes);
    const int left = e.Track.Left;
    const int right = e.Track.Right;
    auto x = [&](int64_t v) { return XForValue(v, values.Min, values.Max, left, right); };

    const int c = sizes.Tick.width() / 2;
    e.TickCentre = std::min(x(values.Position), right);
    const int tickLeft = e.TickCentre < left ? left - c : e.TickCentre - c;
    e.Tick = QRect(QPoint(tickLeft, sizes.TickOffset), sizes.Tick);

    int endX = std::min(x(values.EndPos), right);
    int startX = std::max(x(values.StartPos), left);
    if (endX < startX) startX = endX;
    endX = std::min(std::max(endX, startX), right);
    e.Start = QRect(QPoint(startX - sizes.Start.width(), sizes.SegmentOffset), sizes.Start);
    e.End = QRect(QPoint(endX, sizes.SegmentOffset), sizes.End);
    return e;
}

}  // namespace trackbar
