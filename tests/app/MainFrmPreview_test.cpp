// Previewing from the main window: playing the selected entry or range, the stop timer, snapshots.
#include <QAbstractButton>
#include <QImageReader>
#include <QLabel>
#include <QToolButton>

#include "app/MainFrmTesting.h"
#include "app/PreviewPictures.h"
#include "app/filelist/FileListView.h"
#include "base/media/MediaLibraries.h"
#include "widgets/ZorbinTrackbar.h"

using namespace mainfrmtest;

namespace {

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
    void DoubleClickRow(int row) {
        const QRect cell = frm->VSTFile->visualRect(Row(row));
        QTest::mouseClick(frm->VSTFile->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(frm->VSTFile->viewport(), Qt::LeftButton, {}, cell.center());
    }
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

    QElapsedTimer sinceSelection;
    sinceSelection.start();
    SelectRows({1});
    EXPECT_TRUE(frm->tmrStop->isActive());
    EXPECT_TRUE(frm->PreviewLoaded());
    ASSERT_TRUE(WaitFor([&] { return !frm->PreviewLoaded(); }, 5000));
    EXPECT_GE(sinceSelection.elapsed(), 1400);
    EXPECT_EQ(frm->PlayerState(), 1) << "the sound file can be played";
    EXPECT_EQ(Pos(), "00:00:00");
}

TEST_F(MainFrmPreview, TwoSnapshotsAreNamedAfterThePreviewedFile) {
    frm->Play();
    ASSERT_TRUE(WaitFor([&] { return Pos() >= "00:00:01"; }));
    const QString first = frm->Snapshot();
    // The label shows the newly selected file while the preview still runs.
    SelectRows({1});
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

TEST_F(MainFrmPreview, ARangeStartsAtItsStartAndStopsAtItsEnd) {
    TFileOption& entry = frm->List().Entry(Row(0));
    entry.ClipStart = 2000000;
    entry.Duration = 1000000;
    frm->Play();
    ASSERT_TRUE(frm->PreviewLoaded());
    EXPECT_TRUE(WaitFor([&] { return frm->PlayerBase().lblAll->text() == "/00:00:01"; }));
    EXPECT_TRUE(WaitFor([&] { return !frm->PreviewLoaded(); }, 8000)) << "stops at the end of the range";
    EXPECT_GE(frm->Player().CurrentPosition(), 0);
}

TEST_F(MainFrmPreview, AnEntryOfUnknownLengthPlaysOn) {
    frm->List().Entry(Row(0)).Duration = kNoTime;
    frm->Play();
    ASSERT_TRUE(frm->PreviewLoaded());
    EXPECT_TRUE(WaitFor([&] { return Pos() >= "00:00:02"; })) << Pos().toStdString();
    EXPECT_TRUE(frm->PreviewLoaded());
    EXPECT_EQ(frm->PlayerBase().lblAll->text(), "/00:00:05") << "the player's length";
}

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
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    QString error;
    ASSERT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), &error)) << error.toStdString();
    QImage target(160, 90, QImage::Format_RGB32);
    target.fill(Qt::black);
    ASSERT_TRUE(GrabFrame(Clip5s(), target, 2000000));
    // 320x240 fitted into 160x90: 120 wide, centred, the sides stay black.
    EXPECT_EQ(target.pixelColor(5, 45), QColor(Qt::black));
    EXPECT_NE(target.pixelColor(80, 45), QColor(Qt::black));
    QImage music(60, 50, QImage::Format_RGB32);
    music.fill(Qt::black);
    EXPECT_TRUE(GrabFrame(Wav3s(), music, 0));
    EXPECT_FALSE(GrabFrame("/no/such/file.mp4", music, 0));
}
