// The main window's commands and how their states follow the selection, driven in the real window.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <functional>

#include "app/MainFrmTesting.h"
#include "app/filelist/FileListView.h"
#include "base/IniFile.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "dialogs/formats/CustiomizeFrm.h"
#include "dialogs/formats/FormatField.h"
#include "dialogs/formats/GroupListBox.h"
#include "editing/clip/ClipFrm.h"
#include "editing/clip/ClipRows.h"
#include "editing/edit/EditFrm.h"
#include "intake/Propertiesfrm.h"

using namespace mainfrmtest;

namespace {

// Order number of the format group the chooser test hovers; RowOfOrder turns it into a row of the
// group list.
constexpr int kHdVideoGroup = 3;

// Helpers over MainFrmTest's real window, its list and its stubbed desktop and messages.
class MainFrmCommands : public MainFrmTest {
protected:
    // Two rows: a.mp4 (the clip) and the sound file.
    void AddTwo() {
        // The clip is copied as a.mp4 so output names are predictable, e.g. "a.mp4" and its copy
        // "a(1).mp4".
        const QString clip = dir.File("a.mp4");
        ASSERT_TRUE(QFile::copy(Clip5s(), clip));
        AddFiles({clip, Wav3s()});
        ASSERT_EQ(frm->List().rowCount(), 2);
    }
    // The rename editor is taken to be open when any line edit inside the list view is visible.
    bool Renaming() const {
        for (QLineEdit* editor : frm->VSTFile->findChildren<QLineEdit*>())
            if (editor->isVisible()) return true;
        return false;
    }
    void PressInList(int key) {
        // The list takes the focus first so the key reaches it.
        frm->VSTFile->setFocus();
        QTest::keyClick(frm->VSTFile, Qt::Key(key));
    }
};

}  // namespace

// Three files are offered; the text file is refused and counted as failed in the single summary
// message, while the two media files become rows.
TEST_F(MainFrmCommands, AddFiles_AddsTheMediaRemembersTheFolderAndReportsTheRest) {
    const QString text = dir.File("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a media file\n");
    file.close();
    AddFiles({Clip5s(), Wav3s(), text});

    ASSERT_EQ(frm->List().rowCount(), 2);
    // The stub desktop records the question asked and the filter, which must offer the extension
    // in both cases.
    EXPECT_TRUE(desktop.Asked.contains("ChooseOpenFiles: Add Files"));
    EXPECT_TRUE(desktop.LastFilter.contains("*.mp4") && desktop.LastFilter.contains("*.MP4"));
    // The source folder is remembered with a trailing slash, in the settings and in the written
    // ini file alike.
    EXPECT_EQ(settings->SourcePath(), WithTrailingSlash(QFileInfo(Clip5s()).absolutePath()));
    EXPECT_EQ(TIniFile(dir.File("Zorbin.ini")).ReadString("Output", "SourcePath"), settings->SourcePath());
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_EQ(messages.Messages[0], "2 files have been loaded successfully, 1 file failed.");
    EXPECT_TRUE(frm->List().Entry(Row(1)).IsAudioOnly);
    EXPECT_TRUE(frm->btnConverter->isEnabled());
    EXPECT_TRUE(frm->actConvert->isEnabled());
    // The last one added is selected.
    EXPECT_TRUE(frm->List().IsSelected(Row(1)));
    // The label shows the selected row's file name, its tooltip the full path.
    EXPECT_EQ(frm->lblFileName->text(), QFileInfo(Wav3s()).fileName());
    EXPECT_EQ(frm->lblFileName->toolTip(), frm->List().Entry(Row(1)).FileName);
}

// The table pins the command and player states and the enabled controls for one, two and no
// selected rows.
TEST_F(MainFrmCommands, SelectionSetsTheCommandAndPlayerStates) {
    AddTwo();
    struct Case {
        const char* Name;
        std::vector<int> Rows;
        int CommandState, PlayerState;
        bool Remove, Rename, Duplicate, Edit, Properties;
    } cases[] = {
        {"one file", {0}, 1, 1, true, true, true, true, true},
        {"two files", {0, 1}, 2, 0, true, false, true, false, false},
        {"nothing", {}, 3, 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        frm->List().ClearSelection();
        for (int row : c.Rows) frm->List().Select(Row(row));
        // The first selected row also gets the focus.
        if (!c.Rows.empty()) frm->List().SetFocused(Row(c.Rows.front()));
        EXPECT_EQ(frm->CommandState(), c.CommandState) << c.Name;
        EXPECT_EQ(frm->PlayerState(), c.PlayerState) << c.Name;
        EXPECT_EQ(frm->btnRemove->isEnabled(), c.Remove) << c.Name;
        EXPECT_EQ(frm->actRemove->isEnabled(), c.Remove) << c.Name;
        EXPECT_EQ(frm->actRename->isEnabled(), c.Rename) << c.Name;
        EXPECT_EQ(frm->btnDuplicaption->isEnabled(), c.Duplicate) << c.Name;
        EXPECT_EQ(frm->actDuplicate->isEnabled(), c.Duplicate) << c.Name;
        EXPECT_EQ(frm->btnEdit->isEnabled(), c.Edit) << c.Name;
        EXPECT_EQ(frm->actFileProperties->isEnabled(), c.Properties) << c.Name;
        EXPECT_EQ(frm->actFileInfo->isEnabled(), c.Properties) << c.Name;
        EXPECT_EQ(frm->PlayerBase().btnPlay->isEnabled(), c.PlayerState == 1) << c.Name;
        // The snapshot button stays disabled in every case.
        EXPECT_FALSE(frm->btnSnapshot->isEnabled()) << c.Name;
    }
}

// Through the main window F2 still needs exactly one row, and Delete removes only selected rows,
// here the sound file.
TEST_F(MainFrmCommands, KeysInTheList_F2OnlyForOneRowDelOnlyWithASelection) {
    AddTwo();
    SelectRows({0, 1});
    PressInList(Qt::Key_F2);
    EXPECT_FALSE(Renaming()) << "F2 with two rows does nothing";
    frm->List().ClearSelection();
    PressInList(Qt::Key_Delete);
    EXPECT_EQ(frm->List().rowCount(), 2) << "Del without a selection does nothing";

    SelectRows({0});
    PressInList(Qt::Key_F2);
    EXPECT_TRUE(Renaming()) << "F2 on one row renames";
    // Focus goes back to the list before the Delete press.
    frm->VSTFile->setFocus();

    SelectRows({1});
    PressInList(Qt::Key_Delete);
    ASSERT_EQ(frm->List().rowCount(), 1);
    EXPECT_EQ(QFileInfo(frm->List().Entry(Row(0)).FileName).fileName(), "a.mp4");
}

// Duplicating a.mp4 gives the copy "a(1).mp4"; removing both rows then disables convert and remove
// and resets the states and the title label.
TEST_F(MainFrmCommands, DuplicateNamesTheCopyAndRemovingTheLastEntryDisablesConvert) {
    const QString clip = dir.File("a.mp4");
    ASSERT_TRUE(QFile::copy(Clip5s(), clip));
    AddFiles({clip});
    SelectRows({0});
    frm->btnDuplicaption->click();
    ASSERT_EQ(frm->List().rowCount(), 2);
    EXPECT_EQ(OutputName(0), "a.mp4");
    EXPECT_EQ(OutputName(1), "a(1).mp4");

    SelectRows({0, 1});
    frm->btnRemove->click();
    EXPECT_EQ(frm->List().rowCount(), 0);
    EXPECT_FALSE(frm->btnConverter->isEnabled());
    EXPECT_FALSE(frm->actConvert->isEnabled());
    EXPECT_FALSE(frm->btnRemove->isEnabled());
    EXPECT_EQ(frm->CommandState(), 3);
    EXPECT_EQ(frm->PlayerState(), 0);
    EXPECT_EQ(frm->lblFileName->text(), "Zorbin");
}

// Clearing the list resets the states even though no selection signal comes; convert stays enabled
// and reports that nothing is checked.
TEST_F(MainFrmCommands, ClearAll_KeepsConvertAndConvertThenSaysNothingIsChecked) {
    AddTwo();
    SelectRows({0});
    frm->actClearAll->trigger();
    EXPECT_EQ(frm->List().rowCount(), 0);
    EXPECT_EQ(frm->lblFileName->text(), "Zorbin");
    EXPECT_EQ(frm->CommandState(), 3) << "states follow a reset without selection signals";
    EXPECT_EQ(frm->PlayerState(), 0);
    EXPECT_FALSE(frm->btnRemove->isEnabled());
    EXPECT_TRUE(frm->btnConverter->isEnabled());
    frm->btnConverter->click();
    EXPECT_EQ(messages.Messages, QStringList{"Please select at least one file needed to convert!"});
}

TEST_F(MainFrmCommands, PreconditionMessages) {
    AddTwo();
    SelectRows({1});
    // actEdit is enabled by hand so EditEntry runs and reaches its own check on the sound file.
    frm->actEdit->setEnabled(true);
    frm->EditEntry();
    SelectRows({0});
    frm->Merge();
    // Editing a sound file and merging a single row each add one message, in this order.
    EXPECT_EQ(messages.Messages, (QStringList{"Please make sure your choice is a valid video.",
                                              "Only choose two or more files can you start to merge."}));
    // Unchecking everything leaves nothing to convert.
    frm->actUncheckAll->trigger();
    EXPECT_FALSE(frm->chkall->isChecked());
    EXPECT_FALSE(frm->List().AnyChecked());
    frm->Convert();
    EXPECT_EQ(messages.Messages.last(), "Please select at least one file needed to convert!");
    // One check-all box, the view's own.
    EXPECT_EQ(frm->chkall, frm->VSTFile->chkall);
    EXPECT_EQ(frm->findChildren<QCheckBox*>("chkall").size(), 1);
    frm->chkall->click();
    EXPECT_TRUE(frm->chkall->isChecked());
    EXPECT_TRUE(frm->List().AnyChecked());
}

// Answering with the current output folder leaves the ini file byte for byte as it was; another
// folder retargets the button, the settings and each entry's output, and Browse opens it.
TEST_F(MainFrmCommands, OutputFolder_SameFolderWritesNothingAnotherRetargetsTheList) {
    AddTwo();
    const QString ini = dir.File("Zorbin.ini");
    const QDateTime written = QFileInfo(ini).lastModified();
    const QByteArray before = [&] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // FolderAnswers queues one answer per folder question of the stub desktop.
    desktop.FolderAnswers.push_back(settings->OutputPath());
    frm->btnDirDrop->click();
    QFile again(ini);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    EXPECT_EQ(OutputName(0), "a.mp4");

    const QString other = dir.File("Elsewhere");
    QDir().mkpath(other);
    desktop.FolderAnswers.push_back(other);
    frm->btnDirDrop->click();
    EXPECT_EQ(frm->btnDir->text(), other + "/");
    EXPECT_EQ(settings->OutputPath(), other + "/");
    EXPECT_EQ(frm->List().Entry(Row(0)).OutputFileName, other + "/a.mp4");
    EXPECT_TRUE(desktop.Asked.contains("ChooseFolder: Select Output Folder"));
    frm->btnBrowse->click();
    ASSERT_FALSE(desktop.OpenedUrls.isEmpty());
    EXPECT_EQ(desktop.OpenedUrls.last(), QUrl::fromLocalFile(other + "/"));
}

// With chkApply checked a chosen format goes to all rows; unchecked, only to the selection.
TEST_F(MainFrmCommands, ChoosingAFormatAppliesItToAllOrToTheSelection) {
    AddTwo();
    const int item = frm->btnFormat->findText("AVI", Qt::MatchContains);
    ASSERT_GE(item, 0);
    const int id = frm->btnFormat->itemData(item).toInt();
    frm->ChooseFormat(id);
    EXPECT_EQ(profiles->CurrentOptions.FormatID, id);
    for (int row : {0, 1}) EXPECT_EQ(frm->List().Entry(Row(row)).FormatID, id) << row;
    EXPECT_EQ(frm->btnFormat->currentIndex(), item);

    // The click turns chkApply off.
    frm->chkApply->click();  // unchecked: only the selection follows
    SelectRows({0});
    frm->ChooseFormat(kDefaultFormatID);
    EXPECT_EQ(frm->List().Entry(Row(0)).FormatID, kDefaultFormatID);
    EXPECT_EQ(frm->List().Entry(Row(1)).FormatID, id);
    // Selecting the other row shows its format in the field.
    SelectRows({1});
    EXPECT_EQ(frm->btnFormat->currentData().toInt(), id);
}

// The format field changes the entries' format only on a deliberate pick: never on the wheel,
// the arrows or a typed letter, nor while moving through its own list.
TEST_F(MainFrmCommands, FormatField_WheelArrowsAndLettersChangeNothing) {
    AddTwo();
    ASSERT_TRUE(frm->chkApply->isChecked());
    ASSERT_GT(frm->btnFormat->count(), 8);
    // The middle item of more than 8 leaves neighbours on both sides, so any move would show as a
    // change.
    const int start = frm->btnFormat->count() / 2;  // neighbours on both sides
    const int startId = frm->btnFormat->itemData(start).toInt();
    frm->ChooseFormat(startId);
    ASSERT_EQ(frm->btnFormat->currentIndex(), start);
    struct Case {
        const char* Name;
        int WheelDelta;  // 0: a key
        Qt::Key Key;
        QString Text;
    } cases[] = {
        {"wheel up", 120, Qt::Key_unknown, {}},
        {"wheel down", -120, Qt::Key_unknown, {}},
        {"Up", 0, Qt::Key_Up, {}},
        {"Down", 0, Qt::Key_Down, {}},
        {"Home", 0, Qt::Key_Home, {}},
        {"End", 0, Qt::Key_End, {}},
        {"Page Down", 0, Qt::Key_PageDown, {}},
        {"letter W", 0, Qt::Key_W, "w"},
        {"letter M", 0, Qt::Key_M, "m"},
        {"letter through an input method", 0, Qt::Key_unknown, "m"},
    };
    for (const Case& c : cases) {
        if (c.WheelDelta != 0) {
            // Over the field without the focus, as a mouse passing by.
            frm->VSTFile->setFocus();
            const QPointF at = frm->btnFormat->rect().center();
            // A delta of 120 is one wheel notch, up for positive and down for negative.
            QWheelEvent wheel(at, frm->btnFormat->mapToGlobal(at), QPoint(), QPoint(0, c.WheelDelta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(frm->btnFormat, &wheel);
        } else if (c.Key == Qt::Key_unknown) {
            frm->btnFormat->setFocus();
            // A commit string sends a letter as an input method would, with no key press.
            QInputMethodEvent typed;
            typed.setCommitString(c.Text);
            QApplication::sendEvent(frm->btnFormat, &typed);
        } else {
            frm->btnFormat->setFocus();
            QTest::keyClick(frm->btnFormat, c.Key, Qt::NoModifier);
            if (!c.Text.isEmpty()) QTest::keyClicks(frm->btnFormat, c.Text);
        }
        // The short wait lets any queued change land before the checks.
        QTest::qWait(20);
        EXPECT_EQ(frm->btnFormat->currentIndex(), start) << c.Name;
        EXPECT_EQ(profiles->CurrentFormat.ID, startId) << c.Name;
        for (int row : {0, 1}) EXPECT_EQ(frm->List().Entry(Row(row)).FormatID, startId) << c.Name << row;
        // The field's own list must never have opened.
        EXPECT_FALSE(frm->btnFormat->view()->isVisible()) << c.Name;
    }
}

// Alt+Down or F4 opens the field's own list rather than the chooser; moving in it picks nothing,
// while Enter or a click picks and is saved to FormatDefault.ini.
TEST_F(MainFrmCommands, FormatField_EnterOrClickInItsOwnListPicks) {
    AddTwo();
    struct Case {
        const char* Name;
        Qt::Key OpenKey;
        Qt::KeyboardModifiers OpenModifiers;
        bool Click;  // else Down twice and Enter
    } cases[] = {
        {"Alt+Down, arrows, Enter", Qt::Key_Down, Qt::AltModifier, false},
        {"F4, click", Qt::Key_F4, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        // Starting at item 1, two Downs land on item 3, the target, so the pick is always a
        // change.
        frm->ChooseFormat(frm->btnFormat->itemData(1).toInt());
        const int before = profiles->CurrentFormat.ID;
        frm->btnFormat->setFocus();
        QTest::keyClick(frm->btnFormat, c.OpenKey, c.OpenModifiers);
        QAbstractItemView* list = frm->btnFormat->view();
        ASSERT_TRUE(WaitFor([&] { return list->isVisible(); })) << c.Name;
        EXPECT_EQ(frm->FormatChooser(), nullptr) << c.Name << ": the keys open the field's own list";
        const int target = 3;
        const int targetId = frm->btnFormat->itemData(target).toInt();
        if (c.Click) {
            // Waiting past the double-click interval keeps the click from being paired with an
            // earlier one.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            const QPoint at = list->visualRect(list->model()->index(target, 0)).center();
            QTest::mouseMove(list->viewport(), at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            for (int step = 0; step < 2; ++step) QTest::keyClick(list, Qt::Key_Down);
            EXPECT_EQ(profiles->CurrentFormat.ID, before) << c.Name << ": moving picks nothing";
            EXPECT_EQ(frm->List().Entry(Row(0)).FormatID, before) << c.Name;
            QTest::keyClick(list, Qt::Key_Return);
        }
        ASSERT_TRUE(WaitFor([&] { return !list->isVisible(); })) << c.Name;
        EXPECT_EQ(profiles->CurrentFormat.ID, targetId) << c.Name;
        for (int row : {0, 1}) EXPECT_EQ(frm->List().Entry(Row(row)).FormatID, targetId) << c.Name << row;
        EXPECT_EQ(frm->btnFormat->currentData().toInt(), targetId) << c.Name;
        // Remembered for the next start, as a pick in the chooser is.
        EXPECT_EQ(TIniFile(dir.File("FormatDefault.ini")).ReadInteger("Format", "FormatID", 0), targetId)
            << c.Name;
    }
}

// Unchecking every format in Customize leaves the field with fewer items, and each remaining one
// is either not skipped or the current format.
TEST_F(MainFrmCommands, FormatField_ListFollowsCustomizeFromTheChooser) {
    const int offered = frm->btnFormat->count();
    TformatFrm* chooser = OpenChooser(*frm);
    ASSERT_NE(chooser, nullptr);
    bool sawCustomize;
    WhenModal<TCustiomizefrm>(sawCustomize, [](TCustiomizefrm* customize) {
        customize->btnUnCheckAll->click();
        customize->btnOK->click();
    });
    chooser->btnCustom->click();
    EXPECT_TRUE(sawCustomize);
    EXPECT_LT(frm->btnFormat->count(), offered) << "the hidden formats are no longer offered";
    for (int item = 0; item < frm->btnFormat->count(); ++item) {
        TFormatInfo format;
        ASSERT_TRUE(profiles->FindFormat(frm->btnFormat->itemData(item).toInt(), format));
        EXPECT_TRUE(!format.Skip || format.ID == profiles->CurrentFormat.ID) << format.Name.toStdString();
    }
    EXPECT_EQ(frm->btnFormat->currentData().toInt(), profiles->CurrentFormat.ID);
}

// The button text names the view that is not shown.
TEST_F(MainFrmCommands, ViewMenuSwitchesBetweenThumbnailsAndSmallIcons) {
    frm->actSmallIcon->trigger();
    EXPECT_FALSE(frm->VSTFile->IsThumbnailView());
    EXPECT_TRUE(frm->actSmallIcon->isChecked());
    EXPECT_FALSE(frm->actThumbnails->isChecked());
    EXPECT_EQ(frm->btnView->text(), "Thumbnails");
    frm->actThumbnails->trigger();
    EXPECT_TRUE(frm->VSTFile->IsThumbnailView());
    EXPECT_EQ(frm->btnView->text(), "ICON");
}

// A dropped folder, a sound file and a web address add only the sound file and movie.MKV; hidden
// files, files in hidden folders and the link back to the tree add nothing.
TEST_F(MainFrmCommands, DropAddsLocalFilesAndFoldersAndSkipsAddresses) {
    const QString tree = dir.File("drop/");
    QDir().mkpath(tree + "sub/.hidden");
    ASSERT_TRUE(QFile::copy(Clip5s(), tree + "sub/movie.MKV"));
    ASSERT_TRUE(QFile::copy(Clip5s(), tree + "sub/.hidden/inside.mp4"));
    ASSERT_TRUE(QFile::copy(Clip5s(), tree + ".hidden.mp4"));
    ASSERT_TRUE(QFile::link(tree, tree + "sub/loop"));
    auto* mime = new QMimeData;
    mime->setUrls(
        {QUrl::fromLocalFile(tree), QUrl::fromLocalFile(Wav3s()), QUrl("https://example.com/a.mp4")});
    QWidget* viewport = frm->VSTFile->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // Rows are added after the drop returns, so the test waits for at least two.
    ASSERT_TRUE(WaitFor([&] { return frm->List().rowCount() >= 2; }));
    QStringList added;
    for (int row = 0; row < frm->List().rowCount(); ++row)
        added << QFileInfo(frm->List().Entry(Row(row)).FileName).fileName();
    added.sort();
    EXPECT_EQ(added, (QStringList{QFileInfo(Wav3s()).fileName(), "movie.MKV"}));
    // The test made the data and deletes it after both events have been handled.
    delete mime;
}

TEST_F(MainFrmCommands, SmallWindowsOpenFromTheMenus) {
    struct Case {
        QAction* Action;
        const char* Window;
    } cases[] = {{frm->actOption, "Option"}, {frm->actAbout, "About"}};
    for (const Case& c : cases) {
        QString seen;
        // The timer is set before the trigger because the modal window blocks until it is closed;
        // it closes whichever modal window is active after 100 ms.
        QTimer::singleShot(100, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = modal->windowTitle();
                modal->close();
            }
        });
        c.Action->trigger();
        EXPECT_EQ(seen, c.Window);
    }
    // Help opens the welcome page through the desktop, from the menu and from F1.
    frm->actHelp->trigger();
    // F1 is pressed in the active window with the list focused; the menu's Help and F1 each open
    // one URL, two in all.
    QApplication::setActiveWindow(frm.get());
    frm->VSTFile->setFocus();
    QTest::keyClick(frm->VSTFile, Qt::Key_F1);
    ASSERT_EQ(desktop.OpenedUrls.size(), 2);
    EXPECT_TRUE(desktop.OpenedUrls[0].toLocalFile().endsWith("Help/welcome.html"));
}

// A segment cut from row 0 is selected on its own, then together with a top row; the states and
// buttons follow each selection.
TEST_F(MainFrmCommands, ASegmentHasItsOwnCommandsAndASelectionWithAChildHasNone) {
    AddTwo();
    TFileOption part = frm->List().Entry(Row(0));
    part.ClipStart = 1000000;
    part.Duration = 2000000;
    part.Title = "Part_0";
    frm->List().PutClip(0, part);
    // Writing the clip back turns it into row 0's first child, the segment.
    frm->List().WriteBackClips(Row(0));
    const QModelIndex segment = frm->List().index(0, 0, Row(0));
    ASSERT_TRUE(segment.isValid());

    frm->List().ClearSelection();
    frm->List().Select(segment);
    frm->List().SetFocused(segment);
    EXPECT_EQ(frm->CommandState(), 5);
    EXPECT_EQ(frm->PlayerState(), 1);
    EXPECT_TRUE(frm->btnClip->isEnabled());
    EXPECT_FALSE(frm->btnEdit->isEnabled());
    EXPECT_FALSE(frm->btnDuplicaption->isEnabled());
    EXPECT_TRUE(frm->actRename->isEnabled());

    // Adding a top row to the selection leaves no command for the mixed selection.
    frm->List().Select(Row(1));
    EXPECT_EQ(frm->CommandState(), 3);
    EXPECT_EQ(frm->PlayerState(), 0);
}

TEST_F(MainFrmCommands, Properties_ShowsTheFactsOfTheSelectedRow) {
    AddTwo();
    SelectRows({0});
    QStringList shown;
    bool sawProperties;
    WhenModal<TPropertiesfrm>(sawProperties, [&shown](TPropertiesfrm* properties) {
        // The file is read off the window thread; the facts follow the window.
        QSignalSpy shownFacts(properties, &TPropertiesfrm::factsShown);
        // The facts are read off the window thread, so the check waits up to 10 s for factsShown
        // unless the frame rate is already filled.
        if (properties->edtFrameRate->text().isEmpty()) shownFacts.wait(10000);
        shown << properties->edtFileName->text() << properties->edtLength->text()
              << properties->edtResolution->text() << properties->edtFrameRate->text()
              << properties->edtChannel->text();
        properties->btnok->click();
    });
    frm->ShowFileProperties();
    EXPECT_TRUE(sawProperties);
    EXPECT_EQ(shown, QStringList({"a.mp4", "00:00:05", "320x240", "25.000000 fps", "1 Channel Mono"}));
}

TEST_F(MainFrmCommands, AdvancedAndCustomizeOpenFromTheWindow) {
    AddTwo();
    SelectRows({0});
    ASSERT_TRUE(frm->btnAdvanced->isEnabled());
    bool sawAdvanced;
    WhenModal<TAdvancedfrm>(sawAdvanced, [](TAdvancedfrm* advanced) { advanced->btnCancel->click(); });
    frm->btnAdvanced->click();
    EXPECT_TRUE(sawAdvanced);
    // Cancelling the advanced window leaves the field on the current format.
    EXPECT_EQ(frm->btnFormat->currentText(), profiles->CurrentFormat.Name);

    // Hiding every format leaves the protected ones in the format field.
    const int offered = frm->btnFormat->count();
    bool sawCustomize;
    WhenModal<TCustiomizefrm>(sawCustomize, [](TCustiomizefrm* customize) {
        customize->btnUnCheckAll->click();
        customize->btnOK->click();
    });
    ASSERT_TRUE(frm->actCustomize->isEnabled());
    frm->actCustomize->trigger();
    EXPECT_TRUE(sawCustomize);
    // Hiding every format shrinks the field but keeps the current format in it.
    EXPECT_LT(frm->btnFormat->count(), offered);
    EXPECT_GE(frm->btnFormat->findData(profiles->CurrentFormat.ID), 0);
}

TEST_F(MainFrmCommands, ClipWindow_OkCutsTheEntryIntoItsSegment) {
    AddTwo();
    SelectRows({0});
    ASSERT_TRUE(frm->btnClip->isEnabled());
    bool sawClip;
    WhenModal<TClipFrm>(
        sawClip, [](TClipFrm* clip) { return clip->Rows().Count() > 0; },
        [](TClipFrm* clip) { clip->btnok->click(); });
    frm->btnClip->click();
    EXPECT_TRUE(sawClip);
    // OK on the clip window leaves row 0 with one segment covering the whole file.
    EXPECT_EQ(frm->List().rowCount(Row(0)), 1) << "one segment over the whole file";
    // The preview works again with the player given back.
    SelectRows({0});
    EXPECT_TRUE(frm->PlayerBase().btnPlay->isEnabled());
}

TEST_F(MainFrmCommands, EditWindow_OpensOnTheSelectedEntryWithTheRunsWorkFolder) {
    AddTwo();
    SelectRows({0});
    ASSERT_TRUE(frm->btnEdit->isEnabled());
    bool sawEdit;
    WhenModal<TEditFrm>(sawEdit, [](TEditFrm* edit) { edit->btnOK->click(); });
    frm->btnEdit->click();
    EXPECT_TRUE(sawEdit);
    EXPECT_TRUE(messages.Messages.isEmpty()) << messages.Messages.join('|').toStdString();
    // Opening the edit window on an entry leaves the work folder in place and raises no messages.
    EXPECT_TRUE(QFileInfo(frm->WaterMarkFolder()).isDir());
}

// Inside the advanced window, three clicks on the drop-down give open, closed, open; hovering the
// group shows its tiles, and clicking the first tile closes the chooser and fills the format and
// encoder fields before OK applies it to both rows.
TEST_F(MainFrmCommands, AdvancedWindowsOwnChooser_HoveredGroupsTileRefillsTheBoxesAndOkAppliesIt) {
    AddTwo();
    SelectRows({0});
    bool sawAdvanced;
    QStringList opened;
    TFormatInfo chosen;
    WhenModal<TAdvancedfrm>(sawAdvanced, [&](TAdvancedfrm* advanced) {
        // The drop-down button toggles the chooser.
        QWidget* dropDown = advanced->btnFormat->btnDropDown;
        TformatFrm& chooser = advanced->Chooser();
        for (int click = 0; click < 3; ++click) {
            formattest::ClickAt(dropDown, dropDown->rect().center());
            opened << (chooser.IsOpen() ? "open" : "closed");
        }
        TGroupListBox* groups = chooser.lstFormat;
        const int hd = groups->RowOfOrder(kHdVideoGroup);
        // Any early cancel leaves chosen.ID at 0, so the assertion below fails and prints the
        // states gathered so far.
        if (hd < 0 || !chooser.IsOpen()) return advanced->btnCancel->click();
        formattest::PointAt(groups, groups->RowRect(hd).center());
        if (!WaitFor([&] { return chooser.ShownGroup() == kHdVideoGroup; }, 3000))
            return advanced->btnCancel->click();
        chosen = chooser.lvFormat->Tile(0);
        ClickTile(chooser, 0);
        opened << (chooser.IsOpen() ? "open" : "closed") << advanced->btnFormat->Text()
               << advanced->cbbVideoEncoder->currentText();
        advanced->btnOK->click();
    });
    frm->btnAdvanced->click();
    ASSERT_TRUE(sawAdvanced);
    ASSERT_GT(chosen.ID, 0) << opened.join(", ").toStdString();
    EXPECT_EQ(opened, QStringList({"open", "closed", "open", "closed", chosen.Name, chosen.VideoEncoder}));
    EXPECT_EQ(frm->btnFormat->currentText(), chosen.Name);
    for (int row : {0, 1}) EXPECT_EQ(frm->List().Entry(Row(row)).FormatID, chosen.ID) << row;
    EXPECT_TRUE(messages.Messages.isEmpty()) << messages.Messages.join('\n').toStdString();
}

TEST_F(MainFrmCommands, Merge_ByKeyMenuPopupOrButton_MakesAGroupThatKeepsPictureAndSound) {
    // a.mp4 (5 s with sound) and a sound file of 3 s: the merge has a part without picture.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Ctrl+M",
         [this] {
             frm->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
             frm->VSTFile->setFocus();
             QTest::keyClick(frm->VSTFile, Qt::Key_M, Qt::ControlModifier);
         }},
        {"Edit menu",
         [this] {
             QMenu* edit = frm->findChild<QMenu*>("mnuEdit");
             ASSERT_NE(edit, nullptr);
             ASSERT_TRUE(edit->actions().contains(frm->actMerge));
             frm->actMerge->trigger();
         }},
        {"list pop-up",
         [this] {
             ASSERT_TRUE(frm->mnuPopup->actions().contains(frm->actMerge));
             frm->actMerge->trigger();
         }},
        {"button", [this] { frm->btnMerge->click(); }},
    };
    const QString clip = dir.File("a.mp4");
    ASSERT_TRUE(QFile::copy(Clip5s(), clip));
    for (const auto& [name, merge] : ways) {
        SCOPED_TRACE(name);
        // The list is cleared for each way, so the new group always becomes row 2.
        frm->actClearAll->trigger();
        AddFiles({clip, Wav3s()});
        ASSERT_EQ(frm->List().rowCount(), 2);
        SelectRows({0, 1});
        ASSERT_TRUE(frm->actMerge->isEnabled());
        ASSERT_TRUE(frm->btnMerge->isEnabled());
        EXPECT_FALSE(frm->btnMerge->accessibleName().isEmpty());
        merge();
        // Merging adds the group as a third top row holding both entries as its two children.
        ASSERT_EQ(frm->List().rowCount(), 3);
        const QModelIndex group = Row(2);
        EXPECT_EQ(frm->List().NodeKind(group), TFileListModel::TNodeKind::MergeGroup);
        EXPECT_EQ(frm->List().rowCount(group), 2);
        EXPECT_TRUE(messages.Messages.isEmpty()) << messages.Messages.join('|').toStdString();
    }

    // The last group converts into one file with the picture and the sound of 8 s.
    const QString out = frm->List().Entry(Row(2)).OutputFileName;
    // The 5 s clip and the 3 s sound file make 8 s in the output, and the container, its picture
    // and its sound must each last 8 s within 0.3 s.
    ConvertWatchingRows();
    ASSERT_EQ(messages.Messages, QStringList("File conversion is completed!")) << Log();
    EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), 8.0, 0.3);
    EXPECT_NEAR(testsupport::ProbeValue(out, "stream=duration", "v:0").toDouble(), 8.0, 0.3);
    EXPECT_NEAR(testsupport::ProbeValue(out, "stream=duration", "a:0").toDouble(), 8.0, 0.3);
}
