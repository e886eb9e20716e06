// The video widget and the fitting of pictures into it.
#include <QCloseEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cstring>

#include "PlayerTestSupport.h"
#include "playback/player/PictureFit.h"

using namespace playertest;

// The expected rectangles trace the fit: 4:3 into 640x360 is limited by the height, giving 480x360
// centred at x (640-480)/2 = 80, and 16:9 into 320x240 gives 320x180 at y 30. With an odd surface
// 321x241 both sides still come out even, 320x180, and the offset (241-180)/2 = 30.5 ends at 30. A
// 2.35 picture in 3x3 is cut to width 2 and would be 0.85 high, so its height is raised to 1.
TEST(PlayerPictureFit, KeepsTheAspectWithEvenSizesCentred) {
    struct Case {
        double Aspect;
        QSize Surface;
        QRect Expected;
    } cases[] = {
        {4.0 / 3, QSize(320, 240), QRect(0, 0, 320, 240)},
        {4.0 / 3, QSize(640, 360), QRect(80, 0, 480, 360)},   // pillar box
        {16.0 / 9, QSize(320, 240), QRect(0, 30, 320, 180)},  // letter box
        {16.0 / 9, QSize(321, 241), QRect(0, 30, 320, 180)},  // odd surface: even picture
        {1.0, QSize(101, 50), QRect(25, 0, 50, 50)},
        {2.35, QSize(3, 3), QRect(0, 1, 2, 1)},  // never below 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(player::FitPicture(c.Aspect, c.Surface), c.Expected)
            << c.Aspect << " into " << c.Surface.width() << "x" << c.Surface.height();
}

// A positive forced aspect wins (2.0). A forced aspect of 0 is derived from the sample aspect
// times width over height, 16/15 × 720/576. A sample aspect with numerator 0 counts as 1, giving
// 640/480. A negative forced aspect takes the surface's own 300/100 = 3.
TEST(PlayerPictureFit, DisplayAspectFromForcedSampleOrSurface) {
    const QSize surface(300, 100);
    EXPECT_DOUBLE_EQ(player::DisplayAspect(2.0, 720, 576, 16, 15, surface), 2.0);
    EXPECT_DOUBLE_EQ(player::DisplayAspect(0, 720, 576, 16, 15, surface), 16.0 / 15 * 720 / 576);
    EXPECT_DOUBLE_EQ(player::DisplayAspect(0, 640, 480, 0, 1, surface), 4.0 / 3)
        << "unknown sample aspect is square";
    EXPECT_DOUBLE_EQ(player::DisplayAspect(-1, 640, 480, 1, 1, surface), 3.0) << "fills the surface";
}

TEST(PlayerVideoWidget, CannotBeClosedFromTheSurfaceAndTakesFocusOnClick) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* surface = new TVideoWidget(&window);
    layout->addWidget(edit);
    layout->addWidget(surface);
    window.resize(200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The line edit holds focus first, so focus on the surface after the click shows that the
    // click moved it.
    edit->setFocus();
    QCloseEvent close;
    // A close event starts out accepted, so finding it not accepted after delivery shows the
    // widget's handler ignored it.
    QCoreApplication::sendEvent(surface, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(surface->isVisible());
    QTest::mouseClick(surface, Qt::LeftButton);
    EXPECT_TRUE(surface->hasFocus());
}

// The scaler stores past the end of rows for many widths; the shown picture must still be the
// whole picture and nothing past the image may be touched (valgrind sees such writes).
TEST(PlayerVideoWidget, PresentFillsEveryWidthUpToTheRightEdge) {
    TVideoWidget surface;
    // Shown at its own size (the scaler's fastest path, the one that stores past the rows) and
    // scaled.
    for (int width : {200, 214, 360, 426, 540, 641, 1080, 17, 3}) {
        for (const QSize& shownSize : {QSize(width, 6), QSize(width + 10, 5)}) {
            SCOPED_TRACE(testing::Message() << width << " shown at " << shownSize.width());
            ff::FramePtr picture = ff::MakeFrame();
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = width;
            picture->height = 6;
            ASSERT_GE(av_frame_get_buffer(picture.get(), 32), 0);
            const int red[3] = {81, 90, 240};  // Y, U, V
            // Each plane is filled over its whole linesize, padding included, so every column the
            // scaler reads is red.
            for (int plane = 0; plane < 3; ++plane)
                std::memset(picture->data[plane], red[plane],
                            static_cast<size_t>(picture->linesize[plane]) * (plane == 0 ? 6 : 3));
            surface.Present(picture.get(), QRect(QPoint(0, 0), shownSize));
            const QImage shown = surface.ShownImage();
            ASSERT_EQ(shown.size(), shownSize);
            // The left edge, the middle and the last column of the bottom row are checked; the
            // last column shows whether the right edge was left unfilled.
            for (int x : {0, shownSize.width() / 2, shownSize.width() - 1}) {
                const QRgb pixel = shown.pixel(x, shownSize.height() - 1);
                EXPECT_GT(qRed(pixel), 200) << x;
                EXPECT_LT(qGreen(pixel), 40) << x;
                EXPECT_LT(qBlue(pixel), 40) << x;
            }
        }
    }
}

class PlayerWidget : public PlayerTest {};

TEST_F(PlayerWidget, ResizeAndAspectChangeRedrawThePausedPicture) {
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    EXPECT_EQ(widget.ShownRect(), QRect(0, 0, 320, 240));
    EXPECT_EQ(player.DisplayRect(), widget.ShownRect());
    widget.resize(400, 200);
    // In 400x200 the height of 200 limits a 4:3 picture, so its width of 266.67 is cut to the even
    // 266 and centred at x (400-266)/2 = 67.
    ASSERT_TRUE(WaitFor([&] { return widget.ShownRect() == QRect(67, 0, 266, 200); })) << "4:3 in 400x200";
    EXPECT_EQ(widget.ShownImage().size(), QSize(266, 200));
    // -1 fills the whole surface, and 2.0 matches 400x200 exactly, so both give the full
    // rectangle.
    player.SetAspectRatio(-1);
    ASSERT_TRUE(WaitFor([&] { return widget.ShownRect() == QRect(0, 0, 400, 200); }));
    player.SetAspectRatio(2.0f);
    ASSERT_TRUE(WaitFor([&] { return widget.ShownRect() == QRect(0, 0, 400, 200); }));
    // 1.0 gives 200x200 centred at x 100; all these redraws happen while the player stays paused.
    player.SetAspectRatio(1.0f);
    ASSERT_TRUE(WaitFor([&] { return widget.ShownRect() == QRect(100, 0, 200, 200); }));
    EXPECT_TRUE(player.Paused());
}

TEST_F(PlayerWidget, FrameHookChangesWhatIsShown) {
    // The frame hook edits the decoded picture before it is drawn: luma 235 with neutral chroma
    // 128 makes it white, so a bright centre shows that the change reached the widget.
    player.SetFrameHook(true);
    player.SetOnFrameHook([](TCustomPlayer*, AVFrame* picture, int format, int width, int height, int64_t) {
        ASSERT_EQ(format, AV_PIX_FMT_YUV420P);
        for (int y = 0; y < height; ++y) std::memset(picture->data[0] + y * picture->linesize[0], 235, width);
        for (int y = 0; y < height / 2; ++y) {
            std::memset(picture->data[1] + y * picture->linesize[1], 128, width / 2);
            std::memset(picture->data[2] + y * picture->linesize[2], 128, width / 2);
        }
    });
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    const QImage shown = widget.ShownImage();
    EXPECT_GT(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).lightness(), 240);
}

TEST_F(PlayerWidget, VideoHookDrawsOnTheBitmap) {
    std::atomic<int64_t> firstPts{-1};
    player.SetVideoHook(true);
    // The first call sees the picture at pts 0. Painting the bitmap black with update set must
    // change both the widget's image and CurrentFrameBitmap.
    player.SetOnVideoHook([&](TCustomPlayer*, QImage& bitmap, int64_t pts, bool& update) {
        if (firstPts < 0) firstPts = pts;
        bitmap.fill(Qt::black);
        update = true;
    });
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    EXPECT_EQ(firstPts, 0);
    const QImage shown = widget.ShownImage();
    EXPECT_LT(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).lightness(), 25);
    EXPECT_LT(QColor(player.CurrentFrameBitmap().pixel(10, 10)).lightness(), 25);
}

TEST_F(PlayerWidget, UserFiltersRunBetweenSourceAndSink) {
    // A drawbox with fill and no size covers the whole frame in red; deinterlacing is on as well,
    // so the user's filter has to run in the chain alongside it.
    player.SetFilterDescription("drawbox=color=red:t=fill");
    player.SetDeinterlace(true);
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
    const QColor centre = widget.ShownImage().pixelColor(160, 120);
    EXPECT_GT(centre.red(), 200) << centre.name().toStdString();
    EXPECT_LT(centre.green(), 60) << centre.name().toStdString();
}
