/*
 * Tests TSavedFileList, which saves a file list model into a settings folder and restores it in a
 * later run. A TRun stands for one program run: a FileListFixture with its List, plus a
 * TSavedFileList over the given folder. Tests change one TRun, let it go out of scope, then build
 * another over the same folder and call Restore, which returns the names of sources that have
 * vanished. A save comes either after a delay, waited for through the saved signal, or at once
 * through Flush. Dump turns the whole tree into comparable lines, so a round trip is checked entry
 * by entry.
 */
#include "intake/SavedFileList.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "IntakeTesting.h"
#include "intake/FileOptionJson.h"

using namespace intaketest;

namespace {

// A program run: a list and its saved copy in one settings folder.
struct TRun : FileListFixture {
    // Base classes are built before members, so List already exists when Saved is constructed over
    // it.
    TSavedFileList Saved;
    explicit TRun(const QString& folder) : Saved(List, folder) {}
};

class SavedList : public ::testing::Test {
protected:
    // The saved list and the source files live in separate folders, so removing a source never
    // touches the settings.
    testsupport::TempDir Settings{true};
    testsupport::TempDir Media{true};

    // An existing source file (the saved list only looks for it).
    QString Source(const QString& name) {
        const QString path = Media.File(name);
        WriteText(path, "x");
        return path;
    }

    // The spy exists only from this call on, so this relies on the save being delayed past the
    // last change the caller made.
    static void WaitForSave(TSavedFileList& saved) {
        QSignalSpy spy(&saved, &TSavedFileList::saved);
        ASSERT_TRUE(spy.wait(5000));
    }

    // Every top entry and child as its JSON text, with its check state.
    static QStringList Dump(const TFileListModel& list) {
        QStringList lines;
        // Each line starts with the check state as 0 or 1, then the node kind's number, then the
        // entry's compact JSON.
        auto add = [&](const QModelIndex& index) {
            lines << QString::number(list.IsChecked(index)) + QString::number(int(list.NodeKind(index))) +
                         QJsonDocument(FileOptionToJson(list.Entry(index))).toJson(QJsonDocument::Compact);
        };
        // Two levels are walked: top rows and their direct children, which hold the cut segments
        // and group members.
        for (int row = 0; row < list.rowCount(); ++row) {
            const QModelIndex top = list.index(row, 0);
            add(top);
            for (int i = 0; i < list.rowCount(top); ++i) add(list.index(i, 0, top));
        }
        return lines;
    }
};

}  // namespace

TEST_F(SavedList, RoundTrip_BringsBackEntriesSettingsSegmentsAndGroups) {
    QStringList before;
    {
        TRun run(Settings.Path());
        const QModelIndex a = run.Add(Source("a b ä.avi"), 20);
        TFileOption& e = run.List.Entry(a);
        e.Brightness = 12;
        e.FlipHorizontal = true;
        e.CropEnabled = true;
        e.CropRect = {4, 6, 300, 200};
        e.WaterMarkKind = 2;
        e.WaterMark.Text = "Mine";
        e.WaterMark.Font = TWaterMarkFont{QFont("Sans", 17), Qt::red};
        e.Thumbnail.fill(Qt::green);
        e.CopyVideo = true;
        run.List.EntryChanged(a);
        // Cutting gives a's row two children, checked below with rowCount 2.
        run.Cut(a, 2);
        const QModelIndex b = run.Add(Source("b.mkv"), 10);
        run.List.SetChecked(b, false);
        run.Add(Source("c.mp4"), 5);
        run.List.ClearSelection();
        run.List.Select(run.Top(1));
        run.List.Select(run.Top(2));
        // Top(1) and Top(2) are b and c; the group becomes a fourth top row, whose kind is checked
        // below.
        ASSERT_TRUE(run.List.MakeMergeGroup("/out/").isValid());
        // Waiting for the delayed save rather than calling Flush covers the timer path.
        WaitForSave(run.Saved);
        before = Dump(run.List);
    }
    TRun next(Settings.Path());
    // An empty result means no source went missing.
    EXPECT_TRUE(next.Saved.Restore().isEmpty());
    EXPECT_EQ(Dump(next.List), before);
    ASSERT_EQ(next.List.rowCount(), 4);
    EXPECT_EQ(next.List.rowCount(next.Top(0)), 2);
    EXPECT_EQ(next.List.NodeKind(next.Top(3)), TFileListModel::TNodeKind::MergeGroup);
    // The thumbnail colour and the copy flags are checked one by one, besides the whole-entry
    // comparison.
    EXPECT_EQ(next.List.Entry(next.Top(0)).Thumbnail.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_TRUE(next.List.Entry(next.Top(0)).CopyVideo);
    EXPECT_FALSE(next.List.Entry(next.Top(0)).CopyAudio);
}

// Thumbnails made for an ordinary and for a dense screen come back at their density; a picture
// of another size is not one of ours and the entry keeps a black one.
TEST_F(SavedList, Thumbnails_ComeBackAtTheirDensity) {
    // 60x50 at ratio 1 and 120x100 at ratio 2 are the same 60x50 logical size and come back
    // unchanged; 64x64 is neither, so it comes back as a black 60x50 picture at ratio 1.
    const struct {
        QSize size;
        qreal ratio;
        QSize restored;
        qreal restoredRatio;
        QColor colour;
    } cases[] = {{{60, 50}, 1, {60, 50}, 1, Qt::green},
                 {{120, 100}, 2, {120, 100}, 2, Qt::green},
                 {{64, 64}, 1, {60, 50}, 1, Qt::black}};
    {
        TRun run(Settings.Path());
        for (const auto& c : cases) {
            // Files are named by width (60.mp4, 120.mp4, 64.mp4) and come back in the order added,
            // so row matches case index.
            const QModelIndex entry = run.Add(Source(QString("%1.mp4").arg(c.size.width())));
            QImage picture(c.size, QImage::Format_RGB32);
            picture.fill(Qt::green);
            picture.setDevicePixelRatio(c.ratio);
            run.List.Entry(entry).Thumbnail = picture;
            run.List.EntryChanged(entry);
        }
        run.Saved.Flush();
    }
    TRun next(Settings.Path());
    EXPECT_TRUE(next.Saved.Restore().isEmpty());
    ASSERT_EQ(next.List.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const QImage& picture = next.List.Entry(next.Top(row)).Thumbnail;
        EXPECT_EQ(picture.size(), cases[row].restored) << row;
        EXPECT_EQ(picture.devicePixelRatio(), cases[row].restoredRatio) << row;
        EXPECT_EQ(picture.pixelColor(5, 5), cases[row].colour) << row;
    }
}

// Only the bare file name is reported; the third run, with nothing reported and one row, shows the
// list saved by the second run no longer names the vanished file.
TEST_F(SavedList, VanishedFile_IsNamedAndNotRestoredAgain) {
    const QString gone = Source("gone.mp4");
    {
        TRun run(Settings.Path());
        run.Add(Source("stays.mp4"));
        run.Add(gone);
        run.Saved.Flush();
    }
    ASSERT_TRUE(QFile::remove(gone));
    {
        TRun next(Settings.Path());
        EXPECT_EQ(next.Saved.Restore(), QStringList{"gone.mp4"});
        ASSERT_EQ(next.List.rowCount(), 1);
        EXPECT_EQ(next.List.Entry(next.Top(0)).FileName, Media.File("stays.mp4"));
    }
    TRun third(Settings.Path());
    EXPECT_TRUE(third.Saved.Restore().isEmpty());
    EXPECT_EQ(third.List.rowCount(), 1);
}

// Each case overwrites the save file before a new run; removing ".bad" first lets the existence
// check see only this case's copy.
TEST_F(SavedList, DamagedSave_StartsEmptyAndKeepsTheDamagedFileAside) {
    const QString path = Settings.File(TSavedFileList::FileName);
    const QString valid =
        QString(R"({"Version":1,"Entries":[{"Kind":"file","Checked":true,"Option":{"FileName":"%1"}}]})")
            .arg(Source("ok.mp4"));
    const struct {
        const char* what;
        QByteArray content;
        int rows;
    } cases[] = {
        {"cut in the middle", valid.left(valid.size() / 2).toUtf8(), 0},
        {"not JSON", "\x01\x02garbage{", 0},
        {"empty", "", 0},
        {"wrong types", R"({"Entries":[5,{"Option":3},{"Kind":7,"Option":{"FileName":12,"Duration":[1]}}]})",
         0},
        {"whole", valid.toUtf8(), 1},
    };
    for (const auto& c : cases) {
        QFile::remove(path + ".bad");
        WriteText(path, c.content);
        TRun run(Settings.Path());
        EXPECT_TRUE(run.Saved.Restore().isEmpty()) << c.what;
        EXPECT_EQ(run.List.rowCount(), c.rows) << c.what;
        // The "wrong types" content parses as JSON and starts with {"Entries", so it is not
        // checked for a set-aside copy; it loads no rows because no entry has the required types.
        if (c.rows == 0 && !c.content.startsWith("{\"Entries\"")) {
            EXPECT_TRUE(QFile::exists(path + ".bad")) << c.what;
        }
    }
}

// Fifty adds within SaveDelayMs give one saved signal; waiting a further SaveDelayMs plus 100 ms
// proves no second save follows.
TEST_F(SavedList, ChangesCloseTogether_ShareOneSave) {
    TRun run(Settings.Path());
    QSignalSpy spy(&run.Saved, &TSavedFileList::saved);
    for (int i = 0; i < 50; ++i) run.Add(Source(QString("f%1.mp4").arg(i)));
    ASSERT_TRUE(spy.wait(5000));
    QTest::qWait(TSavedFileList::SaveDelayMs + 100);
    EXPECT_EQ(spy.count(), 1);
    // The file is whole after the save: a new run reads every entry.
    TRun next(Settings.Path());
    next.Saved.Restore();
    EXPECT_EQ(next.List.rowCount(), 50);
}

// The list keeps what the user chose for a watermark, never the images one run rendered from it;
// lists of earlier versions (output-pixel rectangle, image paths) still load.
TEST_F(SavedList, WaterMark_ChoicesAreSavedImagesAreNotAndOldListsLoad) {
    testsupport::TempDir work;
    const QString kept = work.File("text.png");
    WriteText(kept, "png");
    const QString gone = work.File("gone/picture/wm.png");
    const QString path = Settings.File(TSavedFileList::FileName);
    const QString picture = Media.File("logo.png");
    const QString source = Source("film.mkv");
    const struct {
        const char* What;
        QString Saved;  // empty: saved by this version from the entry below
        TRect Rect;
        QString PictureImage, TextImage;
    } cases[] = {
        {"this version", {}, {40, 30, 160, 90}, {}, {}},
        {"earlier version, output pixels of 320x240 and a vanished work folder",
         QString(R"({"Version":1,"Entries":[{"Kind":"file","Checked":true,"Option":{"FileName":"%1",)"
                 R"("SourceResolution":"640x480","Resolution":"320x240","WaterMarkKind":1,"WaterMark":{)"
                 R"("Kind":1,"PictureFile":"%2","Text":"Hi","PictureImage":"%3","TextImage":"%4",)"
                 R"("Rect":[20,15,80,45],"PictureTransparency":30}}}]})")
             .arg(source, picture, gone, kept),
         {40, 30, 160, 90},
         {},
         kept},
    };
    for (const auto& c : cases) {
        if (c.Saved.isEmpty()) {
            TRun run(Settings.Path());
            const QModelIndex a = run.Add(source);
            TFileOption& e = run.List.Entry(a);
            e.SourceResolution = "640x480";
            e.Resolution = "320x240";
            e.WaterMarkKind = 1;
            e.WaterMark.Kind = 1;
            e.WaterMark.PictureFile = picture;
            e.WaterMark.Text = "Hi";
            e.WaterMark.PictureImage = kept;
            e.WaterMark.TextImage = kept;
            e.WaterMark.PictureTransparency = 30;
            e.WaterMark.Rect = c.Rect;
            run.List.EntryChanged(a);
            run.Saved.Flush();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            // Neither "Image" keys nor the work folder's path may appear in what this version
            // writes.
            EXPECT_FALSE(text.contains("Image")) << c.What << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(work.Path().toUtf8())) << c.What;
        } else {
            WriteText(path, c.Saved.toUtf8());
        }
        TRun next(Settings.Path());
        EXPECT_TRUE(next.Saved.Restore().isEmpty()) << c.What;
        ASSERT_EQ(next.List.rowCount(), 1) << c.What;
        const TFileOption& e = next.List.Entry(next.Top(0));
        EXPECT_EQ(e.WaterMarkKind, 1) << c.What;
        EXPECT_EQ(e.WaterMark.PictureFile, picture) << c.What;
        EXPECT_EQ(e.WaterMark.Text, "Hi") << c.What;
        EXPECT_EQ(e.WaterMark.PictureTransparency, 30) << c.What;
        // Both cases must give the rectangle in source pixels.
        EXPECT_EQ(e.WaterMark.Rect, c.Rect) << c.What << ": source pixels";
        EXPECT_EQ(e.WaterMark.PictureImage, c.PictureImage) << c.What;
        EXPECT_EQ(e.WaterMark.TextImage, c.TextImage) << c.What;
    }
}

// Three runs each meet a different damaged file; each copy goes aside under the next free name
// (.bad, .bad2, .bad3) without overwriting the earlier one, and Damaged() names the new copy.
TEST_F(SavedList, DamagedSavesAgain_EarlierCopiesAreKeptNumberedAndTheUserIsTold) {
    const QString path = Settings.File(TSavedFileList::FileName);
    const QByteArray damaged[] = {"first damage {", "second damage [", "third damage \x01"};
    const QString asides[] = {path + ".bad", path + ".bad2", path + ".bad3"};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        WriteText(path, damaged[run]);
        TRun next(Settings.Path());
        EXPECT_TRUE(next.Saved.Restore().isEmpty());
        EXPECT_TRUE(next.Saved.Damaged().contains(asides[run])) << next.Saved.Damaged().toStdString();
    }
    for (int run = 0; run < 3; ++run) {
        QFile aside(asides[run]);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << asides[run].toStdString();
        // Each aside copy must hold exactly that run's damaged bytes.
        EXPECT_EQ(aside.readAll(), damaged[run]);
    }
    TRun whole(Settings.Path());
    whole.Saved.Restore();
    EXPECT_TRUE(whole.Saved.Damaged().isEmpty()) << "nothing to tell when the list was whole or missing";
}
