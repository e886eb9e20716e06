// The format chooser driven offscreen: hover, tiles, choosing and deleting through an owner.
#include <QScreen>
#include <QToolTip>

#include "FormatTesting.h"
#include "dialogs/formats/ChooserGeometry.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/formats/GroupListBox.h"

using namespace formattest;

namespace {

// Polls done every 10 ms through QTest::qWait, which keeps events flowing so hover timers can
// fire. It returns false once timeoutMs has passed without success, 3000 ms by default.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}

// The owner is moved and shown before the chooser is built, because the chooser places itself
// against the owner's field.
class Chooser : public ::testing::Test {
protected:
    void SetUp() override {
        state = copy.Load();
        owner.move(40, 40);
        owner.show();
        chooser = std::make_unique<TformatFrm>(*state, &owner);
    }

    // OpenChooser toggles, closing a chooser that is already open, so this helper must only be
    // called while the chooser is closed.
    void Open() {
        chooser->OpenChooser(owner);
        ASSERT_TRUE(chooser->IsOpen());
    }

    QStringList TileNames() const {
        QStringList names;
        for (int i = 0; i < chooser->lvFormat->TileCount(); ++i) names << chooser->lvFormat->Tile(i).Name;
        return names;
    }

    // Turns a group's order value into its row in the list and hovers the centre of that row; a
    // negative row means the group is not listed.
    void HoverGroup(TGroupListBox* list, int order) {
        const int row = list->RowOfOrder(order);
        ASSERT_GE(row, 0) << order;
        MoveMouse(list, list->RowRect(row).center());
    }

    // Tile events go to the view's viewport, so the icon square's centre is sent there in viewport
    // coordinates.
    void HoverTile(int row) {
        QWidget* viewport = chooser->lvFormat->viewport();
        MoveMouse(viewport, chooser->lvFormat->IconSquare(row).center());
    }

    void ClickTile(int row) {
        QWidget* viewport = chooser->lvFormat->viewport();
        Click(viewport, chooser->lvFormat->IconSquare(row).center());
    }

    // Members are destroyed in reverse order, so chooser goes first while state, owner and copy it
    // refers to still exist.
    TCatalogueCopy copy;
    std::unique_ptr<TProfileState> state;
    TTestOwner owner;
    std::unique_ptr<TformatFrm> chooser;
};

}  // namespace

TEST_F(Chooser, OpensOnTheCurrentFormatsGroupAndTile) {
    Open();
    EXPECT_EQ(chooser->ShownGroup(), 1);
    EXPECT_EQ(chooser->lstFormat->Selected(), chooser->lstFormat->RowOfOrder(1));
    EXPECT_EQ(chooser->lstOther->Selected(), -1);
    const int row = chooser->lvFormat->Preselected();
    ASSERT_GE(row, 0);
    EXPECT_EQ(chooser->lvFormat->Tile(row).ID, kDefaultFormatID);
    EXPECT_EQ(chooser->lvFormat->SelectedRow(), row);
    EXPECT_EQ(chooser->lstOther->Count(), 2);
    // The format list's height comes from its row count through FormatListHeight.
    EXPECT_EQ(chooser->lstFormat->height(), chooser::FormatListHeight(chooser->lstFormat->Count()));
    // Placed 2 pixels left of the field and 3 above its bottom.
    const QRect field(owner.field->mapToGlobal(QPoint(0, 0)), owner.field->size());
    // QRect::bottom is top plus height minus 1, so bottom()+1 is the edge below the field. A field
    // at y 50 that is 20 high has bottom 69, which puts the chooser's top at 67.
    EXPECT_EQ(chooser->geometry().topLeft(), QPoint(field.left() - 2, field.bottom() + 1 - 3));
}

TEST_F(Chooser, HoveringAGroupForHalfASecondShowsItsTiles) {
    Open();
    // Hovering selects the row and clears the other lists at once, but the tiles switch only after
    // the selection delay.
    HoverGroup(chooser->lstDevice, 7);  // Apple
    EXPECT_EQ(chooser->lstDevice->Selected(), chooser->lstDevice->RowOfOrder(7));
    EXPECT_EQ(chooser->lstFormat->Selected(), -1);  // the other lists let go
    EXPECT_EQ(chooser->ShownGroup(), 1);            // not yet
    ASSERT_TRUE(WaitUntil([&] { return chooser->ShownGroup() == 7; }));
    for (int i = 0; i < chooser->lvFormat->TileCount(); ++i) EXPECT_EQ(chooser->lvFormat->Tile(i).GroupID, 7);
    // Tiles of a device group offer no delete mark.
    EXPECT_FALSE(chooser->lvFormat->Deletable());
}

TEST_F(Chooser, LeavingAGroupWithinHalfASecondKeepsTheTiles) {
    Open();
    const QStringList before = TileNames();
    HoverGroup(chooser->lstFormat, 3);
    HoverTile(0);  // back on the tiles at once
    EXPECT_EQ(chooser->lstFormat->Selected(), chooser->lstFormat->RowOfOrder(1));  // the tiles' group again
    // Waiting the full delay plus a 200 ms margin shows that the pending switch was cancelled, not
    // just late.
    QTest::qWait(chooser::kSelectionDelayMs + 200);
    EXPECT_EQ(chooser->ShownGroup(), 1);
    EXPECT_EQ(TileNames(), before);
}

TEST_F(Chooser, HoveringATileShowsItsDescriptionAndSelectsIt) {
    Open();
    HoverTile(1);
    EXPECT_EQ(chooser->lvFormat->SelectedRow(), 1);
    EXPECT_EQ(chooser->lvFormat->HotRow(), 1);
    // The tooltip may wrap onto several lines, so its lines are joined with spaces before
    // comparing it to the description.
    EXPECT_EQ(QToolTip::text().split('\n').join(' '), chooser->lvFormat->Tile(1).description);
    // Away from the tiles the preselected one is selected again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chooser->lvFormat->viewport(), &leave);
    EXPECT_EQ(chooser->lvFormat->SelectedRow(), chooser->lvFormat->Preselected());
}

TEST_F(Chooser, ClickingATileChoosesItThroughTheOwner) {
    Open();
    HoverGroup(chooser->lstFormat, 3);
    ASSERT_TRUE(WaitUntil([&] { return chooser->ShownGroup() == 3; }));
    // The tile is copied before the click, because choosing it closes the chooser.
    const TFormatInfo tile = chooser->lvFormat->Tile(1);
    ClickTile(1);
    EXPECT_EQ(owner.calls, QStringList{"chosen"});
    EXPECT_FALSE(chooser->IsOpen());
    EXPECT_EQ(state->CurrentFormat.ID, tile.ID);
    // Choosing a format also copies its own encoder and bitrate into the current options.
    EXPECT_EQ(state->CurrentOptions.FormatID, tile.ID);  // the format's own settings
    EXPECT_EQ(state->CurrentOptions.VideoCodec, tile.VideoEncoder);
    EXPECT_EQ(state->CurrentOptions.VideoBitRate, tile.VideoBitrate);
}

// Clicking the tile that is already current still calls FormatChosen, so the owner always hears
// about a choice.
TEST_F(Chooser, ChoosingTheCurrentFormatStillReachesTheOwner) {
    Open();
    ClickTile(chooser->lvFormat->Preselected());
    EXPECT_EQ(owner.calls, QStringList{"chosen"});
    EXPECT_EQ(state->CurrentFormat.ID, kDefaultFormatID);
}

TEST_F(Chooser, ArrowKeysWalkTheGroupsAndTilesAndEnterChooses) {
    Open();
    chooser->activateWindow();
    // The keys go to QApplication::focusWidget, so the chooser's window must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser.get()));
    TFormatTileView* tiles = chooser->lvFormat;
    // processEvents after each key lets queued focus and group changes land before the checks.
    auto key = [](int k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        QCoreApplication::processEvents();
    };
    // Left from the first column goes back to the groups; Down and Up there show a group's tiles at
    // once and keep the keys on the list.
    tiles->setFocus();
    tiles->setCurrentRow(0);
    key(Qt::Key_Left);
    // If focus went anywhere other than a group list, qobject_cast returns null and the test stops
    // here.
    TGroupListBox* groups = qobject_cast<TGroupListBox*>(QApplication::focusWidget());
    ASSERT_TRUE(groups) << "the group list of the tiles has the keys";
    const int group = groups->Selected();
    // Starting from the group at row g, Down selects g+1, Up selects g again, End selects the last
    // row and Home selects row 0; this needs g not to be the last row.
    const struct {
        int Key;
        int Row;
    } walks[] = {{Qt::Key_Down, group + 1},
                 {Qt::Key_Up, group},
                 {Qt::Key_End, groups->Count() - 1},
                 {Qt::Key_Home, 0}};
    for (const auto& w : walks) {
        key(w.Key);
        EXPECT_EQ(groups->Selected(), w.Row) << QKeySequence(w.Key).toString().toStdString();
        EXPECT_EQ(chooser->ShownGroup(), groups->Row(w.Row).Order) << "the tiles follow at once";
        EXPECT_TRUE(groups->hasFocus());
    }
    // Down from row 0 selects row 1, whose group must have at least two tiles for the Right key
    // step.
    key(Qt::Key_Down);
    const QString groupName = groups->Row(groups->Selected()).Name;
    // Enter goes on to the tiles; the arrows move between them.
    key(Qt::Key_Return);
    ASSERT_TRUE(tiles->hasFocus());
    ASSERT_GE(tiles->TileCount(), 2) << groupName.toStdString();
    tiles->setCurrentRow(0);
    key(Qt::Key_Right);
    EXPECT_EQ(tiles->SelectedRow(), 1);
    const QString chosen = tiles->Tile(1).Name;
    key(Qt::Key_Return);
    EXPECT_EQ(owner.calls, QStringList{"chosen"});
    EXPECT_EQ(state->CurrentFormat.Name, chosen);
    EXPECT_FALSE(chooser->IsOpen());

    // Escape from a group list closes the chooser.
    Open();
    chooser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser.get()));
    chooser->lstFormat->setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(chooser->IsOpen());
}

// A second OpenChooser call, as a repeated click on the drop-down would make, closes the chooser.
TEST_F(Chooser, ClosesOnASecondOpenOnEscapeAndWhenAnotherWindowTakesTheFocus) {
    Open();
    chooser->OpenChooser(owner);  // the owner's drop-down button clicked again
    EXPECT_FALSE(chooser->IsOpen());

    Open();
    QTest::keyClick(chooser.get(), Qt::Key_Escape);
    EXPECT_FALSE(chooser->IsOpen());

    Open();
    chooser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser.get()));
    // Activating another window takes activation from the chooser, which then closes, possibly
    // after a delay; WaitUntil allows for that.
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return !chooser->IsOpen(); }));
}

TEST_F(Chooser, StaysOpenWhileTheMouseIsOnTheDropDownButton) {
    Open();
    chooser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser.get()));
    // With the pointer reported over the drop-down button, the chooser stays open when activation
    // moves to the owner; the next OpenChooser then closes it.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(owner.dropDown, &enter);
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QTest::qWait(50);
    EXPECT_TRUE(chooser->IsOpen());  // the button's click toggles it
    chooser->OpenChooser(owner);
    EXPECT_FALSE(chooser->IsOpen());
}

// Placement puts the frame at the field's left minus 2 and its bottom minus 2; for the field
// (100,100,300,30) that is (98,127). The frame is moved left to fit (1280-522=758) and held at x
// 0. It flips above when below cannot fit (600-400=200), narrows to the work width, and when
// neither side fits it starts at 0 with its height cut to 800.
TEST(ChooserPlacement, StaysInTheWorkAreaAndFlipsAboveTheField) {
    const QRect work(0, 0, 1280, 800);
    const QSize size(522, 400);
    const struct {
        const char* name;
        QRect field;
        QSize size;
        QRect frame;
    } cases[] = {
        {"under the field", QRect(100, 100, 300, 30), size, QRect(98, 127, 522, 400)},
        {"moved left", QRect(1000, 100, 200, 30), size, QRect(1280 - 522, 127, 522, 400)},
        {"not left of the area", QRect(-50, 100, 200, 30), size, QRect(0, 127, 522, 400)},
        {"flipped above", QRect(100, 600, 300, 30), size, QRect(98, 600 - 400, 522, 400)},
        {"narrowed", QRect(10, 10, 100, 30), QSize(1400, 300), QRect(0, 37, 1280, 300)},
        {"no room above either", QRect(100, 300, 300, 30), QSize(522, 900), QRect(98, 0, 522, 800)},
    };
    for (const auto& c : cases) EXPECT_EQ(chooser::Placement(c.field, c.size, work), c.frame) << c.name;
}

TEST_F(Chooser, FlipsAboveTheFieldNearTheBottomOfTheScreen) {
    const QRect work = owner.screen()->availableGeometry();
    // The owner sits 10 pixels above the work area's bottom, leaving no room for the chooser below
    // the field.
    owner.move(work.left() + 20, work.bottom() - owner.height() - 10);
    QTest::qWait(20);
    Open();
    const QRect field(owner.field->mapToGlobal(QPoint(0, 0)), owner.field->size());
    // bottom()+1 is the chooser's edge below, so the chooser ends exactly at the field's top.
    EXPECT_EQ(chooser->geometry().bottom() + 1, field.top());
    EXPECT_TRUE(work.contains(chooser->geometry()));
}

TEST_F(Chooser, DeviceListScrollsElevenRowsAtATime) {
    // Fifteen device groups, each with one format.
    state->Groups.erase(std::remove_if(state->Groups.begin(), state->Groups.end(),
                                       [](const TGroupFormat& g) { return g.FormatType == 1; }),
                        state->Groups.end());
    // Each new format copies the first catalogue entry with ID 3000+i and group order 100+i,
    // giving every new group exactly one format.
    for (int i = 0; i < 15; ++i) {
        TGroupFormat group;
        group.FormatType = 1;
        group.order = 100 + i;
        group.Name = QString("Device %1").arg(i + 1);
        state->Groups.push_back(group);
        TFormatInfo f = state->Catalogue.front();
        f.ID = 3000 + i;
        f.GroupID = group.order;
        f.FormatType = 1;
        state->Catalogue.push_back(f);
    }
    // This is run after the edits and before opening, so the chooser sees the new groups and
    // formats.
    state->MarkEmptyGroups();
    Open();
    EXPECT_EQ(chooser->lstDevice->Count(), 15);
    // 11 rows are visible and 15-11=4 rows are hidden, so four Down clicks reach top row 4 and
    // disable Down.
    EXPECT_EQ(chooser->lstDevice->height(), 11 * chooser::kRowHeight);
    EXPECT_FALSE(chooser->btnUp->isEnabled());
    EXPECT_TRUE(chooser->btnDown->isEnabled());
    for (int i = 0; i < 4; ++i) chooser->btnDown->click();
    EXPECT_EQ(chooser->lstDevice->TopRow(), 4);
    EXPECT_FALSE(chooser->btnDown->isEnabled());
    EXPECT_TRUE(chooser->btnUp->isEnabled());
    // Hovering the last row selects its group.
    HoverGroup(chooser->lstDevice, 114);
    EXPECT_EQ(chooser->lstDevice->Selected(), 14);
}

TEST_F(Chooser, HiddenGroupOfTheCurrentFormatFallsBackToTheFirstGroup) {
    const int group = 3;  // HD Video, hidden entirely
    for (const TFormatInfo& f : state->Catalogue)
        if (f.GroupID == group) state->CurrentFormat = f;
    ASSERT_EQ(state->CurrentFormat.GroupID, group);
    // Every format of the group is skipped while the current format stays in it, so its group is
    // no longer listed.
    for (TFormatInfo& f : state->Catalogue)
        if (f.GroupID == group) f.Skip = true;
    state->MarkEmptyGroups();
    Open();
    EXPECT_EQ(chooser->lstFormat->Selected(), 0);
    EXPECT_EQ(chooser->ShownGroup(), chooser->lstFormat->Row(0).Order);
    EXPECT_GT(chooser->lvFormat->TileCount(), 0);
}

TEST_F(Chooser, RecentTilesFollowTheRecentListAndDeleteOnlyTheEntry) {
    // The chooser shows only formats that exist, newest first, giving 1001 and then 1003, while
    // the stored recent list still keeps 99999.
    for (int id : {1003, 99999, 1001}) state->AddRecentFormat(id);  // 99999: no such format
    Open();
    HoverGroup(chooser->lstOther, kRecentGroupOrder);
    ASSERT_TRUE(WaitUntil([&] { return chooser->ShownGroup() == kRecentGroupOrder; }));
    ASSERT_EQ(chooser->lvFormat->TileCount(), 2);
    EXPECT_EQ(chooser->lvFormat->Tile(0).ID, 1001);
    EXPECT_EQ(chooser->lvFormat->Preselected(), 0);  // the current format
    EXPECT_TRUE(chooser->lvFormat->Deletable());
    // The delete mark of the hovered tile.
    HoverTile(1);
    // The delete mark is taken from the hovered tile, which is why the tile is hovered first.
    Click(chooser->lvFormat->viewport(), chooser->lvFormat->DeleteMark(1).center());
    EXPECT_EQ(state->RecentFormats(), (QStringList{"1001", "99999"}));
    TFormatInfo kept;
    // Deleting a recent tile removes only the recent entry: the format stays in the catalogue, the
    // chooser stays open and the owner is not called.
    EXPECT_TRUE(state->FindFormat(1003, kept));
    EXPECT_TRUE(chooser->IsOpen());
    EXPECT_EQ(chooser->lvFormat->TileCount(), 1);
    EXPECT_TRUE(owner.calls.isEmpty());
}
