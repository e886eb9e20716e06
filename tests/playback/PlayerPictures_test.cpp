// What the pipeline does to pictures on their way to the screen: filters, deinterlacing, pixel
// aspect, and what happens when a filter cannot run.
#include "PlayerTestSupport.h"
#include "support/TurnedClips.h"

using namespace playertest;

namespace {

// Even lines white, odd lines black: the comb an interlaced picture with motion shows. Stored
// losslessly, so that the comb reaches the pipeline untouched.
QString CombVideo() {
    return testsupport::Fixture("player_comb.mkv", {"-f", "lavfi", "-i",
                                                    "color=black:size=64x48:rate=25:duration=1,format=gray,"
                                                    "geq=lum='255*mod(Y+1\\,2)',format=yuv420p",
                                                    "-c:v", "ffv1"});
}

// Mean difference between neighbouring lines in the middle of a picture (0..255).
double LineContrast(const QImage& picture) {
    double sum = 0;
    int count = 0;
    for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y)
        for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x, ++count)
            sum += std::abs(qGray(picture.pixel(x, y)) - qGray(picture.pixel(x, y + 1)));
    return count ? sum / count : 0;
}

}  // namespace

class PlayerPictures : public PlayerTest {};

TEST_F(PlayerPictures, DeinterlacingRemovesTheComb) {
    struct Case {
        bool Deinterlace;
        double MinContrast, MaxContrast;
    };
    for (const Case& c : {Case{false, 200, 256}, Case{true, 0, 40}}) {
        SCOPED_TRACE(c.Deinterlace ? "deinterlaced" : "as stored");
        player.SetDeinterlace(c.Deinterlace);
        ASSERT_TRUE(OpenPaused(CombVideo())) << player.LastError();
        const QImage shown = player.CurrentFrameBitmap();
        ASSERT_EQ(shown.size(), QSize(64, 48));
        const double contrast = LineContrast(shown);
        EXPECT_GE(contrast, c.MinContrast);
        EXPECT_LT(contrast, c.MaxContrast);
        player.Stop(true);
    }
}

TEST_F(PlayerPictures, FailingDeinterlacerIsSwitchedOffAndPicturesStillShow) {
    // The deinterlacer needs at least 3 lines.
    const QString thin = testsupport::Fixture(
        "player_thin.mkv",
        {"-f", "lavfi", "-i", "color=c=white:size=32x2:rate=25:duration=1", "-c:v", "ffv1"});
    player.SetDeinterlace(true);
    ASSERT_TRUE(OpenPaused(thin)) << player.LastError();
    const QImage shown = player.CurrentFrameBitmap();
    ASSERT_EQ(shown.size(), QSize(32, 2));
    EXPECT_GT(qGray(shown.pixel(16, 1)), 230);
    EXPECT_FALSE(recorder.Has(psStop));
    EXPECT_TRUE(player.Playing());
}

TEST_F(PlayerPictures, InvalidFilterStopsThePlayerWithTheReason) {
    for (const char* description : {"nosuchfilter", "scale=w=-7:h=oops"}) {
        SCOPED_TRACE(description);
        recorder.States.clear();
        player.SetFilterDescription(description);
        ASSERT_TRUE(player.Open(ShortVideo().toStdString(), &widget, false)) << player.LastError();
        // Not "playing" with no picture: the player stops and says why.
        ASSERT_TRUE(WaitFor([&] { return recorder.Has(psStop); }, 5000));
        EXPECT_NE(player.LastError().find("video filters"), std::string::npos) << player.LastError();
        EXPECT_NE(player.LastError().find(description), std::string::npos) << player.LastError();
        EXPECT_FALSE(player.Playing());
        player.Stop(true);
    }
}

TEST_F(PlayerPictures, NonSquarePixelsAreShownAtTheirAspect) {
    // 160x120 stored, pixels twice as wide as high: 320x120 on screen, 8:3.
    const QString wide = testsupport::Fixture(
        "player_sar2.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-vf",
                            "setsar=2/1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    ASSERT_EQ(testsupport::ProbeValue(wide, "stream=sample_aspect_ratio", "v:0").trimmed(), "2:1");
    widget.resize(320, 240);
    ASSERT_TRUE(OpenPaused(wide)) << player.LastError();
    EXPECT_TRUE(WaitFor([&] { return widget.ShownRect() == QRect(0, 60, 320, 120); }))
        << widget.ShownRect().x() << "," << widget.ShownRect().y() << " " << widget.ShownRect().width() << "x"
        << widget.ShownRect().height();
}

TEST_F(PlayerPictures, TurnedClipsAreShownUpright) {
    for (const int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const QString path = testsupport::TurnedClip(rotation);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(OpenPaused(path)) << player.LastError();
        // The paused picture reaches the screen shortly after the pause is reported.
        QImage shown;
        QString why;
        const bool upright =
            WaitFor([&] { return testsupport::RedBlockTopLeft(shown = player.CurrentFrameBitmap(), &why); });
        ASSERT_EQ(shown.size(), QSize(96, 160));
        EXPECT_TRUE(upright) << why.toStdString();
        player.Stop(true);
    }
}
