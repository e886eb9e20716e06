/*
 * Tests how the list builds merge groups from selected rows and how removing members, groups,
 * files and segments reshapes the list afterwards. Each test adds sources through the fixture's
 * Add, selects rows, then calls MakeMergeGroup or RemoveSelected and checks rows, entries, check
 * states and selection. Lengths go to Add in seconds and come back as microseconds, so two 10 s
 * files make a 20000000 group. Top and Child from the fixture address top rows and their children.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FileListTesting.h"

namespace {

class FileListMerge : public ::testing::Test, public FileListFixture {
protected:
    // Clears the selection first because MakeMergeGroup merges whatever is selected; the returned
    // index is invalid when nothing could be merged.
    QModelIndex MergeRows(std::initializer_list<int> rows, const QString& folder = "/out/") {
        List.ClearSelection();
        for (int row : rows) List.Select(Top(row));
        return List.MakeMergeGroup(folder);
    }
};

TEST_F(FileListMerge, MakeMergeGroup_SumsDurationsTitlesAndUnchecksSources) {
    Add("/media/a.avi", 10);
    Add("/media/b.avi", 10);
    const QModelIndex group = MergeRows({0, 1});
    ASSERT_TRUE(group.isValid());
    const TFileOption& g = List.Entry(group);
    // The group is appended after its sources, so two files at rows 0 and 1 put it at row 2.
    EXPECT_EQ(group.row(), 2);
    EXPECT_TRUE(g.IsMerge);
    EXPECT_EQ(List.NodeKind(group), TFileListModel::TNodeKind::MergeGroup);
    EXPECT_EQ(g.Duration, 20000000);
    // The title comes from the merge counter, 1 for the first group, plus the format's extension;
    // the output path joins it to the folder argument.
    EXPECT_EQ(g.Title, "Merge_1.mp4");
    EXPECT_EQ(g.OutputFileName, "/out/Merge_1.mp4");
    // The group takes its file name, resolution and format from its first member.
    EXPECT_EQ(g.FileName, "/media/a.avi");
    EXPECT_EQ(g.SourceResolution, "320x240");
    EXPECT_EQ(g.FormatID, 1001);
    EXPECT_TRUE(List.IsChecked(group));
    EXPECT_FALSE(List.IsChecked(Top(0)));
    EXPECT_FALSE(List.IsChecked(Top(1)));
    // Only the group is selected afterwards.
    EXPECT_TRUE(List.IsSelected(group));
    EXPECT_EQ(List.SelectedCount(), 1);

    // Members are children in list order; they have no check box, and their output text is their
    // source file name.
    ASSERT_EQ(List.rowCount(group), 2);
    for (int i = 0; i < 2; ++i) {
        const QModelIndex member = List.index(i, 0, group);
        EXPECT_EQ(List.NodeKind(member), TFileListModel::TNodeKind::MergeMember);
        EXPECT_FALSE(List.HasCheckBox(member));
        EXPECT_FALSE(List.data(member, Qt::CheckStateRole).isValid());
        EXPECT_EQ(Out(member), List.Entry(member).FileName);
    }
    EXPECT_EQ(List.Entry(List.index(1, 0, group)).FileName, "/media/b.avi");

    Add("/media/c.avi", 60);
    Add("/media/d.avi", 90);
    // The first group holds row 2, so the new files sit at rows 3 and 4; the counter gives 2 and
    // the length is 60 + 90 = 150 s.
    const QModelIndex second = MergeRows({3, 4});
    EXPECT_EQ(List.Entry(second).Title, "Merge_2.mp4");
    EXPECT_EQ(List.Entry(second).Duration, 150000000);
}

TEST_F(FileListMerge, MakeMergeGroup_CounterGoesOnAfterDeletionAndNamesStayUnique) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    MergeRows({0, 1});
    // Deleting the group does not lower the counter, so the next group is number 2 again rather
    // than 1.
    List.RemoveSelected();  // the new group is the selection
    ASSERT_EQ(List.rowCount(), 2);
    // Another entry already uses the name the next group would get.
    Add("/media/Merge_2.avi");
    // The folder lacks a trailing delimiter, yet the output still lands in "/out/"; the title
    // stays Merge_2.mp4 while only the output path gets the "(1)".
    const QModelIndex group = MergeRows({0, 1}, "/out");
    EXPECT_EQ(List.Entry(group).Title, "Merge_2.mp4");
    EXPECT_EQ(Out(group), "/out/Merge_2(1).mp4");
    EXPECT_EQ(List.MergeCounter(), 2);
}

TEST_F(FileListMerge, MakeMergeGroup_TakesGroupMembersThenFilesAndSegmentsInListOrder) {
    Add("/media/a.avi", 10);
    Add("/media/b.avi", 20);
    // Merging rows 0 and 1 unchecks them, which the check-state asserts below rely on.
    MergeRows({0, 1});        // row 2
    Add("/media/c.avi", 30);  // row 3
    Add("/media/d.avi", 40);  // row 4
    Cut(Top(4), 2);
    List.ClearSelection();
    List.Select(Top(2));
    List.Select(Top(3));
    List.Select(Child(4, 1));
    // A selected group gives its members first, then the selected file and segment follow in list
    // order.
    const QModelIndex group = List.MakeMergeGroup("/out/");
    ASSERT_EQ(List.rowCount(group), 4);
    QStringList files;
    for (int i = 0; i < 4; ++i) files << List.Entry(List.index(i, 0, group)).FileName;
    EXPECT_EQ(files, QStringList({"/media/a.avi", "/media/b.avi", "/media/c.avi", "/media/d.avi"}));
    // 10 + 20 from the group's members, 30 from c, and 5 from the segment's own stretch give
    // 65000000.
    EXPECT_EQ(List.Entry(group).Duration, (10 + 20 + 30 + 5) * 1000000LL);
    // A merged segment keeps its own stretch and check box; its file keeps its check state.
    EXPECT_EQ(List.Entry(List.index(3, 0, group)).ClipStart, 5000000);
    EXPECT_TRUE(List.IsChecked(Child(4, 1)));
    EXPECT_FALSE(List.IsChecked(Top(4)));  // unchecked by the cut, not by the merge
    EXPECT_TRUE(List.IsChecked(Top(2)));   // a merged group is not unchecked
    EXPECT_FALSE(List.IsChecked(Top(3)));
}

TEST_F(FileListMerge, MakeMergeGroup_UnknownDurationMakesTheGroupUnknown) {
    // A member without a known length would cut the joined output short if it counted as nothing.
    for (const int64_t unknownLength : {int64_t(-1), kNoTime}) {
        List.Clear();
        TFileOption unknown = Source("/media/live.webm", 0);
        unknown.Duration = unknownLength;
        List.AddEntry(unknown);
        Add("/media/b.avi", 10);
        Add("/media/c.avi", 5);
        const QModelIndex group = MergeRows({0, 1, 2});
        EXPECT_EQ(List.Entry(group).Duration, -1);
        // Once the unknown member goes, the group's length is known again.
        List.ClearSelection();
        List.Select(List.index(0, 0, group));
        List.RemoveSelected();
        // The group now sits at row 3 behind the three sources; only 10 + 5 = 15 s remain.
        EXPECT_EQ(List.Entry(Top(3)).Duration, 15000000);
    }
}

TEST_F(FileListMerge, MakeMergeGroup_WithoutMergeableSelectionMakesNothing) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    const QModelIndex group = MergeRows({0, 1});
    List.ClearSelection();
    // Only members are selected, and those are not mergeable on their own.
    List.Select(List.index(0, 0, group));
    List.Select(List.index(1, 0, group));
    QSignalSpy inserted(&List, &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(List.MakeMergeGroup("/out/").isValid());
    // No rows are inserted and the counter stays at 1.
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(List.MergeCounter(), 1);
}

TEST_F(FileListMerge, RemoveFirstMember_NextMemberBecomesTheSource) {
    TFileOption a = Source("/media/a.avi", 10);
    a.Thumbnail.fill(Qt::red);
    TFileOption b = Source("/media/b.avi", 20);
    b.SourceResolution = "640x480";
    b.Thumbnail.fill(Qt::green);
    List.AddEntry(a);
    List.AddEntry(b);
    Add("/media/c.avi", 30);
    const QModelIndex group = MergeRows({0, 1, 2});
    List.ClearSelection();
    List.Select(List.index(0, 0, group));
    List.RemoveSelected();

    // With three sources the group is at row 3; b's 20 plus c's 30 give 50 s.
    const QModelIndex g = Top(3);
    ASSERT_EQ(List.rowCount(g), 2);
    EXPECT_EQ(List.Entry(g).Duration, 50000000);
    EXPECT_EQ(List.Entry(g).FileName, "/media/b.avi");
    EXPECT_EQ(List.Entry(g).SourceResolution, "640x480");
    // The thumbnail, like the file name and resolution, switches to the new first member.
    EXPECT_EQ(List.Entry(g).Thumbnail.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(List.Entry(g).Title, "Merge_1.mp4");  // its name is kept
}

TEST_F(FileListMerge, RemoveMiddleMember_OnlyShortensTheGroup) {
    Add("/media/a.avi", 10);
    Add("/media/b.avi", 20);
    Add("/media/c.avi", 30);
    const QModelIndex group = MergeRows({0, 1, 2});
    List.ClearSelection();
    List.Select(List.index(1, 0, group));
    List.Select(Top(0));  // an ordinary row goes at the same time
    // A member and a top row go in the same call; the group moves from row 3 to row 2 and keeps 10
    // + 30 = 40 s.
    List.RemoveSelected();
    ASSERT_EQ(List.rowCount(), 3);
    const QModelIndex g = Top(2);
    EXPECT_EQ(List.Entry(g).Duration, 40000000);
    EXPECT_EQ(List.Entry(g).FileName, "/media/a.avi");
    EXPECT_EQ(List.rowCount(g), 2);
}

TEST_F(FileListMerge, RemoveAllMembers_RemovesTheGroup) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    const QModelIndex group = MergeRows({0, 1});
    List.ClearSelection();
    List.Select(List.index(0, 0, group));
    List.Select(List.index(1, 0, group));
    List.RemoveSelected();
    EXPECT_EQ(List.rowCount(), 2);
    // TotalCount matching rowCount shows the empty group left no nodes behind.
    EXPECT_EQ(List.TotalCount(), 2);
}

TEST_F(FileListMerge, RemoveSelectedGroup_TakesItsMembersAlong) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    const QModelIndex group = MergeRows({0, 1});
    // MergeRows left the group selected; adding one of its members must not remove anything twice.
    List.Select(List.index(0, 0, group));  // group and one member selected
    List.RemoveSelected();
    EXPECT_EQ(List.rowCount(), 2);
    EXPECT_EQ(List.SelectedCount(), 0);
}

TEST_F(FileListMerge, RemoveFile_TakesItsSegmentsAlongAndKeepsOthers) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    Cut(Top(0), 3);
    Cut(Top(1), 2);
    List.Select(Top(0));
    List.Select(Child(1, 0));
    // Removing a drops its three segments; only the chosen segment of b goes with it.
    List.RemoveSelected();
    ASSERT_EQ(List.rowCount(), 1);
    EXPECT_EQ(List.Entry(Top(0)).FileName, "/media/b.avi");
    ASSERT_EQ(List.rowCount(Top(0)), 1);
    // The segment left under b is titled Part_1.
    EXPECT_EQ(List.Entry(Child(0, 0)).Title, "Part_1");
}

}  // namespace
