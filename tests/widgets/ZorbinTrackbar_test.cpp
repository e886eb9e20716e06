// The timeline trackbar driven with the mouse: which events fire in which order, drags, hover,
// and what it paints.
#include "widgets/ZorbinTrackbar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

namespace {

// A 518-pixel trackbar: its track runs from x 9 to 509 (500 pixels), tick 18 x 22 at y 5,
// track band y 10..21, markers 8 x 14 at y 15.
class TrackbarTest : public ::testing::Test {
protected:
    // The bar is 518 wide so its track runs 9..509, and with Max 250 each track pixel is half a
    // value; Record runs last, so events holds only what the test itself triggers.
    void SetUp() override {
        host.resize(540, 60);
        bar = new TZorbinTrackbar(&host);
        bar->setGeometry(0, 0, 518, 33);
        bar->SetMax(250);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        Record();
    }

    // note builds handlers for events that pass only the trackbar, mouse for those that also pass
    // button, modifiers and two coordinates; both append the given name, so tests compare the
    // firing order as a list of strings.
    void Record() {
        auto note = [this](const char* name) {
            return [this, name](TZorbinTrackbar*) { events.push_back(name); };
        };
        auto mouse = [this](const char* name) {
            return [this, name](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                events.push_back(name);
            };
        };
        bar->OnChange = note("Change");
        bar->OnTickChange = note("TickChange");
        bar->OnStartChange = note("StartChange");
        bar->OnEndChange = note("EndChange");
        bar->OnTickMouseDown = mouse("TickMouseDown");
        bar->OnTickMouseUP = mouse("TickMouseUP");
        bar->OnTickMouseMove = mouse("TickMouseMove");
        bar->OnStartMouseDown = mouse("StartMouseDown");
        bar->OnStartMouseUp = mouse("StartMouseUp");
        bar->OnEndMouseDown = mouse("EndMouseDown");
        bar->onEndMouseUp = mouse("EndMouseUp");
        bar->OnTrackMouseDown = mouse("TrackMouseDown");
        bar->OnTrackMouseUp = mouse("TrackMouseUp");
    }

    // Converting to RGB32 makes pixel() return opaque values, so they compare equal to qRgb
    // colours.
    QImage Shot() { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget host;
    TZorbinTrackbar* bar = nullptr;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

}  // namespace

// x 110 is 101 pixels into the track, 101 * 250 / 500 = 50.5; a track click is expected to fire
// TrackMouseDown and TickChange but no Change, not to follow a drag, and to give the bar focus.
TEST_F(TrackbarTest, ClickOnTheBarJumpsThereWithoutOnChange) {
    ASSERT_EQ(bar->Elements().Track.Left, 9);
    ASSERT_EQ(bar->Elements().Track.Right, 509);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(9 + 101, 16));
    EXPECT_EQ(bar->Position(), 50) << "50.5 rounds to the even 50";
    EXPECT_EQ(events, (Events{"TrackMouseDown", "TickChange"}));
    QTest::mouseMove(bar, QPoint(300, 16));
    EXPECT_EQ(bar->Position(), 50) << "dragging the track does nothing";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(300, 16));
    EXPECT_EQ(events, (Events{"TrackMouseDown", "TickChange", "TrackMouseUp"}));
    EXPECT_TRUE(bar->hasFocus());
}

// From position 50 the tick centre is 9 + 100 = 109; each move while pressed is expected to fire
// TickMouseMove, TickChange and Change in that order, x 259 giving 125, and the state stays esDown
// until the release fires TickMouseUP.
TEST_F(TrackbarTest, DraggingTheTickFiresItsEventsAndFollowsTheMouse) {
    bar->SetPosition(50);  // tick centre at x 109
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(109, 16));
    EXPECT_EQ(bar->TickState(), TZorbinTrackbar::esDown);
    QTest::mouseMove(bar, QPoint(259, 16));
    EXPECT_EQ(bar->Position(), 125);
    QTest::mouseMove(bar, QPoint(900, 16));
    EXPECT_EQ(bar->Position(), 250) << "beyond the track the tick stops at Max";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(900, 16));
    EXPECT_EQ(events, (Events{"TickMouseDown", "TickMouseMove", "TickChange", "Change", "TickMouseMove",
                              "TickChange", "Change", "TickMouseUP"}));
    EXPECT_EQ(bar->TickState(), TZorbinTrackbar::esUp);
}

TEST_F(TrackbarTest, MarkersStopAtEachOther) {
    bar->SetPosition(250);  // the tick out of the markers' way
    bar->SetEndPos(100);    // end x 209
    events.clear();
    // y 25 lies in the marker band 15..28, and x 5, four pixels left of the start marker's x of 9,
    // is expected to grab the start marker; dragging to 400 stops it at the end value 100 with a
    // single StartChange.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 25));
    QTest::mouseMove(bar, QPoint(400, 25));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(400, 25));
    EXPECT_EQ(bar->StartPos(), 100);
    EXPECT_EQ(bar->EndPos(), 100);
    EXPECT_EQ(events, (Events{"StartMouseDown", "StartChange", "StartMouseUp"}));

    events.clear();
    const int endX = bar->Elements().EndX();
    // The end marker is grabbed 3 pixels right of its x and dragged to 0; it is expected to stop
    // at the start marker, which now also sits at 100.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(endX + 3, 25));
    QTest::mouseMove(bar, QPoint(0, 25));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(0, 25));
    EXPECT_EQ(bar->EndPos(), 100) << "the end marker stops at the start marker";
    EXPECT_EQ(events, (Events{"EndMouseDown", "EndChange", "EndMouseUp"}));
}

// Each step acts on the state the previous steps left: SetMax(-7) leaves Max at Min + 1 = 1,
// SetMin(40) above that Max leaves Min at 0, a start of 1200 is cut to the end 1000, and an end of
// 10 below the start leaves the end at 1000.
TEST_F(TrackbarTest, SettersClampAndFireNothing) {
    struct Step {
        const char* Name;
        std::function<void()> Act;
        int64_t Min, Max, Position, StartPos, EndPos;
    } steps[] = {
        // The markers keep their values when the range changes (only ShowSegment resets them).
        {"position beyond max", [&] { bar->SetPosition(999); }, 0, 250, 250, 0, 100},
        {"max lowered moves the position", [&] { bar->SetMax(200); }, 0, 200, 200, 0, 100},
        {"max below min", [&] { bar->SetMax(-7); }, 0, 1, 1, 0, 100},
        {"min above max", [&] { bar->SetMin(40); }, 0, 1, 1, 0, 100},
        {"wider range", [&] { bar->SetMax(1000); }, 0, 1000, 1, 0, 100},
        {"end beyond max", [&] { bar->SetEndPos(5000); }, 0, 1000, 1, 0, 1000},
        {"start beyond end", [&] { bar->SetStartPos(1200); }, 0, 1000, 1, 1000, 1000},
        {"end below start", [&] { bar->SetEndPos(10); }, 0, 1000, 1, 1000, 1000},
        {"showing segments resets them", [&] { bar->SetShowSegment(true); }, 0, 1000, 1, 0, 1000},
        {"position below min", [&] { bar->SetPosition(-3); }, 0, 1000, 0, 0, 1000},
        {"64-bit values", [&] { bar->SetMax(int64_t(1) << 40); }, 0, int64_t(1) << 40, 0, 0, 1000},
    };
    for (const Step& s : steps) {
        s.Act();
        EXPECT_EQ(bar->Min(), s.Min) << s.Name;
        EXPECT_EQ(bar->Max(), s.Max) << s.Name;
        EXPECT_EQ(bar->Position(), s.Position) << s.Name;
        EXPECT_EQ(bar->StartPos(), s.StartPos) << s.Name;
        EXPECT_EQ(bar->EndPos(), s.EndPos) << s.Name;
    }
    // Setters alone, run in any of these orders, are expected to fire no recorded event.
    EXPECT_TRUE(events.empty());
}

TEST_F(TrackbarTest, HoverLightsTheElementUnderTheMouseAndLeavingResetsIt) {
    bar->SetShowSegment(true);  // markers at Min and Max
    bar->SetPosition(125);      // tick centre 259
    // y 8 lies inside the tick rectangle, y 5..26 around centre 259; x 5 and x 513 at y 25 are
    // expected to hit the start and end markers, with only one element hot at a time.
    QTest::mouseMove(bar, QPoint(259, 8));
    EXPECT_EQ(bar->TickState(), TZorbinTrackbar::esHot);
    QTest::mouseMove(bar, QPoint(5, 25));
    EXPECT_EQ(bar->TickState(), TZorbinTrackbar::esUp);
    EXPECT_EQ(bar->StartState(), TZorbinTrackbar::esHot);
    QTest::mouseMove(bar, QPoint(513, 25));
    EXPECT_EQ(bar->StartState(), TZorbinTrackbar::esUp);
    EXPECT_EQ(bar->EndState(), TZorbinTrackbar::esHot);
    // Sending Leave straight to the bar is expected to bring the hot element back to esUp.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_EQ(bar->EndState(), TZorbinTrackbar::esUp);
    EXPECT_TRUE(events.empty()) << "hovering fires no trackbar event";
}

TEST_F(TrackbarTest, WithoutTheTickOnlyTheTrackIsDrawn) {
    bar->SetTransParent(false);
    bar->SetBGColor(Qt::white);
    bar->SetShowSegment(true);
    bar->SetStartPos(50);
    bar->SetEndPos(200);
    bar->SetPosition(125);
    // With an opaque white background, any non-white pixel outside the track rectangle was painted
    // by the tick, a marker or the segment line.
    auto outsideTrackTouched = [&](const QImage& image) {
        const QRect track = bar->Elements().Track.Rect;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!track.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    };
    EXPECT_TRUE(outsideTrackTouched(Shot()));
    // Hiding the tick is expected to hide the markers and the line as well.
    bar->SetShowTick(false);
    EXPECT_FALSE(outsideTrackTouched(Shot())) << "no tick, markers or line";
}

// The line is expected only when the markers do not span the whole range: just after
// SetShowSegment(true) they sit at 0 and 250 and the point stays white, a start of 50 turns it
// red, and SetShowLine(false) hides it again.
TEST_F(TrackbarTest, SegmentLineOnlyWhenTheSegmentIsPartOfTheRange) {
    bar->SetTransParent(false);
    bar->SetBGColor(Qt::white);
    bar->SetLineColor(QColor(255, 0, 0));
    bar->SetShowSegment(true);
    bar->SetPosition(0);
    const QPoint onLine(259, 22);  // between the markers, at their vertical centre
    EXPECT_EQ(Shot().pixel(onLine), qRgb(255, 255, 255)) << "segment covers the range";
    bar->SetStartPos(50);
    EXPECT_EQ(Shot().pixel(onLine), qRgb(255, 0, 0));
    bar->SetShowLine(false);
    EXPECT_EQ(Shot().pixel(onLine), qRgb(255, 255, 255));
}

TEST_F(TrackbarTest, TransparentShowsTheParentAndOpaqueFillsItsColour) {
    host.setAutoFillBackground(true);
    QPalette red = host.palette();
    red.setColor(QPalette::Window, Qt::red);
    host.setPalette(red);
    bar->SetTransParent(true);
    EXPECT_FALSE(bar->autoFillBackground());
    // y 1 lies above the tick at y 5 and the track at y 10, so this pixel shows the host's red
    // while transparent and the bar's own green fill when opaque.
    const QPoint above(259, 1);
    EXPECT_EQ(host.grab().toImage().pixel(above), qRgb(255, 0, 0));
    bar->SetTransParent(false);
    bar->SetBGColor(Qt::green);
    EXPECT_EQ(host.grab().toImage().pixel(above), qRgb(0, 255, 0));
}

TEST_F(TrackbarTest, NarrowerThanItsTickStillAnswersClicks) {
    // 12 pixels is narrower than the 18-wide tick, so the track's right end falls left of its left
    // end; a click must still leave the position within Min..Max.
    bar->setGeometry(0, 0, 12, 33);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(6, 16));
    EXPECT_GE(bar->Position(), bar->Min());
    EXPECT_LE(bar->Position(), bar->Max());
}
