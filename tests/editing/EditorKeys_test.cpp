// The clip and edit windows without the mouse: Space and the arrows on the player, I and O for the
// markers, the segment list's keys, the timeline and volume bars as keyboard and screen-reader
// controls, and Enter in the edit window's fields.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include "ClipTesting.h"
#include "editing/edit/EditFrm.h"
#include "editing/edit/WaterMarkFiles.h"
#include "support/ScriptedDesktop.h"
#include "widgets/TimelineTesting.h"

using namespace cliptest;

namespace {

using Col = TClipRows::TColumn;

// Sends the key to whichever widget has the focus and then processes events, so the slots the key
// triggers have run before the caller checks anything; with no focused widget the assert fails the
// test and returns from this helper only.
void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

// Space on Play starts and leaves the focus on Pause; Space there pauses and gives it back.
void SpaceOnPlayThenPause(TPlayerFrm& base) {
    // The player must start paused, or the first Space would pause instead of start.
    ASSERT_FALSE(base.IsPlaying());
    base.btnPlay->setFocus();
    Key(Qt::Key_Space);
    EXPECT_TRUE(base.IsPlaying());
    EXPECT_TRUE(base.btnPause->hasFocus()) << "not on Stop, which would rewind at the next Space";
    Key(Qt::Key_Space);
    EXPECT_FALSE(base.IsPlaying());
    EXPECT_TRUE(base.btnPlay->hasFocus());
}

// Clip window fixture with a Pause step used after anything that may have left the video running.
class ClipKeys : public ClipWindowTest {
protected:
    // Clicks Pause only while playing, then polls for up to 3000 ms until the player itself
    // reports paused, not just the window.
    void Pause() {
        if (frm->Base->IsPlaying()) Click(frm->Base->btnPause);
        ASSERT_TRUE(WaitFor([this] { return player.Paused(); }, 3000));
    }
};

TEST_F(ClipKeys, SpaceArrowsMarksAndTheSegmentList) {
    // A 30 s file cut into two segments given as start and length: 2 to 5 s and 8 to 12 s.
    const QModelIndex entry = AddFile(timelinetest::SparseKeyFrames(), 30 * S);
    Cut(entry, {{2 * S, 3 * S}, {8 * S, 4 * S}});
    ASSERT_TRUE(OpenWindow(entry));
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    Pause();
    TZorbinTrackbar* bar = frm->Trackbar();
    SpaceOnPlayThenPause(*frm->Base);
    // SpaceOnPlayThenPause ends paused in the window; this waits for the player to agree before
    // the list's keys are tried.
    Pause();

    // The list: Space plays and pauses; a row chosen with the arrows brings its markers.
    TClipListView* list = frm->lvCutVideo;
    list->setFocus();
    // Row 0 is made current first so that Down lands on row 1, whose 8 to 12 s span the bar's
    // markers must then show.
    list->setCurrentIndex(frm->Rows().index(0, 0));
    Key(Qt::Key_Space);
    EXPECT_TRUE(frm->Base->IsPlaying());
    Key(Qt::Key_Space);
    EXPECT_FALSE(frm->Base->IsPlaying());
    Pause();
    Key(Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(bar->StartPos(), Units(8 * S));
    EXPECT_EQ(bar->EndPos(), Units(12 * S));

    // I and O mark the selected row at the tick, from the list too.
    const struct {
        int Key;
        int64_t At;
        TSegmentTimes Expected;
    } marks[] = {{Qt::Key_O, 10 * S, {8 * S, 2 * S}}, {Qt::Key_I, 7 * S, {7 * S, 3 * S}}};
    for (const auto& m : marks) {
        bar->SetPosition(Units(m.At));
        Key(m.Key);
        EXPECT_EQ(Segment(1).ClipStart, m.Expected.ClipStart) << m.At;
        EXPECT_EQ(Segment(1).End(), m.Expected.End()) << m.At;
    }

    // The player's keys, with the focus on the picture (the buttons keep the arrows to move between
    // them, as everywhere).
    frm->Base->Perview->setFocus();
    // Position 4 s is set on the bar and SeekByKey makes the player follow, so each arrow starts
    // from a picture the player really shows.
    bar->SetPosition(Units(4 * S));
    frm->Base->SeekByKey();
    ASSERT_TRUE(timelinetest::OnTheShownPosition(*frm->Base, player));
    const struct {
        int Key;
        int64_t Expected;
    } moves[] = {{Qt::Key_Right, Units(4 * S) + 1},
                 {Qt::Key_Left, Units(4 * S)},
                 {Qt::Key_End, bar->Max() - 1},
                 {Qt::Key_Home, 0}};  // End: the last picture
    for (const auto& m : moves) {
        Key(m.Key);
        // Polls for up to 3000 ms for the bar to reach the expected unit; Right and Left step one
        // unit, End stops at Max() - 1.
        EXPECT_TRUE(WaitFor([&] { return bar->Position() == m.Expected; }, 3000))
            << QKeySequence(m.Key).toString().toStdString() << ": " << bar->Position();
        EXPECT_TRUE(timelinetest::OnTheShownPosition(*frm->Base, player)) << m.Key;
    }

    // Enter and F2 open the selected row's start for typing; Escape closes it; Delete removes the row.
    for (int key : {Qt::Key_Return, Qt::Key_F2}) {
        list->setFocus();
        Key(key);
        EXPECT_TRUE(frm->pnlEdit->isVisible());
        EXPECT_TRUE(frm->ItemEdit->hasFocus());
        // EditingEnd false means the field opened for typing is the row's start, not its end.
        EXPECT_FALSE(frm->EditingEnd());
        Key(Qt::Key_Escape);
        EXPECT_FALSE(frm->pnlEdit->isVisible());
        // Escape hides only the edit panel; the clip window itself stays open.
        EXPECT_TRUE(frm->isVisible());
    }
    list->setFocus();
    Key(Qt::Key_Delete);
    // Delete removed the current row, row 1 (now 7 to 10 s), so only the 2 s row is left.
    ASSERT_EQ(frm->Rows().Count(), 1);
    EXPECT_EQ(Segment(0).ClipStart, 2 * S) << "the other row was removed";
    EXPECT_TRUE(frm->Modified());
}

TEST_F(ClipKeys, TheTimelineTakesKeysAndReadsAsASliderWithItsTime) {
    ASSERT_TRUE(OpenWindow(AddFile(timelinetest::SparseKeyFrames(), 30 * S)));
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    Pause();
    TZorbinTrackbar* bar = frm->Trackbar();
    // Tab reaches the bar.
    frm->btnok->setFocus();
    // At most 30 Tabs, so a timeline left off the tab chain fails the assert instead of looping
    // for ever.
    for (int i = 0; i < 30 && !bar->hasFocus(); ++i) Key(Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus()) << "the timeline is on the tab chain";
    const struct {
        int Key;
        int64_t Expected;  // pictures of 25 a second
    } keys[] = {{Qt::Key_Home, 0},     {Qt::Key_Right, 1},  {Qt::Key_Up, 2},
                {Qt::Key_PageUp, 252}, {Qt::Key_Left, 251}, {Qt::Key_PageDown, 1},
                {Qt::Key_PageDown, 0}, {Qt::Key_End, 749}};  // the last picture, not the end
    // At 25 pictures a second, PageUp and PageDown move 250 pictures (10 s): 2 becomes 252, 251
    // becomes 1, and 1 stops at 0; End gives 749 of 750.
    for (const auto& k : keys) {
        Key(k.Key);
        EXPECT_EQ(bar->Position(), k.Expected) << QKeySequence(k.Key).toString().toStdString();
    }
    // Home then PageUp leaves the bar at 250, the value the screen-reader checks below read.
    Key(Qt::Key_Home);
    Key(Qt::Key_PageUp);
    EXPECT_TRUE(timelinetest::OnTheShownPosition(*frm->Base, player)) << "a key seeks exactly";

    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), "Timeline");
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_TRUE(value);
    // 250 pictures out of a maximum of 750, read aloud as 00:00:10.
    EXPECT_EQ(value->currentValue().toLongLong(), 250);
    EXPECT_EQ(value->maximumValue().toLongLong(), 750);
    EXPECT_EQ(slider->text(QAccessible::Value), "00:00:10");
    // Setting the value through the accessibility interface moves the bar to 13 s in units, and
    // the player must seek there too.
    value->setCurrentValue(QVariant::fromValue<qlonglong>(Units(13 * S)));
    EXPECT_EQ(bar->Position(), Units(13 * S));
    EXPECT_TRUE(timelinetest::OnTheShownPosition(*frm->Base, player)) << "a screen reader's value seeks";
}

// Edit window fixture; SetUp readies the shared player through a temporary player form that is
// used only for InitPlayer.
class EditKeys : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        TPlayerFrm loader;
        loader.SetPlayer(&player);
        ASSERT_TRUE(loader.InitPlayer());
    }
    // Output and source resolution are set to the same size; Open returns once the preview has a
    // first picture, paused if playback had started.
    void Open(const QString& file, const QString& size) {
        entry.Reset(false);
        entry.FileName = file;
        entry.SourceResolution = size;
        entry.Resolution = size;
        window = std::make_unique<TEditFrm>(entry, player, renderer, desktop, nullptr);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(WaitFor([this] { return window->Preview().HasPicture(); }));
        if (window->PlayerBase().IsPlaying()) Click(window->PlayerBase().btnPause);
    }
    // The window goes before the player is stopped, since the window holds a reference to the
    // player.
    void TearDown() override {
        window.reset();
        player.Stop(true);
    }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // Declaration order matters: work is built before renderer, which is given work's path.
    testsupport::TempDir work;
    TWaterMarkFiles renderer{work.Path()};
    TScriptedDesktop desktop;
    TFFPlayer player;
    TFileOption entry;
    std::unique_ptr<TEditFrm> window;
};

TEST_F(EditKeys, EnterInEachFieldAppliesItAndKeepsTheWindowOpen) {
    Open(TwentySeconds(), "160x120");
    window->pgcEdit->setCurrentIndex(1);
    // Text watermark mode is switched on so that the page 1 fields are enabled for the loop below.
    window->chkWaterMark->setChecked(true);
    window->rbText->setChecked(true);
    window->edtText->setText("Zorbin");
    const struct {
        const char* Name;
        int Page;
        QWidget* Field;
        QString Typed;
        std::function<bool()> Applied;
    } cases[] = {
        {"left", 0, window->edtLeft, "10", [&] { return window->CropRect().Left == 10; }},
        {"top", 0, window->edtTop, "20", [&] { return window->CropRect().Top == 20; }},
        {"width", 0, window->edtWidth, "100", [&] { return window->CropRect().Width() == 100; }},
        {"height", 0, window->edtHeight, "60", [&] { return window->CropRect().Height() == 60; }},
        {"text", 1, window->edtText, "Night", [&] { return window->edtText->text() == "Night"; }},
        {"transparency", 1, window->edtTransparency, "40",
         [&] { return window->trkTransparency->value() == 40; }},
        {"horizontal", 1, window->edtHorizontal, "12", [&] { return window->trkHorizontal->value() == 12; }},
        {"vertical", 1, window->edtVertical, "7", [&] { return window->trkVertical->value() == 7; }},
    };
    for (const auto& c : cases) {
        window->pgcEdit->setCurrentIndex(c.Page);
        ASSERT_TRUE(c.Field->isEnabled()) << c.Name;
        c.Field->setFocus();
        // Ctrl+A selects the field's current text so the typed value replaces it instead of being
        // appended.
        QTest::keyClick(c.Field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c.Field, c.Typed);
        QTest::keyClick(c.Field, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible()) << "Enter in " << c.Name << " closed the window";
        // A result of 0 means Enter neither accepted nor rejected the dialog.
        EXPECT_EQ(window->result(), 0) << c.Name;
        EXPECT_TRUE(c.Applied()) << c.Name;
    }
    // On OK itself Enter still presses it.
    window->btnOK->setFocus();
    QTest::keyClick(window->btnOK, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(EditKeys, SpaceOnPlay_VolumeAndTimelineKeys) {
    Open(timelinetest::SparseKeyFrames(), "160x32");
    TPlayerFrm& base = window->PlayerBase();
    ASSERT_TRUE(WaitFor([&] { return player.Paused(); }, 3000));
    SpaceOnPlayThenPause(base);
    ASSERT_TRUE(WaitFor([&] { return player.Paused(); }, 3000));

    TZorbinTrackbar* volume = window->trkVolume;
    volume->setFocus();
    // Whatever level the volume bar starts at is taken as the reference, so Left must bring it
    // lower.
    const int64_t full = volume->Position();
    Key(Qt::Key_Left);
    EXPECT_LT(volume->Position(), full);
    EXPECT_EQ(player.AudioVolume(), volume->Position()) << "the player follows the key";
    // Home takes the volume to 0, which the slider then reads as 0 %.
    Key(Qt::Key_Home);
    EXPECT_EQ(player.AudioVolume(), 0);
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(volume);
    ASSERT_TRUE(slider && slider->valueInterface());
    EXPECT_EQ(slider->text(QAccessible::Name), "Volume");
    EXPECT_EQ(slider->text(QAccessible::Value), "0 %");

    base.TrckVideo->setFocus();
    Key(Qt::Key_Home);
    Key(Qt::Key_PageUp);
    // Home then PageUp gives 250, the same ten-second step as the clip window's timeline.
    EXPECT_EQ(base.TrckVideo->Position(), 250);
    EXPECT_TRUE(timelinetest::OnTheShownPosition(base, player));
}

}  // namespace
