// Adding files and folders through "Loading Progress" and the rejected-files report, with the
// real windows offscreen.
#include "intake/AddPaths.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "IntakeTesting.h"
#include "dialogs/MessageBoxFrm.h"
#include "intake/AddFileFrm.h"
#include "intake/ErrorFileFrm.h"
#include "jobs/filelist/EntryProbe.h"
#include "support/StalledServer.h"

using namespace intaketest;

namespace {

// Shown is set once the report window opens; Summary is its label text and Names the refused names
// as listed in the window.
struct TReport {
    bool Shown = false;
    QString Summary;
    QString Names;
};

// Reads and closes the next rejected-files report.
[[nodiscard]] std::unique_ptr<QTimer> ReadNextReport(TReport& report) {
    // The returned timer must be kept alive by the caller, as each test does in its "answer"
    // variable, for as long as the report may still open.
    return OnNextModal<TErrorFileFrm>([&report](TErrorFileFrm* frm) {
        report.Shown = true;
        report.Summary = frm->lblSummary->text();
        report.Names = frm->memFiles->toPlainText();
        // Clicking OK closes the modal report so the blocked call that showed it can return.
        QTest::mouseClick(frm->btnok, Qt::LeftButton);
    });
}

// Counts the pixels that are not pure black, so a thumbnail taken from real video can be told
// apart from an empty black image.
int NonBlackPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) != QColor(Qt::black);
    return count;
}

class AddPaths : public IntakeFixture {
protected:
    // Each test gets its own temporary directory, removed with the fixture.
    testsupport::TempDir Dir{true};
};

}  // namespace

TEST_F(AddPaths, ThreeFiles_AddsTwoRowsAndReportsTheTextFile) {
    const QString text = Dir.File("notes.txt");
    WriteText(text, "just some words\nand more words\n");
    TReport report;
    const auto answer = ReadNextReport(report);
    // The report handler is armed before AddPaths, because AddPaths blocks while the report is
    // open.
    const TAddResult result = ::AddPaths(nullptr, List, {Clip(5), Tone(3), text}, false);

    EXPECT_EQ(result.Added, 2);
    EXPECT_EQ(result.Failed, 1);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_EQ(result.Rejected, QStringList{"notes.txt"});
    EXPECT_TRUE(report.Shown);
    EXPECT_EQ(report.Summary, "2 files have been loaded successfully, 1 file failed.");
    EXPECT_EQ(report.Names, "notes.txt");

    ASSERT_EQ(List.rowCount(), 2);
    const struct {
        int row;
        QString duration;
        QString output;
        bool audioOnly;
    } rows[] = {{0, "00:00:05", "/out/intake_clip_5s.mp4", false},
                {1, "00:00:03", "/out/intake_tone_3s_1ch.mp4", true}};
    for (const auto& r : rows) {
        const TFileOption& e = List.Entry(Top(r.row));
        EXPECT_EQ(List.data(List.index(r.row, TFileListModel::ColDuration)).toString(), r.duration);
        EXPECT_EQ(List.data(List.index(r.row, TFileListModel::ColFormat)).toString(), "MP4 H.264");
        EXPECT_FALSE(List.data(List.index(r.row, TFileListModel::ColOutputSize)).toString().isEmpty());
        EXPECT_EQ(e.OutputFileName, r.output);
        EXPECT_EQ(e.IsAudioOnly, r.audioOnly);
        EXPECT_TRUE(List.IsChecked(Top(r.row)));
    }
    // 60 * 40 = 2400 of the thumbnail's pixels must be coloured; at scale 2 the picture has four
    // times the pixels, so the bound still holds.
    EXPECT_GT(NonBlackPixels(List.Entry(Top(0)).Thumbnail), 60 * 40);
    // An audio-only entry gets the default music picture rather than a frame.
    EXPECT_EQ(List.Entry(Top(1)).Thumbnail, DefaultMusicPicture());
    // The last one added is selected alone and focused.
    EXPECT_EQ(List.SelectedCount(), 1);
    EXPECT_TRUE(List.IsSelected(Top(1)));
    EXPECT_EQ(List.Focused(), Top(1));
}

TEST_F(AddPaths, AllAccepted_ShowsNoReport) {
    TReport report;
    const auto answer = ReadNextReport(report);
    const TAddResult result = ::AddPaths(nullptr, List, {Clip(5), Clip(5)}, false);
    EXPECT_EQ(result.Added, 2);
    EXPECT_EQ(result.Failed, 0);
    // The short wait gives the report handler a chance to fire, had a report been shown.
    QTest::qWait(50);
    EXPECT_FALSE(report.Shown);
    // The same file twice gets a second name.
    EXPECT_EQ(Out(Top(1)), "/out/intake_clip_5s(1).mp4");
}

// The tree holds a video with an upper-case extension in a subfolder, a hidden video, a sound file
// and a link from the subfolder back to the root; the walk must end despite the link and keep only
// the first video.
TEST_F(AddPaths, FolderTree_AddsOnlyTheVideoAndIgnoresHiddenFilesAudioAndLinkLoops) {
    const QString root = Dir.File("drop");
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    ASSERT_TRUE(CopyTo(Clip(5), root + "/sub/movie.MKV"));
    ASSERT_TRUE(CopyTo(Clip(5), root + "/.hidden.mp4"));
    ASSERT_TRUE(CopyTo(Mp3(2), root + "/song.mp3"));
    ASSERT_TRUE(QFile::link(root, root + "/sub/loop"));

    TReport report;
    const auto answer = ReadNextReport(report);
    const TAddResult result = ::AddPaths(nullptr, List, {root}, true);
    EXPECT_EQ(result.Added, 1);
    EXPECT_EQ(result.Failed, 0);
    ASSERT_EQ(List.rowCount(), 1);
    EXPECT_EQ(List.Entry(Top(0)).FileName, root + "/sub/movie.MKV");
    // The sound file left out is named by its count; nothing failed, so there is no list.
    EXPECT_TRUE(report.Shown);
    // The left-out audio count is written even though nothing failed, and the names list stays
    // empty.
    EXPECT_EQ(report.Summary,
              "1 file has been loaded successfully, 0 files failed.\n1 audio file was left out: "
              "tick \"Include audio files\" in the Add Folder dialog to add them.");
    EXPECT_TRUE(report.Names.isEmpty());
}

// With only sound files found, a message box replaces the report; its line breaks are removed
// before the text is compared.
TEST_F(AddPaths, FolderOfAudioOnly_SaysItIsNoValidVideoFolder) {
    const QString root = Dir.File("music");
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(CopyTo(Mp3(2), root + "/one.mp3"));
    ASSERT_TRUE(CopyTo(Mp3(2), root + "/two.mp3"));
    QString message;
    const auto answer = OnNextModal<Tmessageboxfrm>([&message](Tmessageboxfrm* box) {
        message = box->lblMessage->text().remove('\n');
        QTest::mouseClick(box->btnok, Qt::LeftButton);
    });
    const TAddResult result = ::AddPaths(nullptr, List, {root}, true);
    EXPECT_TRUE(message.startsWith("Please make sure you have selected a valid video folder."));
    EXPECT_TRUE(message.contains("2 audio files were left out")) << message.toStdString();
    EXPECT_EQ(result.Added, 0);
    EXPECT_EQ(List.rowCount(), 0);
}

// The window is built directly so the test can hook its signals and cancel in the middle of the
// folder search.
TEST_F(AddPaths, CancelDuringTheSearch_AddsNothingAndSaysNothing) {
    const QString root = Dir.File("tree");
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(CopyTo(Clip(5), root + "/a.mp4"));
    TAddFileFrm frm(List, {root}, true);
    bool openAfterClose = false;
    QObject::connect(&frm, &TAddFileFrm::searchStarted, &frm, [&] {
        // The title bar's close cancels; the window stays until the search has ended.
        QTest::mouseClick(frm.btnclose, Qt::LeftButton);
        // Read right after the click: the window must still be visible while the search winds
        // down.
        openAfterClose = frm.isVisible();
    });
    bool messageShown = false;
    // The handler only records that a message box appeared and rejects it; none is expected after
    // a cancel.
    const auto answer = OnNextModal<Tmessageboxfrm>([&messageShown](Tmessageboxfrm* box) {
        messageShown = true;
        box->reject();
    });
    frm.exec();
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(frm.Cancelled());
    EXPECT_EQ(frm.AddCount(), 0);
    EXPECT_EQ(List.rowCount(), 0);
    QTest::qWait(50);
    // The short wait gives the message box handler a chance to fire if a box were still to open.
    EXPECT_FALSE(messageShown);
}

TEST_F(AddPaths, CancelledAfterTwoFilesWithOneFailure_ReportsOneAndOne) {
    const QString text = Dir.File("bad.txt");
    WriteText(text, "not a film\n");
    TAddFileFrm frm(List, {Clip(5), text, Clip(5), Tone(3)}, false);
    // Cancel is clicked once entry 1, the text file, is handled, so the second clip and the tone
    // are never reached.
    QObject::connect(&frm, &TAddFileFrm::entryHandled, &frm, [&frm](int index, bool) {
        if (index == 1) QTest::mouseClick(frm.btncancel, Qt::LeftButton);
    });
    frm.exec();
    EXPECT_TRUE(frm.Cancelled());
    // AddCount is still the 4 paths handed in; AddedCount counts only the first clip.
    EXPECT_EQ(frm.AddCount(), 4);
    EXPECT_EQ(frm.AddedCount(), 1);
    EXPECT_EQ(frm.RejectedNames(), QStringList{"bad.txt"});
    EXPECT_EQ(List.rowCount(), 1);

    TReport report;
    const auto answer = ReadNextReport(report);
    // The report is made separately from the window's own figures: 1 added, 1 refused.
    ReportRejected(nullptr, frm.RejectedNames(), frm.AddedCount());
    EXPECT_EQ(report.Summary, "1 file has been loaded successfully, 1 file failed.");
}

TEST_F(AddPaths, FileStillBeingRead_IsNamedAndCancelGivesItUp) {
    TStalledServer server;
    ASSERT_TRUE(server.Listening());
    // The middle path is a URL served by a server that stalls, so reading that file does not
    // finish on its own.
    TAddFileFrm frm(List, {Clip(5), server.Url("stalled clip.mp4"), Tone(3)}, false);
    QStringList namedAfter;
    QObject::connect(&frm, &TAddFileFrm::entryHandled, &frm, [&](int index, bool) {
        // The file name label is recorded at each handled entry; after entry 0 it must already
        // show the stalled file.
        namedAfter << frm.lblFileName->text();
        if (index != 0) return;
        // The first file is in; the second is still being read and holds up the rest.
        QTimer::singleShot(0, &frm, [&frm] { QTest::mouseClick(frm.btncancel, Qt::LeftButton); });
    });
    frm.exec();  // a probe that did not give up would keep the window open for ever
    EXPECT_EQ(namedAfter, QStringList{"stalled clip.mp4"}) << "the file being read, not the one done";
    EXPECT_TRUE(frm.Cancelled());
    EXPECT_EQ(frm.AddedCount(), 1);
    // The stalled file, given up on, is not among the refused names, and the tone after it is
    // never added.
    EXPECT_TRUE(frm.RejectedNames().isEmpty()) << "a file given up on is not reported as refused";
    EXPECT_EQ(List.rowCount(), 1);
}

TEST_F(AddPaths, ManyFiles_KeepTheirOrderAndShowProgress) {
    QStringList paths;
    // Every third path, at i = 2, 5, 8 and 11, is the tone; the rest are clips.
    for (int i = 0; i < 12; ++i) paths << (i % 3 == 2 ? Tone(3) : Clip(5));
    // Inserting the missing file at 5 makes 13 paths; the tone at i = 5 moves to index 6.
    paths.insert(5, Dir.File("missing.mp4"));
    TAddFileFrm frm(List, paths, false);
    std::vector<int> handled;
    QObject::connect(&frm, &TAddFileFrm::entryHandled, &frm,
                     [&](int index, bool) { handled.push_back(index); });
    frm.exec();
    std::vector<int> expected(paths.size());
    for (int i = 0; i < paths.size(); ++i) expected[i] = i;
    // Entries must be handled strictly in the order given, index 0 through 12.
    EXPECT_EQ(handled, expected);
    EXPECT_EQ(frm.pbProgress->value(), 100);
    EXPECT_EQ(frm.RejectedNames(), QStringList{"missing.mp4"});
    ASSERT_EQ(List.rowCount(), 12);
    // Once the missing file is refused the 12 rows line up with the original i again, so row 5 is
    // the tone and the audio rows are those with row % 3 == 2.
    for (int row = 0; row < 12; ++row) EXPECT_EQ(List.Entry(Top(row)).IsAudioOnly, row % 3 == 2) << row;
}

TEST(AddFileFrmText, SearchLabelGrowsToThreeDotsThenStartsAgain) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"Importing files, please wait.", "Importing files, please wait.."},
                 {"Importing files, please wait..", "Importing files, please wait..."},
                 {"Importing files, please wait...", "Importing files, please wait.."}};
    // One or two dots gain a dot; three dots go back to two, not to one.
    for (const auto& c : cases) EXPECT_EQ(TAddFileFrm::NextSearchText(c.before), c.after);
}

// Thumbnails are made at the screen's density: 60 x 50 in the layout, twice the pixels on a dense
// screen (the whole test runs once more with QT_SCALE_FACTOR=2).
TEST_F(AddPaths, Thumbnails_MadeAtTheScreensDensity) {
    TReport report;
    const auto answer = ReadNextReport(report);
    const TAddResult result = ::AddPaths(nullptr, List, {Clip(5), Tone(3)}, false);
    ASSERT_EQ(result.Added, 2);
    // The scale is the whole number ThumbnailScale gives for the screen's pixel ratio; at scale 2
    // each thumbnail is 120 x 100 pixels.
    const int scale = ThumbnailScale(qApp->devicePixelRatio());
    for (int row : {0, 1}) {
        const QImage& picture = List.Entry(Top(row)).Thumbnail;
        EXPECT_EQ(picture.size(), QSize(60, 50) * scale) << row;
        // The pixel ratio is set to the scale, so the thumbnail still lays out as 60 x 50.
        EXPECT_EQ(picture.devicePixelRatio(), scale) << row;
        EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(60, 50)) << row;
    }
    // The coloured pixel bound grows with the area: 2400 * scale * scale, which is 9600 at scale
    // 2.
    EXPECT_GT(NonBlackPixels(List.Entry(Top(0)).Thumbnail), 60 * 40 * scale * scale);
    // The music picture must be the one made for the same scale.
    EXPECT_EQ(List.Entry(Top(1)).Thumbnail, DefaultMusicPicture(scale));
}
