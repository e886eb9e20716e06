// Where the trackbar puts its elements and how x and values convert.
#include "widgets/TrackbarGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace trackbar;

namespace {

// Builds sizes with a fixed 16 x 12 track, a tick of the given width and height 22, and start and
// end markers that share the given width and height 14; the cases vary only the total width, these
// widths and whether the segment is shown.
TSizes Sizes(int width, int tickWidth, int markerWidth, bool showSegment = true) {
    TSizes s;
    s.Width = width;
    s.Track = QSize(16, 12);
    s.Tick = QSize(tickWidth, 22);
    s.Start = QSize(markerWidth, 14);
    s.End = QSize(markerWidth, 14);
    s.ShowSegment = showSegment;
    return s;
}

}  // namespace

TEST(TrackbarLayout, TrackEndsFollowTheTickAndMarkerWidths) {
    struct Case {
        const char* Name;
        TSizes Sizes;
        // Left and Right are the expected track ends: with tick 18 and markers 8 the larger
        // half-width, 9, stays free at each side, so 280 gives 9..271; an odd tick of 17 takes 8
        // on the left and 9 on the right.
        int Left, Right;
    } cases[] = {
        {"even tick wider than markers", Sizes(280, 18, 8), 9, 271},
        {"odd tick loses one more pixel on the right", Sizes(280, 17, 8), 8, 271},
        {"markers wider than half the tick", Sizes(280, 10, 8), 8, 272},
        {"markers hidden: the tick decides", Sizes(280, 10, 8, false), 5, 275},
        {"no pictures at all", Sizes(280, 0, 0), 0, 280},
        {"narrower than tick and markers", Sizes(6, 18, 8), 9, -3},
    };
    // Even when Right falls below Left, as in the 6-pixel case with 9..-3, the track rectangle
    // must not get a negative width.
    for (const Case& c : cases) {
        const TTrack t = LayOutTrack(c.Sizes);
        EXPECT_EQ(t.Left, c.Left) << c.Name;
        EXPECT_EQ(t.Right, c.Right) << c.Name;
        EXPECT_EQ(t.Rect.top(), 10) << c.Name;
        EXPECT_EQ(t.Rect.height(), 12) << c.Name;
        EXPECT_GE(t.Rect.width(), 0) << c.Name;
    }
}

TEST(TrackbarLayout, ValuesAndXConvertWithHalvesToEven) {
    // Big is used as both -Big and Big, so Max - Min does not fit in int64_t; the cases expect x
    // 50 on 0..100 to give 0 and x 100 to give Big.
    constexpr int64_t Big = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t Min, Max;
        int Left, Right;
        int X;
        // The cases expect Min + (X - Left) * (Max - Min) / (Right - Left), with X clamped to the
        // track and halves to even: on 9..509, x 110 is 101 pixels in, 101 * 250 / 500 = 50.5,
        // giving 50.
        int64_t Value;
    } fromX[] = {
        {0, 250, 0, 500, 101, 50},  // 50.5 -> 50
        {0, 250, 0, 500, 103, 52},  // 51.5 -> 52
        {0, 250, 9, 509, 110, 50},
        {0, 250, 0, 500, -40, 0},    // clamped to the track
        {0, 250, 0, 500, 900, 250},  // clamped to the track
        {100, 200, 0, 100, 50, 150},
        {0, 250, 10, 10, 10, 0},                   // a track without length gives Min
        {0, 250, 10, 4, 7, 0},                     // nor does a negative one
        {0, 3900000000, 0, 500, 450, 3510000000},  // 65 minutes in µs
        {-Big, Big, 0, 100, 50, 0},                // the whole 64-bit range
        {-Big, Big, 0, 100, 100, Big},
    };
    for (const Case& c : fromX)
        EXPECT_EQ(ValueForX(c.X, c.Min, c.Max, c.Left, c.Right), c.Value)
            << "x " << c.X << " on " << c.Left << ".." << c.Right;

    // The reverse cases expect Left + (V - Min) * (Right - Left) / (Max - Min) with V clamped: 125
    // on 9..509 gives 9 + 250 = 259, and when Min equals Max or Right lies below Left the expected
    // x is Left (7 and 30).
    struct XCase {
        int64_t Min, Max, V;
        int Left, Right, X;
    } toX[] = {
        {0, 250, 50, 0, 500, 100},  {0, 250, 125, 9, 509, 259},    {0, 4, 1, 0, 2, 0},  // 0.5 -> 0
        {0, 4, 3, 0, 2, 2},                                                             // 1.5 -> 2
        {0, 250, 300, 0, 500, 500}, {0, 250, -5, 0, 500, 0},       {5, 5, 5, 7, 100, 7},
        {0, 250, 100, 30, 20, 30},  {-Big, Big, Big, 0, 100, 100},
    };
    for (const XCase& c : toX)
        EXPECT_EQ(XForValue(c.V, c.Min, c.Max, c.Left, c.Right), c.X) << "value " << c.V;
}

TEST(TrackbarLayout, TickAndMarkersSitAtTheirValues) {
    const TSizes sizes = Sizes(518, 18, 8);  // track 9..509, 500 long
    struct Case {
        const char* Name;
        TValues Values;
        int TickCentre, StartX, EndX;
    } cases[] = {
        {"start of range", {0, 250, 0, 0, 250}, 9, 9, 509},
        {"middle", {0, 250, 125, 50, 200}, 259, 109, 409},
        {"end of range", {0, 250, 250, 250, 250}, 509, 509, 509},
        {"start beyond end stops at the end", {0, 250, 0, 200, 100}, 9, 209, 209},
    };
    // Values map to x as in XForValue on 9..509, so start 50 gives 9 + 100 = 109 and end 200 gives
    // 409; the tick rectangle spans 9 pixels to each side of its centre, and a start above the end
    // is expected at the end's x.
    for (const Case& c : cases) {
        const TElements e = PlaceElements(sizes, c.Values);
        EXPECT_EQ(e.TickCentre, c.TickCentre) << c.Name;
        EXPECT_EQ(e.Tick, QRect(c.TickCentre - 9, 5, 18, 22)) << c.Name;
        EXPECT_EQ(e.StartX(), c.StartX) << c.Name;
        EXPECT_EQ(e.EndX(), c.EndX) << c.Name;
        EXPECT_EQ(e.Start.top(), 15) << c.Name;
    }
}
