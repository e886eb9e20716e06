// Resizing a window without a system frame by its edges and corners.
#include "widgets/FrameResizer.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "widgets/WindowPlace.h"

// With a 200x100 window the border band is six pixels wide on each side: x from 0 to 5 counts as
// the left edge and x from 194 to 199 as the right. Where two bands meet, both edges are reported.
// Points at x = 200 or x = -1 lie outside the window and give no edge.
TEST(FrameResizer, EdgesAtThePointsOfTheBorder) {
    const QSize size(200, 100);
    const struct {
        QPoint At;
        Qt::Edges Edges;
    } cases[] = {
        {{100, 50}, {}},
        {{0, 50}, Qt::LeftEdge},
        {{5, 50}, Qt::LeftEdge},
        {{6, 50}, {}},
        {{199, 50}, Qt::RightEdge},
        {{194, 50}, Qt::RightEdge},
        {{100, 0}, Qt::TopEdge},
        {{100, 99}, Qt::BottomEdge},
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
        {{199, 99}, Qt::RightEdge | Qt::BottomEdge},
        {{199, 0}, Qt::RightEdge | Qt::TopEdge},
        {{200, 50}, {}},  // outside
        {{-1, 50}, {}},
    };
    // The point is printed with each failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(TFrameResizer::EdgesAt(c.At, size), c.Edges) << c.At.x() << "," << c.At.y();
}

// The dragged edge moves by the delta while the opposite edge stays put. For "left wider", x moves
// by -50, so left goes from 100 to 50 and width from 400 to 450; the y part is ignored. For "not
// below the minimum", +300 would leave a width of 100, so the width is held at 200 and left
// becomes 500 - 200 = 300, which keeps the right edge at 500. For "not above the maximum", the
// height of 1200 is cut to 600.
TEST(FrameResizer, ResizedGeometryKeepsTheOppositeEdgesAndTheLimits) {
    const QRect start(100, 100, 400, 300);
    const QSize min(200, 150), max(800, 600);
    const struct {
        const char* Name;
        Qt::Edges Edges;
        QPoint Delta;
        QRect Expected;
    } cases[] = {
        {"right wider", Qt::RightEdge, {50, 0}, {100, 100, 450, 300}},
        {"left wider", Qt::LeftEdge, {-50, 7}, {50, 100, 450, 300}},
        {"top lower", Qt::TopEdge, {0, 40}, {100, 140, 400, 260}},
        {"corner", Qt::RightEdge | Qt::BottomEdge, {30, 20}, {100, 100, 430, 320}},
        {"not below the minimum", Qt::LeftEdge, {300, 0}, {300, 100, 200, 300}},
        {"not above the maximum", Qt::BottomEdge, {0, 900}, {100, 100, 400, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFrameResizer::ResizedGeometry(start, c.Edges, c.Delta, min, max), c.Expected) << c.Name;
}

// The window is frameless, so only the resizer can change its size. The cases run in order, each
// starting from the size the one before left. Pressing at x = 299 on the right edge and moving 40
// pixels gives 340. Then (339, 199) is the bottom-right corner of 340x200, and (+20, +30) gives
// 360x230. A drag from inside changes nothing. Dragging the right edge to x = 0 stops at the
// minimum width of 150.
TEST(FrameResizer, AWindowFollowsTheMouseFromItsBorder) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setMinimumSize(150, 100);
    window.setGeometry(50, 50, 300, 200);
    new TFrameResizer(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    const struct {
        const char* Name;
        QPoint From;
        QPoint To;
        QSize Expected;
    } cases[] = {
        {"right edge", {299, 100}, {339, 100}, {340, 200}},
        {"bottom right corner", {339, 199}, {359, 229}, {360, 230}},
        {"inside does nothing", {150, 100}, {200, 150}, {360, 230}},
        {"never below the minimum", {359, 100}, {0, 100}, {150, 230}},
    };
    for (const auto& c : cases) {
        // Mouse events go to the native window handle, in window coordinates, as a real pointer
        // would.
        QTest::mousePress(handle, Qt::LeftButton, {}, c.From);
        QTest::mouseMove(handle, c.To);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, c.To);
        EXPECT_EQ(window.size(), c.Expected) << c.Name;
    }
    // A window that cannot change its size is left alone.
    window.setFixedSize(window.size());
    // After setFixedSize the same right-edge drag of 40 pixels must leave the size at 150x230.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(window.width() - 1, 50));
    QTest::mouseMove(handle, QPoint(window.width() + 40, 50));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(window.width() + 40, 50));
    EXPECT_EQ(window.size(), QSize(150, 230));
}

// A valid text has five comma-separated numbers and round-trips with the maximized flag. Empty
// text, four or six fields, a field that is not a number, and a zero or negative third field are
// all rejected.
TEST(WindowPlace, TextRoundTripAndDamagedTexts) {
    const TWindowPlace place{QRect(-20, 40, 948, 598), true};
    const auto back = TWindowPlace::FromText(place.ToText());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Geometry, place.Geometry);
    EXPECT_TRUE(back->Maximized);
    for (const char* damaged : {"", "1,2,3,4", "1,2,3,4,5,6", "a,2,3,4,0", "1,2,0,4,0", "1,2,-3,4,0"})
        EXPECT_FALSE(TWindowPlace::FromText(damaged)) << damaged;
}

// Inside the free area (0, 30, 1600, 970): a window reaching x = 2348 is moved to 1600 - 948 =
// 652. A top of 0 is pushed down to the panel's 30. A height of 2000 is cut to 970, with the top
// at 30. A 100x100 window grows to the 600x400 minimum and keeps its top-left corner.
TEST(WindowPlace, FitBringsTheWindowOntoTheFreeArea) {
    const QRect free(0, 30, 1600, 970);
    const QSize min(600, 400);
    const struct {
        const char* Name;
        QRect Geometry;
        QRect Expected;
    } cases[] = {
        {"fits", {100, 100, 948, 598}, {100, 100, 948, 598}},
        {"off to the right", {1400, 100, 948, 598}, {652, 100, 948, 598}},
        {"above the panel", {100, 0, 948, 598}, {100, 30, 948, 598}},
        {"taller than the screen", {100, 100, 948, 2000}, {100, 30, 948, 970}},
        {"smaller than allowed", {100, 100, 100, 100}, {100, 100, 600, 400}},
    };
    for (const auto& c : cases) EXPECT_EQ(TWindowPlace::Fit(c.Geometry, free, min), c.Expected) << c.Name;
}
