// The crop area editor's zones and drag arithmetic.
#include "editing/AreaGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace area;

namespace area {
// Prints a TBounds in gtest failure messages. It lives in namespace area so that
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const TBounds& b) {
    return out << "(" << b.Left << ", " << b.Top << ", " << b.Width << " x " << b.Height << ")";
}
}  // namespace area

// HitZone takes a point, the rectangle's width and height, and whether handles are shown. The
// cases pin the 5 px tolerance and which zone wins where a corner and an edge overlap.
TEST(AreaZones, FiveToleranceInTheOrderOfTheTable) {
    struct Case {
        int X, Y;
        bool Handles;
        TZone Zone;
    } cases[] = {
        {0, 0, true, zTopLeft},     {5, 5, true, zTopLeft},    {0, 80, true, zBottomLeft},
        {5, 75, true, zBottomLeft}, {3, 40, true, zLeft},      {3, 35, true, zLeft},
        {3, 34, true, zMove},       {100, 0, true, zTopRight}, {97, 78, true, zBottomRight},
        {99, 45, true, zRight},     {50, 5, true, zTop},       {50, 6, true, zMove},
        {45, 2, true, zTop},        {44, 2, true, zMove},      {50, 75, true, zBottom},
        {55, 79, true, zBottom},    {50, 40, true, zMove},     {0, 0, false, zMove},
        {50, 5, false, zMove},      {99, 45, false, zMove},
    };
    // The side zones cover only the middle of each edge. The point 3,35 is still left while 3,34
    // moves, and 45,2 is still top while 44,2 moves. With hidden handles every point, even a
    // corner, moves.
    for (const Case& c : cases)
        EXPECT_EQ(HitZone(c.X, c.Y, 100, 80, c.Handles), c.Zone)
            << c.X << "," << c.Y << (c.Handles ? "" : " hidden");
}

TEST(AreaDrag, EdgesCornersAndMovesStayInsideTheAreaAndAboveTheMinimum) {
    // Each case states the zone grabbed, the rectangle at the press, the mouse offset, the aspect
    // lock (0 for free) and the area, followed by the bounds ApplyDrag must return.
    struct Case {
        const char* Name;
        TZone Zone;
        TBounds Start;
        int Dx, Dy;
        double Scale;
        TArea Area;
        TBounds Expected;
    } cases[] = {
        {"move", zMove, {100, 100, 100, 80}, 50, 20, 0, {0, 0, 400, 300}, {150, 120, 100, 80}},
        {"move past the area stays flush",
         zMove,
         {100, 100, 100, 80},
         -500,
         500,
         0,
         {0, 0, 400, 300},
         {0, 220, 100, 80}},
        {"move a rectangle larger than the area",
         zMove,
         {0, 0, 100, 80},
         10,
         10,
         0,
         {0, 0, 80, 60},
         {0, 0, 80, 60}},
        {"left edge past the right edge",
         zLeft,
         {100, 100, 100, 80},
         200,
         0,
         0,
         {0, 0, 400, 300},
         {176, 100, 24, 80}},
        {"right edge past the left edge",
         zRight,
         {100, 100, 100, 80},
         -200,
         0,
         0,
         {0, 0, 400, 300},
         {100, 100, 24, 80}},
        {"top edge past the bottom edge",
         zTop,
         {100, 100, 100, 80},
         0,
         300,
         0,
         {0, 0, 400, 300},
         {100, 156, 100, 24}},
        {"bottom edge out of the area",
         zBottom,
         {100, 100, 100, 80},
         0,
         500,
         0,
         {0, 0, 400, 300},
         {100, 100, 100, 200}},
        {"top-left free", zTopLeft, {100, 100, 100, 80}, -20, -30, 0, {0, 0, 400, 300}, {80, 70, 120, 110}},
        {"top-right free", zTopRight, {100, 100, 100, 80}, 10, -10, 0, {0, 0, 400, 300}, {100, 90, 110, 90}},
        {"bottom-left free",
         zBottomLeft,
         {100, 100, 100, 80},
         -10,
         10,
         0,
         {0, 0, 400, 300},
         {90, 100, 110, 90}},
        {"bottom-right free, height at the minimum",
         zBottomRight,
         {100, 100, 100, 80},
         10,
         -100,
         0,
         {0, 0, 400, 300},
         {100, 100, 110, 24}},
        {"locked 0.75 top-left stops at the area top",
         zTopLeft,
         {200, 50, 100, 75},
         -150,
         0,
         0.75,
         {0, 0, 400, 300},
         {133, 0, 167, 125}},
        {"locked 0.75 left edge keeps the minimum",
         zLeft,
         {100, 100, 100, 75},
         200,
         0,
         0.75,
         {0, 0, 400, 300},
         {168, 151, 32, 24}},
        {"locked 0.75 bottom-right stops at the area bottom",
         zBottomRight,
         {100, 100, 100, 75},
         400,
         0,
         0.75,
         {0, 0, 400, 300},
         {100, 100, 267, 200}},
        {"locked 0.5 right edge",
         zRight,
         {100, 100, 100, 50},
         20,
         0,
         0.5,
         {0, 0, 400, 300},
         {100, 100, 120, 60}},
        {"locked 0.75 top edge keeps the right edge",
         zTop,
         {100, 100, 100, 75},
         0,
         -30,
         0.75,
         {0, 0, 400, 300},
         {60, 70, 140, 105}},
    };
    for (const Case& c : cases) {
        TDrag drag;
        drag.Zone = c.Zone;
        drag.Start = c.Start;
        // Current starts equal to Start, as it would be at the press.
        drag.Current = c.Start;
        drag.Dx = c.Dx;
        drag.Dy = c.Dy;
        drag.Scale = c.Scale;
        // With a frame size of 4, the cases expect a minimum side of 24 px. The left edge of the
        // 100..200 span, pushed 200 px right, therefore stops at 176 and keeps the right edge at
        // 200.
        drag.BorderFrameSize = 4;
        drag.Area = c.Area;
        // Take the locked top-left case: the 150 px pull would raise the top above the area. The
        // top stops at 0, and the height becomes the start's bottom, 125. The width becomes 125 /
        // 0.75, rounded to 167, and the left becomes 300 - 167 = 133, so the bottom-right corner
        // stays put.
        EXPECT_EQ(ApplyDrag(drag), c.Expected) << c.Name;
    }
}

// For every corner and offset, a locked drag must keep the opposite corner fixed and stay inside
// the 400 x 300 area. Both sides must stay at or above the minimum, and height over width must
// stay within 0.05 of 0.75.
TEST(AreaDrag, LockedCornersKeepTheOppositeCorner) {
    // The start spans 120..280 by 90..210, so 280 and 210 are the sides that stay fixed when the
    // top-left corner is dragged.
    const TBounds start{120, 90, 160, 120};
    for (TZone zone : {zTopLeft, zTopRight, zBottomLeft, zBottomRight}) {
        // The offsets cover small moves, growth to the area edges and shrinking past the minimum.
        // dx and dy are equal, so both axes pull at once.
        for (int d : {-300, -40, -5, 7, 60, 300}) {
            TDrag drag;
            drag.Zone = zone;
            drag.Start = drag.Current = start;
            drag.Dx = d;
            drag.Dy = d;
            drag.Scale = 0.75;
            drag.Area = {0, 0, 400, 300};
            const TBounds n = ApplyDrag(drag);
            const bool left = zone == zTopLeft || zone == zBottomLeft;
            const bool top = zone == zTopLeft || zone == zTopRight;
            if (left)
                EXPECT_EQ(n.Right(), start.Right()) << zone << " by " << d;
            else
                EXPECT_EQ(n.Left, start.Left) << zone << " by " << d;
            if (top)
                EXPECT_EQ(n.Bottom(), start.Bottom()) << zone << " by " << d;
            else
                EXPECT_EQ(n.Top, start.Top) << zone << " by " << d;
            EXPECT_GE(n.Left, 0);
            EXPECT_GE(n.Top, 0);
            EXPECT_LE(n.Right(), 400);
            EXPECT_LE(n.Bottom(), 300);
            EXPECT_GE(n.Width, MinimumSide(4));
            EXPECT_GE(n.Height, MinimumSide(4));
            // The tolerance allows for whole-pixel rounding of the derived side.
            EXPECT_NEAR(double(n.Height) / n.Width, 0.75, 0.05) << zone << " by " << d;
        }
    }
}
