// The crop area editor over a picture, driven with the mouse.
#include "editing/AreaEditor.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// The fixture is a grey 400 x 300 picture with the editor as its child. The editor's area is the
// whole picture and its rectangle starts at (100, 100), sized 100 x 80. The window is exposed
// before any test sends mouse events or grabs pixels.
class AreaEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture.resize(400, 300);
        picture.setAutoFillBackground(true);
        QPalette grey = picture.palette();
        // Grey 90,90,90 is the colour the drawing test expects inside the outline and under hidden
        // handles.
        grey.setColor(QPalette::Window, QColor(90, 90, 90));
        picture.setPalette(grey);
        editor = new TAreaEditor(&picture);
        // Because the area covers the whole picture, drags in the cases stop at its 400 x 300
        // edges.
        editor->SetArea(QRect(0, 0, 400, 300));
        editor->setGeometry(100, 100, 100, 80);
        picture.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
    }

    // Drags from a point of the editor by (dx, dy) in a few steps, as a hand would.
    void Drag(QPoint from, int dx, int dy) {
        QTest::mousePress(editor, Qt::LeftButton, {}, from);
        // Moves are worked out in picture coordinates and turned back into editor coordinates by
        // subtracting the editor's current position. The editor moves during the drag, so a point
        // fixed in editor coordinates would drift with it.
        const QPoint start = editor->mapTo(&picture, from);
        for (int step = 1; step <= 4; ++step) {
            // Integer division spreads the offset over four steps. For dy -30 the steps are -7,
            // -15, -22 and -30, so the last step always lands on the full offset.
            const QPoint at = start + QPoint(dx * step / 4, dy * step / 4);
            QTest::mouseMove(editor, at - editor->pos());
        }
        // The release uses the exact end point, so it does not depend on where the last move
        // rounded to.
        QTest::mouseRelease(editor, Qt::LeftButton, {}, start + QPoint(dx, dy) - editor->pos());
    }

    QWidget picture;
    TAreaEditor* editor = nullptr;
};

}  // namespace

TEST_F(AreaEditorTest, HandlesResizeAndTheRestMoves) {
    struct Case {
        const char* Name;
        bool Handles;
        double Scale;
        QPoint From;
        int Dx, Dy;
        QRect Expected;
    } cases[] = {
        {"5 px inside the top middle grabs the top handle", true, 0, {50, 5}, 0, -30, {100, 70, 100, 110}},
        {"6 px inside it moves", true, 0, {50, 6}, 0, -30, {100, 70, 100, 80}},
        {"hidden handles: a corner moves", false, 0, {1, 1}, -20, -20, {80, 80, 100, 80}},
        {"left edge past the right edge stops at the minimum", true, 0, {2, 40}, 300, 0, {176, 100, 24, 80}},
        {"moving past the area stays flush", true, 0, {50, 40}, 900, 900, {300, 220, 100, 80}},
        {"locked 0.75 corner stops at the area", true, 0.75, {1, 1}, -300, -300, {0, 30, 200, 150}},
    };
    for (const Case& c : cases) {
        // Each case starts again from the same rectangle, because the editor keeps the previous
        // case's result.
        editor->setGeometry(100, 100, 100, 80);
        editor->ShowHandles(c.Handles);
        // A scale of 0 leaves the aspect free. A scale of 0.75 ties height to three quarters of
        // width, as the last case's 200 x 150 shows.
        editor->SetChangeWHScale(c.Scale);
        Drag(c.From, c.Dx, c.Dy);
        EXPECT_EQ(editor->geometry(), c.Expected) << c.Name;
        // After the release, no drag may be left in progress.
        EXPECT_FALSE(editor->Dragging()) << c.Name;
    }
}

// The points are the corners, the edge middles and the centre of the 100 x 80 editor. Points such
// as 98,78 and 99,40 lie one or two pixels inside the right and bottom edges.
TEST_F(AreaEditorTest, CursorTellsWhatAPressWouldDo) {
    struct Case {
        QPoint At;
        Qt::CursorShape Shape;
    } cases[] = {
        {{1, 1}, Qt::SizeFDiagCursor},  {{98, 78}, Qt::SizeFDiagCursor}, {{98, 1}, Qt::SizeBDiagCursor},
        {{1, 78}, Qt::SizeBDiagCursor}, {{1, 40}, Qt::SizeHorCursor},    {{99, 40}, Qt::SizeHorCursor},
        {{50, 2}, Qt::SizeVerCursor},   {{50, 77}, Qt::SizeVerCursor},   {{50, 40}, Qt::SizeAllCursor},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(editor, c.At);
        EXPECT_EQ(editor->cursor().shape(), c.Shape) << c.At.x() << "," << c.At.y();
    }
}

TEST_F(AreaEditorTest, EventsFireAfterTheEditorsOwnHandling) {
    std::vector<std::string> seen;
    // Each handler records whether a drag was already under way when it ran. This shows whether it
    // fired before or after the editor's own press and release handling.
    editor->OnMouseDown = [&](TAreaEditor* e, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        seen.push_back(e->Dragging() ? "down dragging" : "down");
    };
    editor->OnMouseUp = [&](TAreaEditor* e, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        seen.push_back(e->Dragging() ? "up dragging" : "up");
    };
    editor->OnResize = [&](TAreaEditor*) { seen.push_back("resize"); };
    // The press at x 99 is inside the right edge zone, so dragging 20 px right widens the editor
    // from 100 to 120.
    Drag({99, 40}, 20, 0);
    // Four moves may report several resizes, so only the first, second and last entries are
    // pinned.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "down dragging");
    EXPECT_EQ(seen[1], "resize");
    EXPECT_EQ(seen.back(), "up");
    EXPECT_EQ(editor->width(), 120);
}

TEST_F(AreaEditorTest, DrawsADottedOutlineAndHandlesOverThePicture) {
    // Pixels are read in picture coordinates, where the editor's top edge is row 100.
    const QImage shot = picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(150, 140), qRgb(90, 90, 90)) << "the inside shows the picture";
    int white = 0;
    // Counting white pixels over the 80 columns of the top edge tells a dotted line, which is
    // partly white, from a solid or missing one.
    for (int x = 110; x < 190; ++x) white += shot.pixel(x, 100) == qRgb(255, 255, 255);
    EXPECT_GT(white, 20) << "dotted top edge";
    EXPECT_LT(white, 60);
    // The point 103,103 lies three pixels inside the editor's top-left corner, where the filled
    // handle is drawn.
    EXPECT_EQ(shot.pixel(103, 103), qRgb(0, 0, 0)) << "filled corner handle";
    editor->ShowHandles(false);
    const QImage bare = picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(bare.pixel(103, 103), qRgb(90, 90, 90));
}
