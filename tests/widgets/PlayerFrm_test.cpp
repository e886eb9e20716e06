// The player window base in a real window, playing generated media: the timeline, clicks on the
// bar, tick drags, Stop, and seeks on a long microsecond timeline.
#include "widgets/PlayerFrm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "common/AppPaths.h"
#include "playback/PlayerTestSupport.h"
#include "widgets/ZorbinTrackbar.h"

using namespace playertest;

namespace {

// 10 s of 160x120 H.264 at 25 fps with sound, every picture a key frame: a plain seek lands on
// the picture asked for, so where a click lands shows in the picture.
QString TenSecondClip() {
    // The fixture is built from these arguments. -shortest ends the file at the shorter of the two
    // 10 s inputs.
    return testsupport::Fixture(
        "playerfrm_10s_intra.mp4",
        {"-f",       "lavfi",     "-i",           "testsrc=size=160x120:rate=25:duration=10",
         "-f",       "lavfi",     "-i",           "sine=frequency=440:sample_rate=44100:duration=10",
         "-ac",      "2",         "-c:v",         "libx264",
         "-preset",  "ultrafast", "-x264-params", "keyint=1",
         "-pix_fmt", "yuv420p",   "-c:a",         "aac",
         "-b:a",     "48k",       "-shortest"});
}

// 65 minutes of 8 kHz mono sound: a microsecond timeline whose products pass 64 bits.
QString LongAudio() {
    // 8 kHz mono sound at 8 kb/s keeps the 65-minute file small.
    return testsupport::Fixture("playerfrm_65min.m4a",
                                {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=3900",
                                 "-ac", "1", "-c:a", "aac", "-b:a", "8k"});
}

// This is a global because Qt's message handler is a plain function with no context to write into.
bool OffGuiThreadWarning = false;

// Any message with "thread" in it, in any letter case, sets the flag. Every message is still
// printed, since this handler replaces the one that would print it.
void CatchThreadWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains("thread", Qt::CaseInsensitive)) OffGuiThreadWarning = true;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

class PlayerFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        // The handler is installed before the player starts, so warnings from the whole test are
        // caught. The previous handler is saved so TearDown can put it back.
        previousHandler = qInstallMessageHandler(CatchThreadWarnings);
        OffGuiThreadWarning = false;
        host.resize(480, 360);
        frm.CreateControls(&host);
        frm.SetPlayer(&player);
        frm.UseStandardHandlers();
        // Every report the window sees must arrive on the GUI thread.
        player.SetOnState([this](TCustomPlayer*, TPlayState state) {
            offThread |= QThread::currentThread() != host.thread();
            states.push_back(state);
            frm.HandleState(state);
        });
        frm.SetPositionHandler([this](TCustomPlayer*, int64_t pts) {
            offThread |= QThread::currentThread() != host.thread();
            ++reports;
            frm.HandlePosition(pts);
        });
        // Errors are collected instead of being shown in a box, so a test can count them.
        frm.ShowError = [this](const QString& caption, const QString& text) {
            errors << caption + ": " + text;
        };
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ASSERT_TRUE(frm.InitPlayer());
    }
    void TearDown() override {
        // Playback is stopped before the player is detached, and only then are the thread checks
        // made, so reports sent during the stop are checked too.
        player.Stop(true);
        frm.DetachPlayer();
        qInstallMessageHandler(previousHandler);
        EXPECT_FALSE(offThread) << "a report reached the window off the GUI thread";
        EXPECT_FALSE(OffGuiThreadWarning) << "Qt warned about a thread";
    }

    bool OpenAndWaitForTimeline(const QString& file) {
        if (!frm.OpenInPlayer(file)) return false;
        // The timeline is computed after the open returns, so this waits until its length turns
        // positive.
        return WaitFor([this] { return frm.TimelineLength > 0; });
    }

    // Where a fraction of the range sits on the track.
    QPoint OnTrack(double fraction) const {
        const auto& track = frm.TrckVideo->Elements().Track;
        const int64_t value = std::llround(fraction * double(frm.TrckVideo->Max()));
        return QPoint(
            trackbar::XForValue(value, frm.TrckVideo->Min(), frm.TrckVideo->Max(), track.Left, track.Right),
            track.Rect.center().y());
    }
    // Time one pixel of the track stands for (µs).
    double PixelTime() const {
        const auto& track = frm.TrckVideo->Elements().Track;
        // This is the tolerance for clicks. If the track were 400 pixels wide, a 10 s clip would
        // give 25,000 µs per pixel.
        return double(frm.MediaDuration) / (track.Right - track.Left);
    }

    bool PictureNear(int64_t us, int64_t tolerance) const {
        const int64_t shown = player.ShownPicturePTS();
        // NoTime means no picture has been shown yet, so it never counts as near.
        return shown != NoTime && std::llabs(shown - us) <= tolerance;
    }

    QWidget host;
    TPlayerFrm frm;
    TFFPlayer player;
    std::vector<TPlayState> states;
    int reports = 0;
    bool offThread = false;
    QStringList errors;
    QtMessageHandler previousHandler = nullptr;
};

// 1,000,000 µs divided by 25 pictures gives 40,000 µs per picture.
constexpr int64_t Frame = 40000;  // µs at 25 fps

}  // namespace

// 10 s at 25 fps gives 250 units at 25 units per second, so position 125 maps to 125 / 25 = 5 s,
// or 5,000,000 µs. Opening also starts playback, which is why Pause is visible and Play is hidden.
TEST_F(PlayerFrmTest, OpenComputesTheTimelineAndTheLengthText) {
    ASSERT_TRUE(OpenAndWaitForTimeline(TenSecondClip()));
    EXPECT_EQ(frm.TimelineLength, 250);
    EXPECT_DOUBLE_EQ(frm.TimelineUnitsPerSecond, 25);
    EXPECT_EQ(frm.PositionToTime(125), 5000000);
    EXPECT_EQ(frm.TrckVideo->Max(), 250);
    EXPECT_EQ(frm.lblAll->text(), "/00:00:10");
    EXPECT_TRUE(frm.IsPlaying());
    EXPECT_FALSE(frm.btnPlay->isVisible());
    EXPECT_TRUE(frm.btnPause->isVisible());
    EXPECT_TRUE(WaitFor([this] { return frm.TrckVideo->Position() > 5; })) << "reports move the bar";
    for (QWidget* control : std::initializer_list<QWidget*>{
             frm.Perview, frm.TrckVideo, frm.lblPos, frm.lblAll, frm.btnPlay, frm.btnPause, frm.btnStop})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    EXPECT_EQ(frm.TrckVideo->objectName(), "TrckVideo");
    EXPECT_EQ(frm.Perview->objectName(), "Perview");
}

TEST_F(PlayerFrmTest, ClickOnTheBarPausesSeeksAndResumesFromTheTimer) {
    ASSERT_TRUE(OpenAndWaitForTimeline(TenSecondClip()));
    // This waits until a picture past 0 is shown, so playback is really running before the click.
    ASSERT_TRUE(
        WaitFor([this] { return player.ShownPicturePTS() != NoTime && player.ShownPicturePTS() > 0; }));
    EXPECT_EQ(frm.tmrpos->interval(), 1000);
    // The click pauses the player, seeks, and starts tmrpos. WasPlaying records that playback must
    // resume when the timer fires.
    QTest::mouseClick(frm.TrckVideo, Qt::LeftButton, {}, OnTrack(0.5));
    const int64_t position = frm.TrckVideo->Position();
    EXPECT_NEAR(double(frm.PositionToTime(position)), 5e6, PixelTime()) << "the middle, to a pixel";
    EXPECT_EQ(frm.lblPos->text(), FormatTimeText(frm.PositionToTime(position)));
    EXPECT_FALSE(frm.IsPlaying()) << "paused for the seek";
    EXPECT_TRUE(frm.WasPlaying);
    EXPECT_TRUE(frm.tmrpos->isActive());
    EXPECT_TRUE(WaitFor([&] { return PictureNear(frm.PositionToTime(position), 2 * Frame); }, 5000))
        << "shown " << player.ShownPicturePTS() << " for position " << position;
    EXPECT_TRUE(WaitFor([this] { return frm.IsPlaying(); }, 5000)) << "the timer resumes";
    EXPECT_FALSE(player.Paused());
    // The first resume waits 1000 ms, and after that the timer is set to 500 ms.
    EXPECT_EQ(frm.tmrpos->interval(), 500) << "later clicks resume sooner";
    // Position 130 is past the 125 that was clicked, so the bar must have moved on from the seek.
    EXPECT_TRUE(WaitFor([this] { return frm.TrckVideo->Position() > 130; })) << "reports move the bar again";
}

TEST_F(PlayerFrmTest, ClickWhilePausedSeeksAndKeepsFollowingAfterPlay) {
    ASSERT_TRUE(OpenAndWaitForTimeline(TenSecondClip()));
    frm.btnPause->click();
    ASSERT_FALSE(frm.IsPlaying());
    QTest::mouseClick(frm.TrckVideo, Qt::LeftButton, {}, OnTrack(0.8));
    const int64_t target = frm.PositionToTime(frm.TrckVideo->Position());
    EXPECT_TRUE(WaitFor([&] { return PictureNear(target, 2 * Frame); }, 5000))
        << "shown " << player.ShownPicturePTS();
    // When the click came while paused, the timer stops without resuming, and playback stays
    // paused.
    ASSERT_TRUE(WaitFor([this] { return !frm.tmrpos->isActive(); }, 3000));
    EXPECT_FALSE(frm.IsPlaying()) << "stays paused";
    frm.btnPlay->click();
    // Play must attach the reports again: the bar has to pass 0.2 s beyond the target.
    EXPECT_TRUE(WaitFor([&] { return frm.PositionToTime(frm.TrckVideo->Position()) > target + 200000; }))
        << "reports attached again";
}

// A press on the tick holds it: playback pauses and each move seeks the picture. The 1.5 s wait is
// longer than the 1000 ms resume interval, so no resume may happen while the tick is held. The
// release resumes playback at once.
TEST_F(PlayerFrmTest, TickDragFollowsTheMouseAndResumesOnlyOnRelease) {
    ASSERT_TRUE(OpenAndWaitForTimeline(TenSecondClip()));
    ASSERT_TRUE(WaitFor([this] { return frm.TrckVideo->Position() >= 2; }));
    const QPoint tick = frm.TrckVideo->Elements().Tick.center();
    QTest::mousePress(frm.TrckVideo, Qt::LeftButton, {}, tick);
    EXPECT_TRUE(frm.TickHeld);
    EXPECT_FALSE(frm.IsPlaying());
    for (double fraction : {0.2, 0.4}) {
        QTest::mouseMove(frm.TrckVideo, OnTrack(fraction));
        const int64_t time = frm.PositionToTime(frm.TrckVideo->Position());
        // The clip is 10e6 µs long, so fraction 0.2 is expected at 2,000,000 µs, give or take a
        // pixel.
        EXPECT_NEAR(double(time), fraction * 10e6, PixelTime());
        EXPECT_TRUE(WaitFor([&] { return PictureNear(time, 2 * Frame); }, 5000))
            << "the picture follows the drag; shown " << player.ShownPicturePTS() << " for " << time;
    }
    EXPECT_FALSE(HappensWithin([this] { return frm.IsPlaying(); }, 1500)) << "held: no resume";
    QTest::mouseRelease(frm.TrckVideo, Qt::LeftButton, {}, OnTrack(0.4));
    EXPECT_TRUE(frm.IsPlaying());
    EXPECT_FALSE(frm.TickHeld);
    const int64_t released = frm.TrckVideo->Position();
    EXPECT_TRUE(WaitFor([&] { return frm.TrckVideo->Position() > released + 5; })) << "plays on from there";
}

// Stop sets the bar to 0, the label to zero and shows the Play button again. The player is paused,
// not closed, and shows the first picture within one frame of 0.
TEST_F(PlayerFrmTest, StopRewindsAndResetsTheControls) {
    ASSERT_TRUE(OpenAndWaitForTimeline(TenSecondClip()));
    ASSERT_TRUE(WaitFor([this] { return frm.TrckVideo->Position() > 5; }));
    frm.btnStop->click();
    EXPECT_EQ(frm.TrckVideo->Position(), 0);
    EXPECT_EQ(frm.lblPos->text(), "00:00:00");
    EXPECT_FALSE(frm.IsPlaying());
    EXPECT_TRUE(frm.btnPlay->isVisible());
    EXPECT_TRUE(player.Paused());
    EXPECT_TRUE(WaitFor([this] { return PictureNear(0, Frame); }, 5000))
        << "shown " << player.ShownPicturePTS();
    frm.StopPlayback();  // a second stop is harmless
    frm.btnPlay->click();
    // After the repeated stop, Play starts again from 0.
    EXPECT_TRUE(WaitFor([this] { return frm.TrckVideo->Position() > 5; })) << "plays on from the start";
}

// For this audio file the timeline counts microseconds, so its length is about 3.9e9 units.
// Fraction 0.9 is 0.9 × 3900 s = 3510 s, which is 58 min 30 s, so the label must start with
// "00:58:". Once playback resumes, it must be within 2 s of the target.
TEST_F(PlayerFrmTest, LongAudioSeeksByMicrosecondsWithoutOverflow) {
    ASSERT_TRUE(OpenAndWaitForTimeline(LongAudio()));
    EXPECT_DOUBLE_EQ(frm.TimelineUnitsPerSecond, 1000000);
    EXPECT_NEAR(double(frm.TimelineLength), 3900e6, 1e6);
    EXPECT_EQ(frm.lblAll->text(), "/01:05:00");
    QTest::mouseClick(frm.TrckVideo, Qt::LeftButton, {}, OnTrack(0.9));
    const double target = frm.PositionToTime(frm.TrckVideo->Position()) / 1e6;
    EXPECT_NEAR(target, 3510, PixelTime() / 1e6) << "58:30 within what one pixel stands for";
    EXPECT_TRUE(frm.lblPos->text().startsWith("00:58:")) << frm.lblPos->text().toStdString();
    EXPECT_TRUE(WaitFor([this] { return frm.IsPlaying(); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return std::abs(player.CurrentPosition() / 1e6 - target) < 2; }, 5000))
        << "playing at " << player.CurrentPosition() / 1e6 << " s";
}

TEST_F(PlayerFrmTest, AFileThatCannotBeOpenedSaysSoAndLeavesNoPlayback) {
    testsupport::TempDir dir(true);
    QFile junk(dir.File("not media.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a media file");
    junk.close();
    // A file that is not media but has a media name must fail to open, report exactly one error
    // with the caption "Error", and leave no file open.
    EXPECT_FALSE(frm.OpenInPlayer(junk.fileName()));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Error: "));
    EXPECT_FALSE(frm.FileOpen());
    frm.StopPlayback();  // nothing open: nothing happens
    EXPECT_FALSE(frm.IsPlaying());
}

// No player or window is needed here. A duration of 0 disables the bar and maps every position to
// 0. With only a duration known, the timeline counts microseconds, so its length equals the
// 10,000,000 µs duration.
TEST(PlayerFrmTimeline, UnknownLengthDisablesTheBar) {
    QWidget host;
    TPlayerFrm frm;
    frm.CreateControls(&host);
    frm.MediaDuration = 0;
    frm.ComputeTimeline();
    EXPECT_FALSE(frm.TrckVideo->isEnabled());
    EXPECT_EQ(frm.PositionToTime(100), 0);
    frm.MediaDuration = 10000000;
    frm.ComputeTimeline();
    EXPECT_TRUE(frm.TrckVideo->isEnabled());
    EXPECT_EQ(frm.TimelineLength, 10000000);
}
