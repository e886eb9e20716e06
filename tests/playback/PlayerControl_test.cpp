// Opening paused, pausing, stepping and seeking.
#include "PlayerTestSupport.h"

using namespace playertest;

namespace {}

// Adds nothing to PlayerTest; it only groups these tests.
class PlayerControl : public PlayerTest {};

TEST_F(PlayerControl, OpenPausedShowsTheFirstPictureThenReportsPause) {
    int presentsAtPause = -1;
    int64_t shownAtPause = NoTime;
    // Replaces the recorder's handler but still records every state, and also notes how many
    // pictures were presented when psPause arrived.
    player.SetOnState([&](TCustomPlayer*, TPlayState state) {
        recorder.States.push_back(state);
        if (state == psPause) {
            presentsAtPause = widget.PresentCount();
            shownAtPause = player.ShownPicturePTS();
        }
    });
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    ASSERT_GE(recorder.States.size(), 1u);
    // Opening paused still reports psPlay first.
    EXPECT_EQ(recorder.States.front(), psPlay);
    EXPECT_EQ(presentsAtPause, 1) << "the first picture is on screen when the pause is reported";
    EXPECT_EQ(shownAtPause, 0);
    EXPECT_TRUE(player.Paused());
    EXPECT_FALSE(widget.ShownImage().isNull());
    // Paused means paused: no further picture, no further state.
    EXPECT_FALSE(HappensWithin([&] { return widget.PresentCount() > 1 || recorder.States.size() > 2; }, 300));
    EXPECT_EQ(player.ShownPicturePTS(), 0);
}

TEST_F(PlayerControl, PauseWhilePausedAndResumeWhilePlayingPostNothing) {
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    const size_t states = recorder.States.size();
    // Pausing while already paused must post no state within 200 ms.
    player.Pause();
    EXPECT_FALSE(HappensWithin([&] { return recorder.States.size() > states; }, 200));

    player.Resume();
    // The first Resume is awaited until psResume arrives, so the second one is made while really
    // playing.
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psResume); }));
    const size_t afterResume = recorder.States.size();
    player.Resume();
    EXPECT_FALSE(HappensWithin([&] { return recorder.States.size() > afterResume; }, 200));
    EXPECT_FALSE(player.Paused());
}

TEST_F(PlayerControl, ResumeAfterOpeningPausedPlaysOn) {
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    player.Resume();
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 500000; }))
        << "shown " << player.ShownPicturePTS();
    EXPECT_GT(widget.PresentCount(), 5);
}

TEST_F(PlayerControl, StepShowsTheNextPictureAndPausesAgain) {
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    player.StepToNextFrame();
    // One step moves exactly one frame on from the picture at 0.
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() == FixtureFrameUs; }))
        << player.ShownPicturePTS();
    EXPECT_TRUE(WaitFor([&] { return player.Paused(); }));
    EXPECT_FALSE(HappensWithin([&] { return player.ShownPicturePTS() != FixtureFrameUs; }, 300));
    player.StepToNextFrame();
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() == 2 * FixtureFrameUs; }))
        << player.ShownPicturePTS();
    // Two steps yield a single psStep; the second step posts no new state.
    EXPECT_EQ(recorder.Count(psStep), 1) << "a step while stepping posts no second psStep";
}

// Steps asked for the moment the last one is on screen, as a held "next frame" key does: each
// shows a later picture promptly, however many came before.
TEST_F(PlayerControl, StepsInQuickSuccessionNeitherStallNorSlowDown) {
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    // Each pass starts from the picture the previous step left on screen and stops once 1.8 s is
    // reached.
    for (int64_t pts = player.ShownPicturePTS(); pts < 1800000; pts = player.ShownPicturePTS()) {
        player.StepToNextFrame();
        ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() > pts && player.Paused(); }, 1000))
            << "the step after the picture at " << pts << " µs";
        // A step may move at most two frames on from the picture it started at.
        EXPECT_LE(player.ShownPicturePTS(), pts + 2 * FixtureFrameUs) << "a step skipped pictures";
    }
}

TEST_F(PlayerControl, SeekWhilePausedShowsTheNewPictureAndStaysPaused) {
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    const int presents = widget.PresentCount();
    // The target is given in µs, here 1 s.
    player.Seek(0, true, 1000000);
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() == 1000000; })) << player.ShownPicturePTS();
    EXPECT_TRUE(player.Paused());
    EXPECT_GT(widget.PresentCount(), presents);
    const int afterSeek = widget.PresentCount();
    EXPECT_FALSE(HappensWithin([&] { return widget.PresentCount() > afterSeek; }, 300)) << "stays paused";
    EXPECT_FALSE(player.Seeking());
    // The position callback must also report the new place.
    ASSERT_TRUE(WaitFor([&] { return !recorder.Positions.empty() && recorder.Positions.back() == 1000000; }));
}

TEST_F(PlayerControl, AccurateSeekShowsTheFirstPictureAtOrAfterTheTarget) {
    ASSERT_TRUE(OpenPaused(LongVideo())) << player.LastError();
    player.SetAccurateSeek(true);
    player.Seek(0, true, 12300000);
    // Waits only for any picture at or past 10 s, so the checks below can report where the seek
    // actually landed.
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 10000000; })) << player.ShownPicturePTS();
    EXPECT_GE(player.ShownPicturePTS(), 12300000) << "not the key frame before the target";
    // At most one frame past the target, e.g. before 12340000 if a frame is 40000 µs.
    EXPECT_LT(player.ShownPicturePTS(), 12300000 + FixtureFrameUs) << "the first picture after it";
    EXPECT_TRUE(player.AccurateSeekDone());
    EXPECT_TRUE(player.Paused());
}

TEST_F(PlayerControl, PlainSeekLandsOnTheKeyFrame) {
    ASSERT_TRUE(OpenPaused(LongVideo())) << player.LastError();
    player.Seek(0, true, 12300000);
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 10000000; })) << player.ShownPicturePTS();
    // Without accurate seek the picture shown is the key frame at 10 s, before the 12.3 s target.
    EXPECT_EQ(player.ShownPicturePTS(), 10000000);
}

TEST_F(PlayerControl, ASecondSeekBeforeTheFirstIsCarriedOutWins) {
    // A timeline drag asks for seeks faster than they are carried out: the last one must land.
    ASSERT_TRUE(OpenPaused(LongVideo())) << player.LastError();
    player.SetAccurateSeek(true);
    // Three seeks issued back to back without waiting; only the last one, 2 s, may end up on
    // screen, and it must stay there.
    player.Seek(0, false, 12300000);
    player.Seek(0, false, 6000000);
    player.Seek(0, false, 2000000);
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() == 2000000; })) << player.ShownPicturePTS();
    EXPECT_FALSE(HappensWithin([&] { return player.ShownPicturePTS() != 2000000; }, 300));
    EXPECT_FALSE(player.Seeking());
}

TEST_F(PlayerControl, SeekToTheStartWhilePausedShowsThePictureAtZero) {
    // The first picture of a file is at 0, not "unknown"; it must not take the old position's time.
    ASSERT_TRUE(player.Open(LongVideo().toStdString(), &widget, false)) << player.LastError();
    // Plays to at least 0.4 s first, so that an old position exists for the seek to 0 to be
    // confused with.
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 400000; }));
    player.Pause();
    player.Seek(4, true, 0);
    EXPECT_TRUE(WaitFor([&] { return player.ShownPicturePTS() == 0; })) << player.ShownPicturePTS();
}

TEST_F(PlayerControl, SeekAfterTheEndPlaysAgain) {
    ASSERT_TRUE(player.Open(ShortVideo().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psEnd); }));
    player.Seek(0, true, 0);
    // After the end, a seek to 0 plays again from near the start.
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 0 && player.ShownPicturePTS() < 1000000; }));
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(psEnd) == 2; }, 15000)) << "the end is reported again";
}

TEST_F(PlayerControl, CurrentFrameBitmapIsThePictureOnScreen) {
    // Before anything is opened the bitmap is a null image.
    EXPECT_TRUE(player.CurrentFrameBitmap().isNull()) << "nothing open";
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    const QImage& bitmap = player.CurrentFrameBitmap();
    ASSERT_EQ(bitmap.size(), QSize(160, 120));
    EXPECT_EQ(bitmap.format(), QImage::Format_BGR888);
    // The same picture decoded by the ffmpeg program.
    const QImage reference(testsupport::Fixture("player_short_first.png",
                                                {"-i", ShortVideo(), "-frames:v", "1", "-pix_fmt", "rgb24"}));
    ASSERT_EQ(reference.size(), bitmap.size());
    double difference = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const QColor a = bitmap.pixelColor(x, y), b = reference.pixelColor(x, y);
            difference +=
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    // Mean absolute difference per colour channel must be under 6 of 255; over 160 by 120 by 3 =
    // 57600 values that is a total below 345600.
    EXPECT_LT(difference / (3.0 * bitmap.width() * bitmap.height()), 6.0);
}

TEST_F(PlayerControl, FrameSizeMustBeEven) {
    player.SetFrameWidth(640);
    // An odd width throws and leaves the previous even width in place.
    EXPECT_THROW(player.SetFrameWidth(641), EEngineError);
    EXPECT_EQ(player.FrameWidth(), 640);
    try {
        player.SetFrameHeight(481);
        FAIL();
    } catch (const EEngineError& e) {
        EXPECT_STREQ(e.what(), "Frame size must be a multiple of 2");
    }
    // The failed height leaves the height at 0, as nothing set it before.
    EXPECT_EQ(player.FrameHeight(), 0);
}

TEST_F(PlayerControl, PlayOrStepAfterASeekWhilePausedMovesOnAtOnce) {
    // Paused for a while before the seek: that time must not hold the pictures back afterwards.
    for (const bool step : {false, true}) {
        ASSERT_TRUE(OpenPaused(LongVideo())) << player.LastError();
        // The predicate is never true, so this just stays paused for 1.5 s before the seek.
        EXPECT_FALSE(HappensWithin([] { return false; }, 1500));
        player.SetAccurateSeek(true);
        player.Seek(0, true, 2000000);
        ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() == 2000000; })) << player.ShownPicturePTS();
        const int presents = widget.PresentCount();
        if (step)
            player.StepToNextFrame();
        else
            player.Resume();
        // The first picture after the step or resume must come within 700 ms, not be delayed by
        // the time spent paused.
        EXPECT_TRUE(HappensWithin([&] { return widget.PresentCount() > presents; }, 700))
            << (step ? "step" : "play") << ": the next picture came late";
        if (!step) {
            // Playing on must reach 2.4 s within 1.5 s.
            EXPECT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 2400000; }, 1500))
                << "plays on at its pace; shown " << player.ShownPicturePTS();
        }
        // Stopped so the next pass opens the file afresh.
        player.Stop(true);
    }
}

TEST_F(PlayerControl, ASeekAskedForBeforeTheLastSeeksPictureCameIsCarriedOut) {
    // An exact seek far from its key frame decodes a while before its picture comes; a second
    // seek asked for meanwhile (End, then Play and closing: the stop seeks to the start) must
    // still show its picture, whenever in that while it comes.
    ASSERT_TRUE(OpenPaused(LongVideo())) << player.LastError();
    // Delays from 0 to 40 ms in steps of 2 ms, 21 passes, between the exact seek and the seek back
    // to 0.
    for (int delayMs = 0; delayMs <= 40; delayMs += 2) {
        player.SetAccurateSeek(true);
        player.Seek(0, false, 12300000);
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < delayMs) QCoreApplication::processEvents();
        player.Seek(4, true, 0);
        ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() == 0; }, 1500))
            << "after " << delayMs << " ms: " << player.ShownPicturePTS();
        // Reaching 0 must not take the full 1.5 s wait.
        EXPECT_LT(since.elapsed(), delayMs + 1500) << "the waiting seek returned only at its deadline";
    }
}
