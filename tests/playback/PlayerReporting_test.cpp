// Position, end and state reporting, event delivery, and open failures.
#include <QFile>

#include "PlayerTestSupport.h"
#include "playback/player/EventRing.h"

extern "C" {
#include <libavutil/error.h>
}

using namespace playertest;
using player::EventRing;
using player::PlayerEventItem;

// Adds nothing to PlayerTest, whose SetUp loads the libraries, attaches the recorder and shows the
// 320x240 widget, and whose TearDown stops the player.
class PlayerReporting : public PlayerTest {};

TEST_F(PlayerReporting, PlayToTheEndReportsEndOnceAndHoldsTheLastPicture) {
    ASSERT_TRUE(player.Open(ShortVideo().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psEnd); }, 15000));
    // The short clip is 2 s at 25 fps, so its last picture starts at 49 × 40000 = 1960000 µs.
    EXPECT_EQ(player.ShownPicturePTS(), 1960000) << "the last picture is on screen";
    const int presents = widget.PresentCount();
    const QImage last = widget.ShownImage();
    // For 500 ms after the end, a second end report or any further present fails the test;
    // HappensWithin returns true as soon as the predicate holds.
    EXPECT_FALSE(
        HappensWithin([&] { return recorder.Count(psEnd) > 1 || widget.PresentCount() != presents; }, 500));
    EXPECT_EQ(widget.ShownImage(), last);
    ASSERT_FALSE(recorder.Positions.empty());
    // The last position reported is the full duration, 2000000 µs, not the last picture's 1960000.
    EXPECT_EQ(recorder.Positions.back(), 2000000) << "the final position is the duration";
}

TEST_F(PlayerReporting, PositionsAreMoreThanTenMillisecondsOfMediaApart) {
    ASSERT_TRUE(player.Open(ShortVideo().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psEnd); }, 15000));
    // More than ten reports are required so that the spacing check below covers a real run, not
    // two or three samples.
    ASSERT_GT(recorder.Positions.size(), 10u);
    // The final report at the duration is made even when it is closer.
    for (size_t i = 1; i + 1 < recorder.Positions.size(); ++i)
        EXPECT_GT(std::llabs(recorder.Positions[i] - recorder.Positions[i - 1]), 10000) << "report " << i;
}

TEST_F(PlayerReporting, ABurstWhileTheMainThreadIsBusyArrivesAsOneReport) {
    ASSERT_TRUE(player.Open(ShortVideo().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return recorder.Positions.size() >= 2; }));
    // The main thread is busy for 600 ms, long enough for about 15 position reports.
    QThread::msleep(600);
    // Reports posted while the main thread slept are still queued here, so everything after this
    // index arrived after the sleep.
    const size_t before = recorder.Positions.size();
    // The player's own position just after the sleep; a report more than 80000 µs (two pictures)
    // behind it counts as old.
    const int64_t now = player.CurrentPosition();
    ASSERT_TRUE(WaitFor([&] { return recorder.Positions.size() >= before + 2; }, 2000));
    // Only the report the event thread held when the main thread stopped is old; the backlog
    // behind it arrives as one report with the latest value, not one by one.
    int old = 0;
    for (size_t i = before; i < recorder.Positions.size(); ++i)
        if (recorder.Positions[i] < now - 80000) ++old;
    EXPECT_LE(old, 1);
    // The second report after the sleep must already be recent, which only holds if the queued
    // backlog was merged rather than replayed.
    EXPECT_GE(recorder.Positions[before + 1], now - 80000);
}

TEST_F(PlayerReporting, AnAudioFileReportsPositionsAndEnds) {
    ASSERT_TRUE(player.Open(ConstantAudio().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psEnd); }, 15000));
    ASSERT_GT(recorder.Positions.size(), 5u);
    EXPECT_TRUE(std::is_sorted(recorder.Positions.begin(), recorder.Positions.end()));
    // The constant-value WAV is 1 s long, so its final position is 1000000 µs.
    EXPECT_EQ(recorder.Positions.back(), 1000000);
    // Audio-only files still present frames to the widget.
    EXPECT_GT(widget.PresentCount(), 0) << "the spectrum is drawn";
    player.Stop(true);
    EXPECT_TRUE(WaitFor([&] { return recorder.Has(psStop); }));
}

TEST_F(PlayerReporting, AStillImageNeverReportsPositionsOrEnd) {
    ASSERT_TRUE(player.Open(StillImage().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return widget.PresentCount() > 0; }));
    EXPECT_FALSE(HappensWithin([&] { return !recorder.Positions.empty() || recorder.Has(psEnd); }, 800));
    // 64x48 scaled by 5 is exactly 320x240, so the fitted picture fills the widget with no bars.
    EXPECT_EQ(widget.ShownRect(), QRect(0, 0, 320, 240)) << "64x48 fitted into 320x240";
}

TEST_F(PlayerReporting, FileOpenReportsDurationAndPictureSize) {
    // -2 matches none of the expected values, so a handler that never ran cannot pass.
    int64_t duration = -2;
    int width = 0, height = 0;
    player.SetOnFileOpen([&](TCustomPlayer*, int64_t d, int w, int h, int& screenW, int& screenH) {
        duration = d;
        width = w;
        height = h;
        // The handler writes a screen size back through its references; the player adopts it, as
        // the ScreenWidth and ShownRect checks show.
        screenW = 200;
        screenH = 100;
    });
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    EXPECT_EQ(duration, 2000000);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    EXPECT_EQ(player.ScreenWidth(), 200);
    // 4:3 fitted into 200x100 is limited by height: 132 wide at 100 high, centred at x = (200 -
    // 132) / 2 = 34.
    EXPECT_EQ(widget.ShownRect(), QRect(34, 0, 132, 100)) << "4:3 fitted into the handler's 200x100";
    EXPECT_EQ(player.Decoder().VideoStreamCount(), 1) << "the own decoder describes the file";
    player.Stop(true);
    // After Stop the decoder describes no file and reports -1 video streams.
    EXPECT_EQ(player.Decoder().VideoStreamCount(), -1);

    // This handler leaves the screen size untouched.
    player.SetOnFileOpen([&](TCustomPlayer*, int64_t d, int w, int h, int&, int&) {
        duration = d;
        width = w;
        height = h;
    });
    ASSERT_TRUE(player.Open(ConstantAudio().toStdString(), &widget, true)) << player.LastError();
    // A file without video reports -1 for both picture sides.
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    player.Stop(true);
    ASSERT_TRUE(player.Open(StillImage().toStdString(), &widget, true)) << player.LastError();
    // A still picture reports a duration of 0.
    EXPECT_EQ(duration, 0);
}

TEST_F(PlayerReporting, UnreadableFilesFailOpenWithTheEngineErrorText) {
    testsupport::TempDir dir(true);
    const QString garbage = dir.File("not a video.mp4");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' that no demuxer recognises, giving AVERROR_INVALIDDATA; the missing
        // file gives AVERROR(ENOENT).
        file.write(QByteArray(4096, 'x'));
    }
    const QString missing = dir.File("missing.mp4");
    struct Case {
        QString File;
        int Code;
    } cases[] = {{garbage, AVERROR_INVALIDDATA}, {missing, AVERROR(ENOENT)}};
    for (const Case& c : cases) {
        EXPECT_FALSE(player.Open(c.File.toStdString(), &widget, false));
        // The expected text is built by ErrorText from the same path and engine code, so the
        // message must match exactly.
        EXPECT_EQ(player.LastError(), ErrorText(c.File.toStdString(), c.Code));
        EXPECT_FALSE(player.Playing());
    }
    // A failed open reports no state at all, not even stop.
    EXPECT_TRUE(recorder.States.empty());
}

TEST_F(PlayerReporting, OpenWithoutTheLibrariesFails) {
    // LoadAVLib is never called on this instance, so Open fails before touching the file.
    TFFPlayer fresh;  // SDL not bound by this instance
    EXPECT_FALSE(fresh.Open(ShortVideo().toStdString(), &widget, false));
    EXPECT_EQ(fresh.LastError(), "sdl not loaded.");
}

TEST_F(PlayerReporting, StopIsReportedAndEndsDelivery) {
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    player.Stop(true);
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psStop); }));
    // Stop is the last state reported; nothing follows it.
    EXPECT_EQ(recorder.States.back(), psStop);
    EXPECT_FALSE(player.Playing());
}

TEST(PlayerEventRing, ABurstOfOneKindCollapsesToItsLatestItem) {
    EventRing ring;
    // Fifty position items in a row with PTS 1000 to 50000.
    for (int i = 1; i <= 50; ++i) ring.Post({PlayerEventItem::KindPosition, psPlay, i * 1000});
    PlayerEventItem item;
    ASSERT_TRUE(ring.Take(item));
    EXPECT_EQ(item.PTS, 50000);
    EXPECT_FALSE(ring.Take(item));
    // Taking the last item also clears the pending signal.
    EXPECT_FALSE(ring.Pending().IsSet());
}

TEST(PlayerEventRing, KindsKeepTheirOrderAndAStateBetweenPositionsSurvives) {
    EventRing ring;
    // Only neighbouring items of one kind merge: positions 1 and 2 become 2, the pause and resume
    // become resume, and the state between them keeps position 3 separate.
    ring.Post({PlayerEventItem::KindPosition, psPlay, 1});
    ring.Post({PlayerEventItem::KindPosition, psPlay, 2});
    ring.Post({PlayerEventItem::KindState, psPause, 0});
    ring.Post({PlayerEventItem::KindState, psResume, 0});
    ring.Post({PlayerEventItem::KindPosition, psPlay, 3});
    EXPECT_TRUE(ring.Pending().IsSet());
    PlayerEventItem item;
    ASSERT_TRUE(ring.Take(item));
    EXPECT_EQ(item.PTS, 2);
    ASSERT_TRUE(ring.Take(item));
    EXPECT_EQ(item.State, psResume) << "consecutive state changes merge to the latest";
    ASSERT_TRUE(ring.Take(item));
    EXPECT_EQ(item.PTS, 3);
    EXPECT_FALSE(ring.Take(item));
}

TEST(PlayerEventRing, AFullRingDropsTheOldestItem) {
    EventRing ring;
    // Alternating kinds means no two neighbours merge, so all twelve take slots.
    for (int i = 0; i < 12; ++i)
        ring.Post({i % 2 ? PlayerEventItem::KindState : PlayerEventItem::KindPosition, psPlay, i});
    std::vector<int64_t> taken;
    PlayerEventItem item;
    while (ring.Take(item)) taken.push_back(item.PTS);
    // Nine fit, so the three oldest (0, 1, 2) are dropped and 3 to 11 remain in order.
    ASSERT_EQ(taken.size(), 9u) << "ten slots hold nine items";
    EXPECT_EQ(taken.front(), 3);
    EXPECT_EQ(taken.back(), 11);
}

TEST_F(PlayerReporting, SoundOnlyPositionsNeitherStartBelowZeroNorGoBack) {
    const QString file = testsupport::Fixture(
        "player_tone.m4a", {"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=8000:duration=3", "-ac", "1",
                            "-c:a", "aac", "-b:a", "16k"});
    ASSERT_TRUE(player.Open(file.toStdString(), &widget, false)) << player.LastError();
    std::vector<int64_t> seen;
    // The predicate samples CurrentPosition on every poll until it passes 1.5 s; the result is
    // checked through the sample count rather than the return value.
    WaitFor(
        [&] {
            seen.push_back(player.CurrentPosition());
            return seen.back() > 1500000;
        },
        10000);
    ASSERT_GT(seen.size(), 20u);
    EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::is_sorted(recorder.Positions.begin(), recorder.Positions.end()));
    EXPECT_GE(recorder.Positions.front(), 0);
    // The last check expects the position to fall below 1 s after this seek, so the ordering rule
    // covers playback only.
    player.Seek(0, true, 500000);
    EXPECT_TRUE(WaitFor([&] { return player.CurrentPosition() < 1000000; })) << "a seek may go back";
}

TEST_F(PlayerReporting, SeekingAStillPictureEnds) {
    ASSERT_TRUE(player.Open(StillImage().toStdString(), &widget, true)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return widget.PresentCount() > 0; }));
    // A seek on a single picture must finish rather than leave Seeking set.
    player.Seek(0, false, 0);
    EXPECT_TRUE(WaitFor([&] { return !player.Seeking(); }, 3000));
    player.Seek(4, true, 0);  // a waiting seek returns
    EXPECT_TRUE(WaitFor([&] { return !player.Seeking(); }, 3000));
}
