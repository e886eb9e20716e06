// The user's edits outlive the run and format changes: edit window, clip segments and renames go
// into the saved list (also when the program is left right after them), come back in a fresh
// window after the work folder has gone, and convert with their watermarks; a format change with
// "Apply to all" keeps names and geometry.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "app/MainFrmTesting.h"
#include "editing/edit/EditFrm.h"

using namespace mainfrmtest;

namespace {

// 3 s of black 320x240 pictures with sound: a watermark is the only colour in them.
QString BlackClip3s() {
    return testsupport::Fixture(
        "mainfrm_black_320x240_3s.mp4",
        {"-f", "lavfi", "-i", "color=black:size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// The picture at second 1 of a video file, read back by the ffmpeg program.
QImage PictureAt1s(const QString& video, const QString& png) {
    int code = -1;
    testsupport::RunProgram(
        "ffmpeg",
        {"-hide_banner", "-loglevel", "error", "-y", "-ss", "1", "-i", video, "-frames:v", "1", png}, &code);
    EXPECT_EQ(code, 0) << video.toStdString();
    return QImage(png);
}

// The brightest pixel of a region, as the sum of its three components.
int Brightest(const QImage& image, const QRect& region) {
    int best = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            best = std::max(best, c.red() + c.green() + c.blue());
        }
    return best;
}

class MainFrmSavedEdits : public MainFrmTest {
protected:
    // A fresh window on a fresh catalogue and list, over the same settings folder.
    void Restart() {
        frm.reset();
        TProfileFiles files;
        files.Catalogue = dir.File("Format.dat");
        files.Groups = AppPaths::Instance().DataFile("Group.dat");
        files.UserFormats = dir.File("UserFormat.dat");
        files.Defaults = dir.File("FormatDefault.ini");
        profiles = std::make_unique<TProfileState>(files);
        frm = std::make_unique<TMainFrm>(*settings, *profiles, desktop, shutdown);
        ASSERT_TRUE(frm->FormCreate());
        frm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    }

    // Opens the edit window on a row with the Edit button, lets act set it up, and presses OK.
    void Edit(int row, const std::function<void(TEditFrm*)>& act) {
        SelectRows({row});
        bool seen = false;
        WhenModal<TEditFrm>(
            seen, [](TEditFrm* edit) { return edit->Preview().HasPicture(); },
            [act](TEditFrm* edit) {
                act(edit);
                QTest::mouseClick(edit->btnOK, Qt::LeftButton);
            });
        frm->btnEdit->click();
        ASSERT_TRUE(seen);
    }

    const TFileOption& At(int row) const { return frm->List().Entry(Row(row)); }
};

TEST_F(MainFrmSavedEdits, EditsSurviveExitAndARestartWithoutTheWorkFolderAndConvertWithTheirWatermarks) {
    const QString clip = BlackClip3s();
    // A picture whose name the filter graph must carry literally.
    const QString logo = dir.File("logo 'x':1, [a];b.png");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(logo, "PNG"));
    AddFiles({clip, clip, clip});
    ASSERT_EQ(frm->List().rowCount(), 3);
    ASSERT_TRUE(frm->List().Rename(Row(1), "my text"));

    // Row 0: a picture at 200,150, mirrored.
    Edit(0, [&](TEditFrm* edit) {
        edit->chkWaterMark->setChecked(true);
        desktop.OpenFilesAnswers.push_back({logo});
        QTest::mouseClick(edit->btnImage, Qt::LeftButton);
        edit->edtHorizontal->setValue(200);
        edit->edtVertical->setValue(150);
        QTest::mouseClick(edit->btnHFlip, Qt::LeftButton);
    });
    ASSERT_EQ(At(0).WaterMarkKind, 1) << messages.Messages.join('|').toStdString();
    // Row 2: two segments, as the clip window writes them back.
    {
        TFileListModel& list = frm->List();
        list.FillClipList(Row(2));
        TFileOption part = At(2);
        for (int i = 0; i < 2; ++i) {
            part.ClipStart = i * 1'000'000;
            part.Duration = 1'000'000;
            part.Title = QString("Part_%1").arg(i);
            part.OutputFileName.clear();
            list.PutClip(i, part);
        }
        list.SetFocused(Row(2));
        list.WriteBackClips(Row(2));
    }
    ASSERT_EQ(frm->List().rowCount(Row(2)), 2);
    // The list as it stood has been saved; what follows must be saved by itself.
    const QString saved = QFileInfo(settings->Ini().FileName()).absolutePath() + "/FileList.json";
    ASSERT_TRUE(WaitFor([&] {
        QFile file(saved);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Part_1");
    }));
    const QString watermarks = frm->WaterMarkFolder();
    ASSERT_TRUE(QFileInfo(watermarks).isDir());

    // Row 1, the last thing before File > Exit: a crop, effects, a white text.
    Edit(1, [&](TEditFrm* edit) {
        edit->edtLeft->setValue(16);
        edit->edtWidth->setValue(288);
        edit->trkContrast->setValue(10);
        edit->chkWaterMark->setChecked(true);
        edit->rbText->setChecked(true);
        edit->edtText->setText("Zorbin");
        edit->edtHorizontal->setValue(10);
        edit->edtVertical->setValue(20);
    });
    ASSERT_EQ(At(1).WaterMarkKind, 2) << messages.Messages.join('|').toStdString();
    const TFileOption before1 = At(1);
    frm->actExit->trigger();
    EXPECT_FALSE(QFileInfo::exists(watermarks)) << "the run's work folder goes at exit";

    Restart();
    ASSERT_EQ(frm->List().rowCount(), 3);
    EXPECT_EQ(At(0).WaterMarkKind, 1);
    EXPECT_EQ(At(0).WaterMark.PictureFile, logo);
    EXPECT_EQ(At(0).WaterMark.Rect, (TRect{200, 150, 240, 180}));
    EXPECT_TRUE(At(0).FlipHorizontal);
    EXPECT_TRUE(At(0).WaterMark.PictureImage.isEmpty()) << "no image of the last run";
    EXPECT_EQ(At(1).WaterMarkKind, 2);
    EXPECT_EQ(At(1).WaterMark.Text, "Zorbin");
    EXPECT_EQ(At(1).WaterMark.Rect, before1.WaterMark.Rect);
    EXPECT_EQ(At(1).WaterMark.Font, before1.WaterMark.Font);
    EXPECT_TRUE(At(1).CropEnabled);
    EXPECT_EQ(At(1).CropRect, before1.CropRect);
    EXPECT_EQ(At(1).CropRect.Left, 16);
    EXPECT_EQ(At(1).Contrast, 10);
    EXPECT_EQ(OutputName(1), "my text.mp4");
    ASSERT_EQ(frm->List().rowCount(Row(2)), 2);
    EXPECT_EQ(frm->List().Entry(frm->List().index(1, 0, Row(2))).ClipStart, 1'000'000);
    EXPECT_FALSE(frm->List().IsChecked(Row(2))) << "only the segments are converted";

    const QString out0 = At(0).OutputFileName, out1 = At(1).OutputFileName;
    ConvertWatchingRows();
    EXPECT_EQ(messages.Messages, QStringList("File conversion is completed!")) << Log();
    // The picture, where it was put, over black elsewhere (mirroring moves the picture, not the mark).
    const QImage frame0 = PictureAt1s(out0, dir.File("frame0.png"));
    ASSERT_FALSE(frame0.isNull());
    EXPECT_GT(frame0.pixelColor(220, 165).red(), 180);
    EXPECT_LT(frame0.pixelColor(220, 165).green(), 80);
    EXPECT_LT(Brightest(frame0, QRect(20, 20, 100, 100)), 90);
    // White letters in the text's rectangle, darkness below it.
    const QImage frame1 = PictureAt1s(out1, dir.File("frame1.png"));
    ASSERT_FALSE(frame1.isNull());
    const TRect text = At(1).WaterMark.Rect;
    EXPECT_GT(Brightest(frame1, text.ToQRect()), 500);
    EXPECT_LT(Brightest(frame1, QRect(40, 150, 200, 60)), 120);
}

TEST_F(MainFrmSavedEdits, FormatChangeWithApplyToAllKeepsNamesAndGeometry) {
    const QString clip = BlackClip3s();
    AddFiles({clip, clip, clip});
    ASSERT_EQ(frm->List().rowCount(), 3);
    TFileListModel& list = frm->List();
    {
        TFileOption& e = list.Entry(Row(0));
        e.WaterMarkKind = 1;
        e.WaterMark.Kind = 1;
        e.WaterMark.PictureFile = dir.File("logo.png");
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(e.WaterMark.PictureFile, "PNG"));
        e.WaterMark.Rect = {40, 30, 160, 90};
        e.CropEnabled = true;
        e.CropRect = {8, 6, 312, 234};
        list.EntryChanged(Row(0));
    }
    ASSERT_TRUE(list.Rename(Row(1), "renamed text"));
    SelectRows({1, 2});
    frm->Merge();
    ASSERT_EQ(list.rowCount(), 4);
    const QString merged = OutputName(3);
    ASSERT_TRUE(merged.startsWith("Merge_1")) << merged.toStdString();
    const QString first = OutputName(0);

    // Checking "Apply to all" (on from the start) applies the current format to every entry too.
    ASSERT_TRUE(frm->chkApply->isChecked());
    frm->chkApply->click();
    frm->chkApply->click();
    ASSERT_TRUE(frm->chkApply->isChecked());
    EXPECT_EQ(OutputName(1), "renamed text.mp4");
    EXPECT_EQ(OutputName(3), merged);
    const struct {
        const char* Tile;
        const char* Ext;
    } formats[] = {{"AVI", ".avi"}, {"MP4 (H.264)", ".mp4"}};
    for (const auto& f : formats) {
        const int id = ChooseTileContaining(*frm, f.Tile);
        ASSERT_GE(id, 0) << f.Tile;
        const auto stem = [](const QString& name) { return name.left(name.lastIndexOf('.')); };
        for (int row : {0, 1, 3}) EXPECT_EQ(At(row).FormatID, id) << f.Tile << " row " << row;
        EXPECT_EQ(OutputName(0), stem(first) + f.Ext) << f.Tile;
        EXPECT_EQ(OutputName(1), QString("renamed text") + f.Ext) << f.Tile;
        EXPECT_EQ(OutputName(3), stem(merged) + f.Ext) << f.Tile;
        EXPECT_EQ(At(0).WaterMark.Rect, (TRect{40, 30, 160, 90})) << f.Tile;
        EXPECT_EQ(At(0).CropRect, (TRect{8, 6, 312, 234})) << f.Tile;
        EXPECT_TRUE(At(0).CropEnabled) << f.Tile;
    }

    // At twice the source's size the picture lies at twice its place and size.
    ASSERT_GE(ChooseTileContaining(*frm, "AVI (Xvid)"), 0);
    ASSERT_EQ(At(0).Resolution, "640x480");
    list.SetChecked(Row(3), false);
    const QString out0 = At(0).OutputFileName;
    ConvertWatchingRows();
    EXPECT_EQ(messages.Messages, QStringList("File conversion is completed!")) << Log();
    const QImage frame = PictureAt1s(out0, dir.File("frame.png"));
    ASSERT_EQ(frame.size(), QSize(640, 480));
    for (const QPoint at : {QPoint(90, 70), QPoint(310, 170), QPoint(200, 120)}) {
        EXPECT_GT(frame.pixelColor(at).red(), 180) << at.x() << "," << at.y();
        EXPECT_LT(frame.pixelColor(at).green(), 80) << at.x() << "," << at.y();
    }
    EXPECT_LT(Brightest(frame, QRect(340, 200, 200, 200)), 90);
}

}  // namespace
