// Saving and deleting user formats: the advanced window's "Add to User Defined" and the
// chooser's delete marks, on a copy of the shipped catalogue.
#include "dialogs/formats/UserformatFrm.h"

#include <QComboBox>
#include <QLineEdit>

#include "FormatTesting.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "dialogs/formats/FormatField.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/formats/GroupListBox.h"
#include "support/ScriptedDesktop.h"

using namespace formattest;

namespace {

// Each test loads its state from a copy of the shipped catalogue. Saves go into the copy's files,
// and copy.Load() rereads them as a restart would. The file list holds one entry, "one.mp4".
class UserFormats : public ::testing::Test {
protected:
    void SetUp() override {
        state = copy.Load();
        files = std::make_unique<TFileListModel>(*state);
        files->AddEntry(Entry("one.mp4"));
    }

    // Answers the user-format window with a name and description, or Cancel.
    void AnswerUserFormat(const QString& name, const QString& description, bool ok = true) {
        // The single-shot queues the answer so it runs inside the modal loop that the next click
        // opens. AnswerWhenUp retries every 10 ms until the user-format window is the active modal
        // one.
        QTimer::singleShot(0, [=] { AnswerWhenUp(name, description, ok); });
    }

    static void AnswerWhenUp(const QString& name, const QString& description, bool ok) {
        auto* frm = qobject_cast<TUserformatfrm*>(QApplication::activeModalWidget());
        if (!frm) {
            QTimer::singleShot(10, [=] { AnswerWhenUp(name, description, ok); });
            return;
        }
        frm->edtName->setText(name);
        frm->edtDesc->setText(description);
        (ok ? frm->btnOK : frm->btnCancel)->click();
    }

    // Saves the current format with the advanced window's boxes as a user format.
    void AddThroughAdvanced(const QString& name) {
        TAdvancedfrm advanced(*state, *files, true, desktop);
        advanced.show();
        // This resolution reaches the stored format, as the first test checks.
        advanced.cbbResolution->setEditText("640x480");
        AnswerUserFormat(name, "My own settings");
        // The click blocks in the modal window until the queued answer fills it in and closes it.
        advanced.btnAddmyFormat->click();
        EXPECT_EQ(advanced.btnFormat->Text().trimmed(), name);
        advanced.btnOK->click();
    }

    // A chooser opened by a test owner on the user-defined group.
    void OpenOnUserGroup() {
        owner.show();
        chooser = std::make_unique<TformatFrm>(*state, &owner);
        chooser->OpenChooser(owner);
        ShowUserGroup(*chooser);
    }

    void ShowUserGroup(TformatFrm& chooser) {
        // The row is looked up by its group order, and emitting RowClicked stands for a click on
        // it.
        const int row = chooser.lstOther->RowOfOrder(kUserGroupOrder);
        ASSERT_GE(row, 0);
        emit chooser.lstOther->RowClicked(row);
        ASSERT_EQ(chooser.ShownGroup(), kUserGroupOrder);
    }

    // Members are destroyed in reverse order. The chooser goes before its owner, and the state
    // before the copy it was loaded from.
    TCatalogueCopy copy;
    std::unique_ptr<TProfileState> state;
    std::unique_ptr<TFileListModel> files;
    TScriptedDesktop desktop;
    TTestOwner owner;
    std::unique_ptr<TformatFrm> chooser;
};

}  // namespace

// User format IDs start at 4001, and the next one is 4002. The stored format keeps FormatType 2,
// the user group, the name, the description and the boxes' values.
TEST_F(UserFormats, AddToUserDefinedStores4001AndSurvivesAReload) {
    AddThroughAdvanced("My MP4");
    EXPECT_EQ(state->CurrentFormat.ID, 4001);
    EXPECT_EQ(state->CurrentOptions.FormatID, 4001);
    const auto again = copy.Load();
    ASSERT_EQ(again->UserFormats.size(), 1u);
    const TFormatInfo& stored = again->UserFormats.front();
    EXPECT_EQ(stored.ID, 4001);
    EXPECT_EQ(stored.Name, "My MP4");
    EXPECT_EQ(stored.description, "My own settings");
    EXPECT_EQ(stored.GroupID, kUserGroupOrder);
    EXPECT_EQ(stored.FormatType, 2);
    EXPECT_EQ(stored.Resolution, "640x480");
    EXPECT_EQ(stored.Format, ".mp4");
    EXPECT_EQ(again->CurrentFormat.ID, 4001);  // remembered as current

    // Its tile is in the user-defined group after the restart, preselected.
    owner.show();
    TformatFrm restarted(*again, &owner);
    restarted.OpenChooser(owner);
    EXPECT_EQ(restarted.ShownGroup(), kUserGroupOrder);
    ASSERT_EQ(restarted.lvFormat->TileCount(), 1);
    EXPECT_EQ(restarted.lvFormat->Tile(0).Name, "My MP4");
    EXPECT_EQ(restarted.lvFormat->Preselected(), 0);

    AddThroughAdvanced("Second");
    EXPECT_EQ(state->CurrentFormat.ID, 4002);
}

TEST_F(UserFormats, EmptyNameOrDescriptionIsRefused) {
    // An empty name or a description of only blanks is refused, the window stays open, and no
    // user-format file is ever created.
    for (const auto& [name, description] : {std::pair<QString, QString>{"", "text"}, {"name", "  "}}) {
        TUserformatfrm frm(*state);
        frm.show();
        frm.edtName->setText(name);
        frm.edtDesc->setText(description);
        TMessageCatcher messages;
        frm.btnOK->click();
        EXPECT_EQ(messages.texts, QStringList{"Invalid Name or description."});
        EXPECT_TRUE(frm.isVisible());
    }
    EXPECT_FALSE(QFile::exists(copy.Files.UserFormats));
}

TEST_F(UserFormats, TheHundredthUserFormatIsRefused) {
    TFormatInfo f = state->CurrentFormat;
    f.GroupID = kUserGroupOrder;
    f.FormatType = 2;
    // 98 formats are appended straight to the file, with IDs 4001 to 4098, and ReloadUserFormats
    // makes the state see them.
    for (int i = 0; i < 98; ++i) {
        f.ID = 4001 + i;
        ASSERT_TRUE(AppendFormat(f, copy.Files.UserFormats));
    }
    ASSERT_TRUE(state->ReloadUserFormats());
    {
        TUserformatfrm frm(*state);
        frm.show();
        TMessageCatcher messages;
        frm.btnOK->click();
        EXPECT_TRUE(messages.texts.isEmpty());
        // The 99th, saved through the window, is accepted silently as 4099. The 100th is refused
        // with a message, and the count stays 99.
        EXPECT_EQ(frm.result(), QDialog::Accepted);
        EXPECT_EQ(state->UserFormats.size(), 99u);
        EXPECT_EQ(state->CurrentFormat.ID, 4099);
    }
    TUserformatfrm frm(*state);
    frm.show();
    TMessageCatcher messages;
    frm.btnOK->click();
    EXPECT_EQ(messages.texts, QStringList{"User Defined number not more than 99."});
    EXPECT_EQ(state->UserFormats.size(), 99u);
}

TEST_F(UserFormats, DeletingTheCurrentOnlyUserFormatMakes1001Current) {
    AddThroughAdvanced("Gone soon");
    ASSERT_EQ(state->CurrentFormat.ID, 4001);
    OpenOnUserGroup();
    // Deleting the current and only user format tells the owner "reset 4001". It makes
    // kDefaultFormatID current, drops 4001 from the recent list and shows group 1 again.
    chooser->DeleteTile(0);
    EXPECT_EQ(owner.calls, QStringList{"reset 4001"});
    EXPECT_EQ(state->CurrentFormat.ID, kDefaultFormatID);
    EXPECT_EQ(state->CurrentOptions.FormatID, kDefaultFormatID);
    EXPECT_TRUE(state->UserFormats.empty());
    EXPECT_FALSE(state->RecentFormats().contains("4001"));
    EXPECT_EQ(chooser->ShownGroup(), 1);  // preselected again on 1001's group
    EXPECT_TRUE(copy.Load()->UserFormats.empty());
}

TEST_F(UserFormats, DeletingAnotherUserFormatTellsTheOwnerItsId) {
    AddThroughAdvanced("First");
    AddThroughAdvanced("Second");
    ASSERT_EQ(state->CurrentFormat.ID, 4002);
    OpenOnUserGroup();
    ASSERT_EQ(chooser->lvFormat->TileCount(), 2);
    // Deleting a format that is not current only reports its ID, and the current format and
    // preselection stay put.
    chooser->DeleteTile(0);  // 4001, not current
    EXPECT_EQ(owner.calls, QStringList{"deleted 4001"});
    EXPECT_EQ(state->CurrentFormat.ID, 4002);
    ASSERT_EQ(chooser->lvFormat->TileCount(), 1);
    EXPECT_EQ(chooser->lvFormat->Preselected(), 0);
}

TEST_F(UserFormats, CancelAfterDeletingTheOpeningFormatWrites1001) {
    AddThroughAdvanced("Mine");
    ASSERT_EQ(state->CurrentFormat.ID, 4001);
    files->ApplyToEntries(false);
    TAdvancedfrm advanced(*state, *files, true, desktop);
    advanced.show();
    TformatFrm& chooser = advanced.Chooser();
    chooser.OpenChooser(advanced);
    ShowUserGroup(chooser);
    // In the advanced window, the deletion is recorded and the button falls back to the default
    // format. Cancel still writes the default as current, both in memory and in the files, and the
    // file entry follows it.
    chooser.DeleteTile(0);
    EXPECT_EQ(advanced.DeletedFormats(), QStringList{"4001"});
    EXPECT_EQ(advanced.btnFormat->Text().trimmed(), "MP4 (H.264)");
    advanced.btnCancel->click();
    EXPECT_EQ(state->CurrentFormat.ID, kDefaultFormatID);
    EXPECT_EQ(state->CurrentOptions.FormatID, kDefaultFormatID);
    EXPECT_EQ(copy.Load()->CurrentOptions.FormatID, kDefaultFormatID);
    // The entry that used the deleted format follows the current settings.
    EXPECT_EQ(files->Entry(files->index(0, 0)).FormatID, kDefaultFormatID);
}
