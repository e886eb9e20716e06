// The list's in-place rename editor: what ends it, what it refuses, where it lies.

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <functional>

#include "FileListViewTesting.h"

namespace {

// Tests call Prepare first, then select and focus an entry themselves, because Prepare clears
// whatever selection adding the files left behind.
struct RenameFixture : ListViewFixture {
    QModelIndex Video, Tone;

    // Fails when either file was refused or the window was never exposed or made active; the cases
    // check the editor's keyboard focus, which needs the active window.
    bool Prepare() {
        Video = AddFile(ListVideo());
        Tone = AddFile(ListTone());
        List.ClearSelection();
        if (!Video.isValid() || !Tone.isValid() || !Show()) return false;
        Window.activateWindow();
        return QTest::qWaitForWindowActive(&Window);
    }

    // The output's file name.
    QString OutName(const QModelIndex& index) const {
        // OutputFileName holds the output folder followed by the name, so cutting
        // Out.Path().size() characters off the front leaves only the name, e.g. "<out
        // folder>holiday.mp4" gives "holiday.mp4".
        return List.Entry(index).OutputFileName.mid(Out.Path().size());
    }

    // Moves the real pointer to the widget's centre in global coordinates, for the cases whose
    // outcome depends on where the mouse is when focus or the active window changes.
    void PutCursor(QWidget* widget) { QCursor::setPos(widget->mapToGlobal(widget->rect().center())); }
};

// Each case opens the editor on the video with its base name wholly selected, acts on it, then
// checks the video's output name, whether the editor is still open, which row has the focus, and
// that the tone kept its own name.
TEST(FileListViewRename, EndingTheEdit) {
    ASSERT_TRUE(ListViewFixture::LoadLibraries());
    struct Case {
        const char* Name;
        std::function<void(RenameFixture&, QLineEdit*)> Act;
        QString Expected;  // the video's output file name afterwards
        // True only for the cases in which the editor must survive the action.
        bool StaysOpen = false;
        // Row of the list's focused entry afterwards: 0 is the video, 1 the tone.
        int FocusedRow = 0;
    } cases[] = {
        {"Enter accepts",
         [](RenameFixture&, QLineEdit* e) {
             // Typing replaces the selected base name; the extension never shows in the editor and
             // is put back on accept.
             QTest::keyClicks(e, "holiday");
             QTest::keyClick(e, Qt::Key_Return);
         },
         "holiday.mp4"},
        {"Escape cancels",
         [](RenameFixture&, QLineEdit* e) {
             QTest::keyClicks(e, "holiday");
             QTest::keyClick(e, Qt::Key_Escape);
         },
         "listview_clip.mp4"},
        {"typed and pasted refused characters never reach the text",
         [](RenameFixture&, QLineEdit* e) {
             // "/" and ":" are dropped as they are typed, so "new/na:me" becomes "newname"; a
             // pasted text holding a refused character is dropped whole, while "-2" is appended
             // normally.
             QTest::keyClicks(e, "new/na:me");
             EXPECT_EQ(e->text(), "newname");
             QGuiApplication::clipboard()->setText("a/b");
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
             EXPECT_EQ(e->text(), "newname");
             QGuiApplication::clipboard()->setText("-2");
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
             EXPECT_EQ(e->text(), "newname-2");
             // The keypad Enter key accepts just as Return does.
             QTest::keyClick(e, Qt::Key_Enter);
         },
         "newname-2.mp4"},
        {"the name of another entry gets a number",
         [](RenameFixture&, QLineEdit* e) {
             // "listview_tone" is already the tone's output base name, so the video gets "(1)"
             // before its extension and the tone stays "listview_tone.mp4".
             QTest::keyClicks(e, "listview_tone");
             QTest::keyClick(e, Qt::Key_Return);
         },
         "listview_tone(1).mp4"},
        {"an empty name changes nothing",
         [](RenameFixture&, QLineEdit* e) {
             // Delete removes the selected name and leaves the editor empty; accepting that keeps
             // the old name.
             QTest::keyClick(e, Qt::Key_Delete);
             QTest::keyClick(e, Qt::Key_Return);
         },
         "listview_clip.mp4"},
        {"focus to a control outside the list accepts",
         [](RenameFixture& f, QLineEdit* e) {
             QTest::keyClicks(e, "moved");
             // The pointer is moved onto the other control before it takes the focus, so focus
             // leaves for a control outside the list.
             f.PutCursor(f.Other);
             f.Other->setFocus(Qt::MouseFocusReason);
         },
         "moved.mp4"},
        {"a column resize accepts",
         [](RenameFixture& f, QLineEdit* e) {
             QTest::keyClicks(e, "wide");
             QHeaderView* header = f.View->header();
             // Widening a column that is not the last by 20 pixels ends the edit and keeps the
             // typed name.
             header->resizeSection(TFileListModel::ColDuration,
                                   header->sectionSize(TFileListModel::ColDuration) + 20);
         },
         "wide.mp4"},
        {"the last column following the list's width keeps the edit",
         [](RenameFixture& f, QLineEdit* e) {
             QTest::keyClicks(e, "narrow");
             // Only the width changes, so only the last column follows it; processing the events
             // lets that relayout happen before the checks, and the editor stays open with nothing
             // renamed yet.
             f.View->resize(f.View->width() - 60, f.View->height());
             QCoreApplication::processEvents();
         },
         "listview_clip.mp4", true},
        {"Down accepts and moves the focus",
         [](RenameFixture&, QLineEdit* e) {
             QTest::keyClicks(e, "down");
             // Down ends the edit with the typed name and moves the focus from row 0 to row 1.
             QTest::keyClick(e, Qt::Key_Down);
         },
         "down.mp4", false, 1},
        {"a window switch with the mouse on the list keeps the edit",
         [](RenameFixture& f, QLineEdit* e) {
             QTest::keyClicks(e, "kept");
             f.PutCursor(f.View);
             // The second window lies away from the main one and is destroyed when the lambda
             // returns, before the checks run.
             QWidget elsewhere;
             elsewhere.setGeometry(700, 0, 100, 100);
             elsewhere.show();
             elsewhere.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
         },
         "listview_clip.mp4", true},
    };
    // A fresh fixture per case keeps names, selection and focus from carrying into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RenameFixture f;
        ASSERT_TRUE(f.Prepare());
        f.List.Select(f.Video);
        f.List.SetFocused(f.Video);
        ASSERT_TRUE(f.View->StartRename());
        QLineEdit* editor = f.View->RenameEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "listview_clip");
        EXPECT_EQ(editor->selectedText(), "listview_clip");
        // The editor's focus is checked only once the window is active again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.Window));
        ASSERT_TRUE(editor->hasFocus());
        c.Act(f, editor);
        EXPECT_EQ(f.OutName(f.Video), c.Expected);
        EXPECT_EQ(f.View->RenameEditor() != nullptr, c.StaysOpen);
        EXPECT_EQ(f.List.Focused().row(), c.FocusedRow);
        EXPECT_EQ(f.OutName(f.Tone), "listview_tone.mp4");
    }
}

// F2 opens the editor only when exactly one row is selected; Delete emits DeleteKeyPressed only
// when something is selected and removes nothing itself.
TEST(FileListViewRename, Keys_F2OpensForOneSelectedRowDelAsksOnlyWithASelection) {
    ASSERT_TRUE(ListViewFixture::LoadLibraries());
    RenameFixture f;
    ASSERT_TRUE(f.Prepare());
    int deleteAsked = 0;
    QObject::connect(f.View, &TFileListView::DeleteKeyPressed, [&] { ++deleteAsked; });
    f.View->setFocus();

    f.List.Select(f.Video);
    f.List.Select(f.Tone);
    // With two rows selected F2 opens nothing, yet Delete still asks once.
    QTest::keyClick(f.View, Qt::Key_F2);
    EXPECT_EQ(f.View->RenameEditor(), nullptr);
    QTest::keyClick(f.View, Qt::Key_Delete);
    EXPECT_EQ(deleteAsked, 1);

    f.List.ClearSelection();
    // With no selection Delete asks nothing, so the count stays at 1.
    QTest::keyClick(f.View, Qt::Key_Delete);
    EXPECT_EQ(deleteAsked, 1);
    f.List.Select(f.Tone);
    QTest::keyClick(f.View, Qt::Key_F2);
    ASSERT_NE(f.View->RenameEditor(), nullptr);
    EXPECT_EQ(f.View->RenameEditor()->text(), "listview_tone");
    EXPECT_EQ(f.List.rowCount(), 2);  // the list leaves removing to its owner
}

TEST(FileListViewRename, EditorLiesOverTheNameInBothViews) {
    ASSERT_TRUE(ListViewFixture::LoadLibraries());
    RenameFixture f;
    ASSERT_TRUE(f.Prepare());
    // Opens the editor on one entry, reads its geometry and cancels, so every measurement starts
    // from a closed editor; an empty rect comes back when StartRename refuses.
    auto open = [&](const QModelIndex& index) -> QRect {
        f.List.ClearSelection();
        f.List.Select(index);
        f.List.SetFocused(index);
        if (!f.View->StartRename()) return QRect();
        const QRect place = f.View->RenameEditor()->geometry();
        f.View->CancelRename();
        return place;
    };
    const QRect videoRow = f.View->visualRect(f.Video);
    QRect editor = open(f.Video);
    // In the thumbnail view the editor starts a fixed distance right of the row's cell and reaches
    // the row's right edge; the video's editor ends a fixed distance below the row's top.
    EXPECT_EQ(editor.left() - f.View->RowLayout(f.Video).Cell.left(), 73);
    EXPECT_EQ(editor.top() + editor.height(), videoRow.top() + 27 + 2);
    EXPECT_EQ(editor.right(), videoRow.right());

    const QRect toneRow = f.View->visualRect(f.Tone);
    editor = open(f.Tone);
    EXPECT_EQ(editor.left() - f.View->RowLayout(f.Tone).Cell.left(), 75);
    // The tone's editor is instead centred on its row, within one pixel.
    EXPECT_LE(std::abs(editor.center().y() - toneRow.center().y()), 1);
    EXPECT_EQ(editor.right(), toneRow.right());

    f.View->SetThumbnailView(false);
    const QRect smallRow = f.View->visualRect(f.Video);
    editor = open(f.Video);
    // In the small-icon view the editor starts exactly where the row layout puts the name.
    EXPECT_EQ(editor.left(), f.View->RowLayout(f.Video).Name.left());
    EXPECT_LE(std::abs(editor.center().y() - smallRow.center().y()), 1);
    EXPECT_EQ(editor.right(), smallRow.right());

    // Merge members have no check box and no editor.
    f.List.Select(f.Tone);
    // The tone is selected before MakeMergeGroup, and the group's first child is then used as the
    // member to rename.
    const QModelIndex group = f.List.MakeMergeGroup(f.Out.Path());
    ASSERT_TRUE(group.isValid());
    f.List.ClearSelection();
    const QModelIndex member = f.List.index(0, 0, group);
    f.List.Select(member);
    f.List.SetFocused(member);
    // A merge member refuses the rename and no editor appears.
    EXPECT_FALSE(f.View->StartRename());
    EXPECT_EQ(f.View->RenameEditor(), nullptr);
}

}  // namespace
