// The list customisation window on a copy of the shipped catalogue.
#include <QTreeWidget>

#include "FormatTesting.h"
#include "dialogs/formats/CustiomizeFrm.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/GroupListBox.h"

using namespace formattest;

namespace {

// Each test gets a fresh state loaded from its own temporary catalogue copy, so Skip flags changed
// by one test never reach another.
class Customise : public ::testing::Test {
protected:
    // The window edits this state in place, and the tests read the Skip flags from it afterwards.
    void SetUp() override { state = copy.Load(); }

    // Lists the IDs of catalogue entries whose Skip flag is clear, in catalogue order; callers
    // sort or count the result themselves.
    std::vector<int> Shown() const {
        std::vector<int> ids;
        for (const TFormatInfo& f : state->Catalogue)
            if (!f.Skip) ids.push_back(f.ID);
        return ids;
    }

    // Adds the visible-group counts of format types 0 and 1, the same two types that become
    // top-level nodes in the tree.
    int VisibleGroups() const { return state->CountVisibleGroups(0) + state->CountVisibleGroups(1); }

    // Declared before state, so the copy and its folder are built first and destroyed last, since
    // members are destroyed in reverse order.
    TCatalogueCopy copy;
    std::unique_ptr<TProfileState> state;
};

}  // namespace

// This relies on Catalogue[1] being the second child of the first group, so skipping it leaves
// exactly one unchecked child there.
TEST_F(Customise, TreeHasOneCheckedNodePerFormatUnderItsGroup) {
    state->Catalogue[1].Skip = true;
    TCustiomizefrm window(*state, "");
    EXPECT_EQ(window.windowTitle(), "Customize Format");
    int groups = 0;
    // A group counts only if its type is 0 or 1; the bool adds 1 per match.
    for (const TGroupFormat& g : state->Groups) groups += g.FormatType == 0 || g.FormatType == 1;
    ASSERT_EQ(window.tvFormat->topLevelItemCount(), groups);
    QTreeWidgetItem* first = window.tvFormat->topLevelItem(0);
    EXPECT_EQ(first->text(0), state->Groups[0].Name);
    EXPECT_EQ(first->child(0)->text(0), state->Catalogue[0].Name);
    EXPECT_EQ(first->child(1)->checkState(0), Qt::Unchecked);
    // One unchecked child among checked ones makes the group partially checked, while the
    // untouched second group stays fully checked.
    EXPECT_EQ(first->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(window.tvFormat->topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST_F(Customise, UncheckAllHidesAllButProtectedFormatsThenCheckAllBringsThemBack) {
    // The current format and one used by the file list stay shown, as does 1001.
    ASSERT_TRUE(state->FindFormat(1003, state->CurrentFormat));
    // The last catalogue entry is passed to the window as a format used by the file list.
    const int usedId = state->Catalogue.back().ID;
    const int groupsBefore = VisibleGroups();
    {
        // The used IDs are given comma-separated with a trailing comma, for example
        // "1003,<usedId>,".
        TCustiomizefrm window(*state, QString("1003,%1,").arg(usedId));
        window.show();
        window.btnUnCheckAll->click();
        // Created after Uncheck All and before OK, so it answers the protected-format message that
        // OK raises, and the dialog still ends Accepted.
        TMessageCatcher messages;
        window.btnOK->click();
        EXPECT_EQ(
            messages.texts,
            QStringList{"The format you have set as output format and default format cannot be hidden."});
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    std::vector<int> expected{kDefaultFormatID, 1003, usedId};
    std::sort(expected.begin(), expected.end());
    std::vector<int> shown = Shown();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    // Only the groups of the kept formats remain listed, in the chooser too.
    TFormatInfo used;
    state->FindFormat(usedId, used);
    // This assumes the default and current formats share group 1, so a used format in group 1
    // leaves one group and any other leaves two.
    const int expectedGroups = used.GroupID == 1 ? 1 : 2;
    EXPECT_EQ(VisibleGroups(), expectedGroups);
    TTestOwner owner;
    owner.show();
    TformatFrm chooser(*state, &owner);
    chooser.OpenChooser(owner);
    EXPECT_EQ(chooser.lstFormat->Count() + chooser.lstDevice->Count(), expectedGroups);
    chooser.CloseChooser();

    // Written back as the main window does when it closes.
    ASSERT_TRUE(state->SaveSkipFlags());
    TFormatList stored;
    ASSERT_TRUE(LoadFormatList(copy.Files.Catalogue, stored, nullptr, false));
    int storedShown = 0;
    for (const TFormatInfo& f : stored) storedShown += !f.Skip;
    // The three stored shown entries are the three protected formats kept above.
    EXPECT_EQ(storedShown, 3);

    {
        // A fresh window with no used IDs, so Check All followed by OK has nothing to protect and
        // raises no message.
        TCustiomizefrm window(*state, "");
        window.show();
        window.btnCheckall->click();
        TMessageCatcher messages;
        window.btnOK->click();
        EXPECT_TRUE(messages.texts.isEmpty());
    }
    EXPECT_EQ(Shown().size(), state->Catalogue.size());
    EXPECT_EQ(VisibleGroups(), groupsBefore);
    // The same chooser object, reopened, lists the restored groups, so it reads the state on each
    // open.
    chooser.OpenChooser(owner);
    EXPECT_EQ(chooser.lstFormat->Count() + chooser.lstDevice->Count(), groupsBefore);
    ASSERT_TRUE(state->SaveSkipFlags());
    stored.clear();
    ASSERT_TRUE(LoadFormatList(copy.Files.Catalogue, stored, nullptr, false));
    for (const TFormatInfo& f : stored) EXPECT_FALSE(f.Skip) << f.ID;
}

// The second child of the first group is not protected, so unchecking it hides exactly that
// format.
TEST_F(Customise, SingleUncheckHidesOneFormatWithoutAMessage) {
    TCustiomizefrm window(*state, "");
    window.show();
    QTreeWidgetItem* node = window.tvFormat->topLevelItem(0)->child(1);
    node->setCheckState(0, Qt::Unchecked);
    TMessageCatcher messages;
    window.btnOK->click();
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(state->Catalogue[1].Skip);
    EXPECT_EQ(Shown().size(), state->Catalogue.size() - 1);
}

TEST_F(Customise, CancelAndCloseChangeNothing) {
    // Both buttons reject, and the unchecks are dropped because the Skip flags are written only on
    // OK.
    for (const char* control : {"btnCancel", "btnclose"}) {
        TCustiomizefrm window(*state, "");
        window.show();
        window.btnUnCheckAll->click();
        // The button is looked up by object name, so one loop body covers both buttons.
        window.findChild<QAbstractButton*>(control)->click();
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_EQ(Shown().size(), state->Catalogue.size()) << control;
    }
}
