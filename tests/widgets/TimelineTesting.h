#pragma once

// Seeking from a player window's timeline as a user does (a click on the bar, a drag of the tick,
// keys), on media whose pictures carry their own number, and the check that the picture on screen
// is the one of the position the window shows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "playback/NumberedMedia.h"
#include "playback/PlayerTestSupport.h"
#include "playback/player/CustomPlayer.h"
#include "widgets/PlayerFrm.h"
#include "widgets/ZorbinTrackbar.h"

namespace timelinetest {

// 30 s of numbered 160x32 H.264 pictures at 25 fps with a key frame every 8 s (as cameras and
// downloads have them), with sound: a plain seek lands up to 8 s before the place asked for.
inline QString SparseKeyFrames() {
    return testsupport::Fixture("timeline_sparse_keys.mp4",
                                {"-f",
                                 "lavfi",
                                 "-i",
                                 "color=black:size=160x32:rate=25:duration=30,format=gray,"
                                 "geq=lum='255*mod(floor(N/pow(2\\,floor(X/16)))\\,2)',format=yuv420p",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=440:sample_rate=44100:duration=30",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "ultrafast",
                                 "-x264-params",
                                 "keyint=200:min-keyint=200:scenecut=0",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "aac",
                                 "-b:a",
                                 "48k",
                                 "-shortest"});
}
constexpr int64_t FrameUs = numberedmedia::FrameUs;

inline int ShownNumber(TCustomPlayer& player) {
    return numberedmedia::PictureNumber(player.CurrentFrameBitmap());
}

// x on the bar's track for value.
inline int XOf(TZorbinTrackbar* bar, int64_t value) {
    const trackbar::TElements& e = bar->Elements();
    return trackbar::XForValue(value, bar->Min(), bar->Max(), e.Track.Left, e.Track.Right);
}
inline int TrackY(TZorbinTrackbar* bar) { return bar->Elements().Track.Rect.center().y(); }

// A click on the track at value (away from the tick).
inline void ClickBar(TZorbinTrackbar* bar, int64_t value) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(XOf(bar, value), TrackY(bar)));
    QCoreApplication::processEvents();
}

// The tick dragged to value in a few steps and released there.
inline void DragTick(TZorbinTrackbar* bar, int64_t value) {
    const QPoint from = bar->Elements().Tick.center();
    const int x = XOf(bar, value);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(bar, QPoint(from.x() + (x - from.x()) * step / 4, from.y()));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, from.y()));
    QCoreApplication::processEvents();
}

// The picture on screen is the one at the bar's position and its time is what the window shows.
// rangeStart: where the window's timeline counts from (a range previewed in the main window).
inline ::testing::AssertionResult OnTheShownPosition(TPlayerFrm& frm, TCustomPlayer& player,
                                                     int64_t rangeStart = 0) {
    const int64_t position = frm.TrckVideo->Position();
    const int64_t time = frm.PositionToTime(position);
    // The picture due at the time: less than one picture away, and its pts is its own.
    const bool landed = playertest::WaitFor(
        [&] {
            const int64_t pts = player.ShownPicturePTS();
            return !player.Seeking() && pts != NoTime && std::llabs(pts - time) < FrameUs &&
                   ShownNumber(player) == (pts + FrameUs / 2) / FrameUs;
        },
        8000);
    if (!landed)
        return ::testing::AssertionFailure()
               << "position " << position << " (" << time << " µs) shows picture " << ShownNumber(player)
               << " at " << player.ShownPicturePTS() << " µs";
    if (frm.lblPos && frm.lblPos->text() != FormatTimeText(time - rangeStart))
        return ::testing::AssertionFailure() << "the time reads " << frm.lblPos->text().toStdString();
    return ::testing::AssertionSuccess();
}

// "Next frame" shows the picture after the one on screen and moves the bar with it.
inline ::testing::AssertionResult StepsOnFromThere(TPlayerFrm& frm, TCustomPlayer& player,
                                                   QAbstractButton* nextFrame) {
    const int before = ShownNumber(player);
    QTest::mouseClick(nextFrame, Qt::LeftButton);
    if (!playertest::WaitFor([&] { return ShownNumber(player) == before + 1; }, 5000))
        return ::testing::AssertionFailure() << "from picture " << before << " to " << ShownNumber(player);
    if (!playertest::WaitFor([&] { return frm.TrckVideo->Position() == before + 1; }, 3000))
        return ::testing::AssertionFailure() << "the bar stays at " << frm.TrckVideo->Position();
    if (frm.IsPlaying()) return ::testing::AssertionFailure() << "playing after a step";
    return ::testing::AssertionSuccess();
}

// Places away from the key frames at 0, 8, 16 and 24 s, in pictures, in the order they are visited
// (the bar's ticks move both ways).
inline constexpr int64_t kTargets[] = {333, 120, 590, 701};

}  // namespace timelinetest
