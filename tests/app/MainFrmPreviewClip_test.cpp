// "Preview 10 s" in the main window: ten seconds converted with the entry's settings, played in
// the preview, and gone once they are not shown.
#include <unistd.h>

#include <QToolButton>

#include "app/MainFrmTesting.h"
#include "app/filelist/FileListView.h"
#include "jobs/PartConversion.h"
#include "widgets/ZorbinTrackbar.h"

using namespace mainfrmtest;

namespace {

// 15 s of 320x240 MPEG-4 with sound: the preview's H.264 tells that it was encoded.
QString Clip15s() {
    // Testsupport::Fixture builds the file from ffmpeg-style arguments: a 320x240 test pattern at
    // 25 fps and a 440 Hz sine, each 15 s, in MPEG-4 with AAC. -shortest ends the file with the
    // shorter stream.
    return testsupport::Fixture("mainfrm_clip_15s.mkv",
                                {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=15", "-f",
                                 "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=15", "-c:v",
                                 "mpeg4", "-q:v", "5", "-c:a", "aac", "-shortest"});
}

// The work folders of this process's part conversions.
QStringList PartFolders() {
    // Matches temp entries named kFolderPrefix plus this process's id and a dash, so work folders
    // of other processes are not counted. Hidden is included so a dot-named folder is also found.
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("%1%2-*").arg(TPartConversion::kFolderPrefix).arg(::getpid())},
                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The container's duration in seconds; a value that does not parse gives 0.
double Seconds(const QString& file) { return testsupport::ProbeValue(file, "format=duration").toDouble(); }

// Every test starts with the 15 s clip in row 0, a 3 s sound in row 1, and row 0 selected.
class MainFrmPreviewClip : public MainFrmTest {
protected:
    void SetUp() override {
        MainFrmTest::SetUp();
        AddFiles({Clip15s(), Wav3s()});
        ASSERT_EQ(frm->List().rowCount(), 2);
        SelectRows({0});
    }
    // Waits up to 120 s for the state to leave Working, then requires Shown. A preview that ends
    // in None returns false without using up the wait.
    bool WaitShown() {
        return WaitFor([&] { return frm->ClipState() != TMainFrm::TClipState::Working; }, 120000) &&
               frm->ClipState() == TMainFrm::TClipState::Shown;
    }
    // A key pressed with the focus in the list, as a user would.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The window is activated first so that setFocus really makes the list the application's
        // focus widget, which receives the key.
        frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        frm->VSTFile->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frm.get(), key,
                        modifiers);
    }
    // Hidden files count too, so any trace the preview leaves in the output folder is caught.
    QStringList Outputs() const {
        return QDir(settings->OutputPath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Play, pause and move to 2 s, then start the clip. While it is Working the button offers Cancel.
// Once it is Shown, the clip is a 10 s H.264 file outside the output folder, and selecting the
// other row removes it and its work folder.
TEST_F(MainFrmPreviewClip, TenSecondsFromThePositionPlayEncodedAndGoWithTheSelection) {
    ASSERT_TRUE(frm->btnPreviewClip->isEnabled());
    EXPECT_EQ(frm->btnPreviewClip->accessibleName(), "Preview 10 s");
    // Playing, paused, moved to 2 s.
    frm->Play();
    TPlayerFrm& base = frm->PlayerBase();
    // Pausing and moving need a known timeline length and an enabled bar.
    ASSERT_TRUE(WaitFor([&] { return base.TimelineLength > 0 && base.TrckVideo->isEnabled(); }));
    QTest::mouseClick(base.btnPause, Qt::LeftButton);
    // 2'000'000 µs is 2 s, the start the log must report as "from 2.00 s".
    base.TrckVideo->MoveByUser(base.TimeToPosition(2'000'000));

    QTest::mouseClick(frm->btnPreviewClip, Qt::LeftButton);
    // The state is Working straight after the click, without any wait.
    EXPECT_EQ(frm->ClipState(), TMainFrm::TClipState::Working);
    EXPECT_TRUE(frm->btnPreviewClip->text().startsWith("Cancel"))
        << frm->btnPreviewClip->text().toStdString();
    ASSERT_TRUE(WaitShown()) << Log();
    const QString clip = frm->ClipFile();
    ASSERT_TRUE(QFileInfo::exists(clip));
    EXPECT_EQ(frm->btnPreviewClip->text(), "Back to source");
    EXPECT_EQ(testsupport::ProbeValue(clip, "stream=codec_name", "v:0"), "h264") << "the entry's format";
    // Ten seconds from 2 s fit inside the 15 s source (2 + 10 ≤ 15), so the whole 10 s is
    // expected, within 0.3 s.
    EXPECT_NEAR(Seconds(clip), 10.0, 0.3);
    EXPECT_NE(Log().find("from 2.00 s"), std::string::npos) << "from the position shown";
    EXPECT_TRUE(frm->PreviewLoaded());
    EXPECT_TRUE(WaitFor([&] { return base.lblAll->text() == "/00:00:10"; }));
    // Comparing strings works because the "00:00:SS" text has a fixed width.
    EXPECT_TRUE(WaitFor([&] { return base.lblPos->text() >= "00:00:01"; })) << "the clip plays";
    EXPECT_TRUE(Outputs().isEmpty()) << "nothing next to the outputs";
    EXPECT_FALSE(clip.startsWith(settings->OutputPath()));

    // A new selection drops the clip at once, so the state, the file and the work folders are
    // checked without waiting.
    SelectRows({1});
    EXPECT_EQ(frm->ClipState(), TMainFrm::TClipState::None);
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_TRUE(PartFolders().isEmpty());
    EXPECT_FALSE(frm->PreviewLoaded());
    EXPECT_TRUE(messages.Messages.isEmpty()) << messages.Messages.join('|').toStdString();
}

// Without playback the clip starts at the entry's ClipStart of 11 s. The entry's 4 s Duration caps
// the clip at 4 s instead of 10.
TEST_F(MainFrmPreviewClip, NearTheEndTheLastTenSecondsAndClosingRemovesTheClip) {
    // Not playing: from the entry's start, a segment of 4 s gives its 4 s.
    TFileOption& entry = frm->List().Entry(Row(0));
    entry.ClipStart = 11'000'000;
    entry.Duration = 4'000'000;
    // Ctrl+P pressed in the list starts the same preview clip as the button.
    Press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown()) << Log();
    const QString clip = frm->ClipFile();
    EXPECT_NEAR(Seconds(clip), 4.0, 0.3);
    // Closing the window removes the clip file and its work folders before close returns.
    frm->close();
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_TRUE(PartFolders().isEmpty());
}

// Escape cancels a clip that is being made. A second start, with the source playing meanwhile,
// swaps in the clip, and clicking the button once more returns to the source and deletes the clip.
TEST_F(MainFrmPreviewClip, EscapeCancelsAndBackToSourceEndsTheClip) {
    QTest::mouseClick(frm->btnPreviewClip, Qt::LeftButton);
    ASSERT_EQ(frm->ClipState(), TMainFrm::TClipState::Working);
    // Escape is pressed in the list, not on the button, and still cancels.
    Press(Qt::Key_Escape);
    EXPECT_EQ(frm->ClipState(), TMainFrm::TClipState::None);
    EXPECT_EQ(frm->btnPreviewClip->text(), "Preview 10 s");
    EXPECT_TRUE(PartFolders().isEmpty());

    // The source played meanwhile gives way to the clip once it is made.
    QTest::mouseClick(frm->btnPreviewClip, Qt::LeftButton);
    frm->Play();
    EXPECT_TRUE(frm->PreviewLoaded());
    ASSERT_TRUE(WaitShown()) << Log();
    const QString clip = frm->ClipFile();
    EXPECT_TRUE(WaitFor([&] { return frm->PlayerBase().lblAll->text() == "/00:00:10"; }));
    // The button now reads "Back to source"; clicking it ends the clip and unloads the preview.
    QTest::mouseClick(frm->btnPreviewClip, Qt::LeftButton);
    EXPECT_EQ(frm->ClipState(), TMainFrm::TClipState::None);
    EXPECT_FALSE(frm->PreviewLoaded());
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_TRUE(PartFolders().isEmpty());
    EXPECT_TRUE(messages.Messages.isEmpty()) << messages.Messages.join('|').toStdString();
}

TEST_F(MainFrmPreviewClip, APreviewThatCannotBeMadeIsToldAndLeavesNothing) {
    // PCM cannot be copied into MP4.
    SelectRows({1});
    // CopyAudio on the WAV row makes the preview's conversion fail.
    frm->List().Entry(Row(1)).CopyAudio = true;
    QTest::mouseClick(frm->btnPreviewClip, Qt::LeftButton);
    // Up to 60 s for the failure to bring the state back to None.
    ASSERT_TRUE(WaitFor([&] { return frm->ClipState() == TMainFrm::TClipState::None; }, 60000));
    // The message can arrive after the state change, so it is waited for separately.
    ASSERT_TRUE(WaitFor([&] { return !messages.Messages.isEmpty(); }));
    EXPECT_TRUE(messages.Messages[0].startsWith("The preview could not be made"))
        << messages.Messages[0].toStdString();
    EXPECT_TRUE(messages.Messages[0].contains("MP4")) << messages.Messages[0].toStdString();
    EXPECT_TRUE(PartFolders().isEmpty());
    // A failed preview leaves neither a partial file among the outputs nor a work folder.
    EXPECT_TRUE(Outputs().isEmpty());
    EXPECT_FALSE(frm->PreviewLoaded());
}

}  // namespace
