// The list model under a real tree view: what the user selects, checks and renames in the view is
// what the list operations see.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include "FileListTesting.h"

namespace {

// Three files of 10, 20 and 30 s; the third is cut into two 5 s parts. They are shown fully
// expanded in a real tree view.
class FileListView : public ::testing::Test, public FileListFixture {
protected:
    void SetUp() override {
        Add("/media/a.avi", 10);
        Add("/media/b.avi", 20);
        Add("/media/c.avi", 30);
        Cut(Top(2), 2);
        View.setModel(&List);
        // The view has to share the list's own selection model, or SelectedCount, MakeMergeGroup
        // and RemoveSelected would not see what was clicked.
        View.setSelectionModel(List.SelectionModel());
        View.setSelectionBehavior(QAbstractItemView::SelectRows);
        View.setSelectionMode(QAbstractItemView::ExtendedSelection);
        View.setEditTriggers(QAbstractItemView::EditKeyPressed);
        View.resize(700, 400);
        View.expandAll();
        View.show();
        // Clicks aim at visualRect centres, which only mean something once the window is shown and
        // laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
    }

    void Click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(View.viewport(), Qt::LeftButton, modifiers, View.visualRect(index).center());
    }

    QTreeView View;
};

// With SelectRows, a click on any column selects the whole row. The third Ctrl-click picks part 1
// of c, so the focused top entry becomes c.
TEST_F(FileListView, RowsPickedInTheViewAreMerged) {
    Click(List.index(0, TFileListModel::ColDuration));
    Click(List.index(1, TFileListModel::ColFormat), Qt::ControlModifier);
    Click(List.index(1, TFileListModel::ColDuration, Top(2)), Qt::ControlModifier);
    EXPECT_EQ(List.SelectedCount(), 3);
    EXPECT_EQ(List.FocusedTopEntry(), Top(2));

    const QModelIndex group = List.MakeMergeGroup("/out/");
    ASSERT_TRUE(group.isValid());
    EXPECT_EQ(List.rowCount(group), 3);
    // The group lasts as long as its members: a, b and the one chosen 5 s part make 10 + 20 + 5 =
    // 35 s.
    EXPECT_EQ(List.Entry(group).Duration, (10 + 20 + 5) * 1000000LL);
    EXPECT_TRUE(View.selectionModel()->isRowSelected(group.row(), QModelIndex()));

    View.expandAll();
    // Removing member a leaves top row 3 reporting b's file and 20 + 5 = 25 s, so the group's name
    // and length follow its remaining members.
    Click(List.index(0, 0, group));
    List.RemoveSelected();
    EXPECT_EQ(List.Entry(Top(3)).FileName, "/media/b.avi");
    EXPECT_EQ(List.Entry(Top(3)).Duration, 25000000);
}

TEST_F(FileListView, CheckBoxesClickedInTheViewCount) {
    List.SetAllChecks(false);
    EXPECT_FALSE(List.AnyChecked());
    // The check box sits at the left of the name cell.
    const QRect cell = View.visualRect(List.index(1, 0, Top(2)));
    QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(cell.left() + View.style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3,
                             cell.center().y()));
    EXPECT_TRUE(List.IsChecked(Child(2, 1)));
    EXPECT_TRUE(List.AnyChecked());
}

TEST_F(FileListView, RenameInTheViewsEditorKeepsNamesUnique) {
    Click(List.index(1, 0));
    // F2 is the only edit trigger set in SetUp. The editor offers the bare name "b", without the
    // folder or extension.
    QTest::keyClick(View.viewport(), Qt::Key_F2);
    auto* editor = View.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "b");
    editor->setText("a");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits through a queued call
    // "a" is already taken by /out/a.mp4, so the renamed entry gets "(1)" added before its
    // extension.
    EXPECT_EQ(Out(Top(1)), "/out/a(1).mp4");
    EXPECT_EQ(List.data(List.index(1, 0), Qt::DisplayRole).toString(), "a(1).mp4");
}

}  // namespace
