// Previewing from the main window: playing the selected entry or range, the stop timer, snapshots.
#include <QAbstractButton>
#include <QImageReader>
#include <QLabel>
#include <QToolButton>

#include "app/MainFrmTesting.h"
#include "app/PreviewPictures.h"
#include "app/filelist/FileListView.h"
#include "base/media/MediaLibraries.h"
#include "widgets/TimelineTesting.h"
#include "widgets/ZorbinTrackbar.h"

using namespace mainfrmtest;

namespace {

// Every test starts with the 5 s clip copied as "holiday clip.mp4", the name the snapshots take,
// plus a 3 s sound, with row 0 selected.
class MainFrmPreview : public MainFrmTest {
protected:
    void SetUp() override {
        MainFrmTest::SetUp();
        clip = dir.File("holiday clip.mp4");
        ASSERT_TRUE(QFile::copy(Clip5s(), clip));
        AddFiles({clip, Wav3s()});
        ASSERT_EQ(frm->List().rowCount(), 2);
        SelectRows({0});
    }
    // The single click selects the row first; the double click on the same cell centre then plays
    // it.
    void DoubleClickRow(int row) {
        const QRect cell = frm->VSTFile->visualRect(Row(row));
        QTest::mouseClick(frm->VSTFile->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(frm->VSTFile->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The "hh:mm:ss" position text, compared as a string because its width is fixed.
    QString Pos() const { return frm->PlayerBase().lblPos->text(); }

    QString clip;
};

}  // namespace

TEST_F(MainFrmPreview, DoubleClickPlaysAndAnotherSelectionStopsItLater) {
    DoubleClickRow(0);
    ASSERT_TRUE(frm->PreviewLoaded());
    EXPECT_EQ(frm->PlayerState(), 2);
    EXPECT_TRUE(frm->btnSnapshot->isEnabled());
    EXPECT_EQ(frm->PlayerBase().lblAll->text(), "/00:00:05");
    EXPECT_TRUE(WaitFor([&] { return Pos() >= "00:00:01"; })) << Pos().toStdString();
    EXPECT_GT(frm->PlayerBase().TrckVideo->Position(), 0);

    // Started just before the new selection, to measure how long the delayed stop takes.
    QElapsedTimer sinceSelection;
    sinceSelection.start();
    SelectRows({1});
    // The other selection only arms tmrStop; the preview stays loaded until the timer fires.
    EXPECT_TRUE(frm->tmrStop->isActive());
    EXPECT_TRUE(frm->PreviewLoaded());
    ASSERT_TRUE(WaitFor([&] { return !frm->PreviewLoaded(); }, 5000));
    // At least 1.4 s must pass between the selection and the unload.
    EXPECT_GE(sinceSelection.elapsed(), 1400);
    EXPECT_EQ(frm->PlayerState(), 1) << "the sound file can be played";
    EXPECT_EQ(Pos(), "00:00:00");
}

// Both snapshots are named after the file being previewed, not the one selected, each with the
// first free number: _0, then _1.
TEST_F(MainFrmPreview, TwoSnapshotsAreNamedAfterThePreviewedFile) {
    frm->Play();
    ASSERT_TRUE(WaitFor([&] { return Pos() >= "00:00:01"; }));
    const QString first = frm->Snapshot();
    // The label shows the newly selected file while the preview still runs.
    SelectRows({1});
    // Taken after row 1 is selected, yet still named after the clip that is playing.
    const QString second = frm->Snapshot();
    EXPECT_EQ(first, settings->SnapshotPath() + "holiday clip_0.jpg");
    EXPECT_EQ(second, settings->SnapshotPath() + "holiday clip_1.jpg");
    // The user sees that the picture was taken, and where it went.
    ASSERT_TRUE(frm->lblSnapshotNote);
    EXPECT_TRUE(frm->lblSnapshotNote->isVisible());
    EXPECT_EQ(frm->lblSnapshotNote->text(), "Snapshot saved: holiday clip_1.jpg");
    EXPECT_EQ(frm->lblSnapshotNote->toolTip(), second);
    for (const QString& file : {first, second}) {
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "jpeg") << file.toStdString();
        EXPECT_EQ(reader.read().size(), QSize(320, 240)) << file.toStdString();
    }
}

// A plain file named "blocker" makes the folder "blocker/shots/" impossible to create. The
// snapshot then returns an empty path, shows no note, and reports exactly one message.
TEST_F(MainFrmPreview, ASnapshotThatCannotBeSavedIsReported) {
    QFile blocker(dir.File("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings->SetSnapshotPath(dir.File("blocker/shots/"));
    frm->Play();
    ASSERT_TRUE(WaitFor([&] { return Pos() >= "00:00:01"; }));
    EXPECT_TRUE(frm->Snapshot().isEmpty());
    EXPECT_TRUE(!frm->lblSnapshotNote || !frm->lblSnapshotNote->isVisible()) << "no word of a saved picture";
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_TRUE(messages.Messages[0].startsWith("Cannot create the snapshot folder"))
        << messages.Messages[0].toStdString();
}

// A 2 s ClipStart and 1 s Duration (in µs) make the length label read /00:00:01, and the preview
// must unload by itself within 8 s.
TEST_F(MainFrmPreview, ARangeStartsAtItsStartAndStopsAtItsEnd) {
    TFileOption& entry = frm->List().Entry(Row(0));
    entry.ClipStart = 2000000;
    entry.Duration = 1000000;
    frm->Play();
    ASSERT_TRUE(frm->PreviewLoaded());
    EXPECT_TRUE(WaitFor([&] { return frm->PlayerBase().lblAll->text() == "/00:00:01"; }));
    EXPECT_TRUE(WaitFor([&] { return !frm->PreviewLoaded(); }, 8000)) << "stops at the end of the range";
    // Once unloaded, the player's position is not negative.
    EXPECT_GE(frm->Player().CurrentPosition(), 0);
}

// With kNoTime as the length, playing goes on past 2 s and the length label falls back to the
// player's 5 s.
TEST_F(MainFrmPreview, AnEntryOfUnknownLengthPlaysOn) {
    frm->List().Entry(Row(0)).Duration = kNoTime;
    frm->Play();
    ASSERT_TRUE(frm->PreviewLoaded());
    EXPECT_TRUE(WaitFor([&] { return Pos() >= "00:00:02"; })) << Pos().toStdString();
    EXPECT_TRUE(frm->PreviewLoaded());
    EXPECT_EQ(frm->PlayerBase().lblAll->text(), "/00:00:05") << "the player's length";
}

// Each target is reached alternately by a click on the bar and by dragging the tick. The shown
// picture must match the position, playback must stay paused, and the next-frame button must step
// on from there.
TEST_F(MainFrmPreview, TimelineSeeksShowTheExactPictureOnSparseKeyFrames) {
    using namespace timelinetest;
    AddFiles({SparseKeyFrames()});
    ASSERT_EQ(frm->List().rowCount(), 3);
    SelectRows({2});
    frm->Play();
    ASSERT_TRUE(frm->PreviewLoaded());
    TPlayerFrm& base = frm->PlayerBase();
    ASSERT_TRUE(WaitFor([&] { return base.TimelineLength > 0 && base.TrckVideo->isEnabled(); }));
    QTest::mouseClick(base.btnPause, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return frm->Player().Paused(); }, 3000));
    // Even indexes click and odd ones drag, so both ways of seeking are used across the table.
    for (size_t i = 0; i < std::size(kTargets); ++i) {
        if (i % 2 == 0)
            ClickBar(base.TrckVideo, kTargets[i]);
        else
            DragTick(base.TrckVideo, kTargets[i]);
        EXPECT_TRUE(OnTheShownPosition(base, frm->Player())) << kTargets[i];
        EXPECT_FALSE(base.IsPlaying());
        EXPECT_TRUE(StepsOnFromThere(base, frm->Player(), frm->btnNextFrame)) << kTargets[i];
    }
}

TEST_F(MainFrmPreview, TheSelectedEntryShowsItsFirstPictureAndLengthBeforePlay) {
    // A hidden still yields a null image, so "not shown" and "no picture" are checked the same
    // way.
    auto still = [&] { return frm->imgStill->isVisible() ? frm->imgStill->pixmap().toImage() : QImage(); };
    // Each case gives the rows to select, whether a still is expected, and the length label's
    // text.
    const struct {
        std::initializer_list<int> Rows;
        bool Shown;
        const char* Length;
    } cases[] = {
        {{0}, true, "/00:00:05"},     {{1}, true, "/00:00:03"},  // sound: the music picture
        {{0, 1}, false, "/00:00:00"}, {{}, false, "/00:00:00"}, {{0}, true, "/00:00:05"},
    };
    for (const auto& c : cases) {
        SelectRows(c.Rows);
        if (c.Shown) {
            ASSERT_TRUE(WaitFor([&] { return !still().isNull(); }, 8000)) << c.Length;
            const QImage picture = still();
            int lit = 0;
            // Samples every 8th pixel in both directions. More than 20 samples with a gray level
            // above 40 mean a real picture, not a black panel.
            for (int y = 0; y < picture.height(); y += 8)
                for (int x = 0; x < picture.width(); x += 8) lit += qGray(picture.pixel(x, y)) > 40;
            EXPECT_GT(lit, 20) << "a picture, not a black panel: " << c.Length;
        } else {
            // A 200 ms wait, so a still that appears late is still caught.
            QTest::qWait(200);
            EXPECT_TRUE(still().isNull());
        }
        EXPECT_EQ(frm->PlayerBase().lblAll->text(), c.Length);
        EXPECT_EQ(frm->PlayerBase().lblPos->text(), "00:00:00");
        EXPECT_FALSE(frm->btnNextFrame->isEnabled()) << "nothing to step through before Play";
    }
    frm->Play();
    ASSERT_TRUE(frm->PreviewLoaded());
    EXPECT_FALSE(frm->imgStill->isVisible()) << "the player's pictures take over";
    EXPECT_TRUE(frm->btnNextFrame->isEnabled());
    frm->StopPreview();
    // After the stop, the first picture is shown again.
    EXPECT_TRUE(WaitFor([&] { return !still().isNull(); }, 8000)) << "stopped, the first picture again";
}

// SnapshotFileName keeps every dot of the base name and drops only the last extension. It takes
// the first number with no file: _0, then _1 once a.b_0.bmp exists. SaveSnapshot must create the
// missing x folder.
TEST(SnapshotFileName, FirstFreeNumber) {
    testsupport::TempDir dir(true);
    EXPECT_EQ(SnapshotFileName(dir.Path(), "/videos/a.b.mp4", "bmp"), dir.Path() + "a.b_0.bmp");
    QFile taken(dir.File("a.b_0.bmp"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_EQ(SnapshotFileName(dir.Path(), "/videos/a.b.mp4", "bmp"), dir.Path() + "a.b_1.bmp");
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(Qt::red);
    QString error;
    ASSERT_TRUE(SaveSnapshot(picture, dir.File("x/y.bmp"), "bmp", &error)) << error.toStdString();
    EXPECT_EQ(QImageReader(dir.File("x/y.bmp")).format(), "bmp");
}

TEST(GrabFrame, DrawsThePictureAtTheTimeOrTheMusicPicture) {
    // The media libraries are loaded from the test data folder before GrabFrame decodes anything.
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    QString error;
    ASSERT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), &error)) << error.toStdString();
    QImage target(160, 90, QImage::Format_RGB32);
    target.fill(Qt::black);
    // 2000000 µs is 2 s into the clip.
    ASSERT_TRUE(GrabFrame(Clip5s(), target, 2000000));
    // 320x240 fitted into 160x90: 120 wide, centred, the sides stay black.
    EXPECT_EQ(target.pixelColor(5, 45), QColor(Qt::black));
    EXPECT_NE(target.pixelColor(80, 45), QColor(Qt::black));
    QImage music(60, 50, QImage::Format_RGB32);
    music.fill(Qt::black);
    // A sound file still yields true with the music picture; a missing file yields false.
    EXPECT_TRUE(GrabFrame(Wav3s(), music, 0));
    EXPECT_FALSE(GrabFrame("/no/such/file.mp4", music, 0));
}
