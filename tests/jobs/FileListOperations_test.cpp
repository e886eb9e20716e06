/*
 * Tests the list's bulk operations: applying and reapplying formats, listing format IDs, moving
 * the output folder, duplicating rows, check boxes, removal signals, focus, and copying an entry's
 * settings back into the current options. Most tests start from MakeMixedList, a layout of files,
 * segments and a merge group, so each operation meets every node kind. Merge members are left out
 * of format changes, renames, folder moves and check boxes, and the tests check that exclusion
 * each time.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FileListTesting.h"
#include "profiles/ProfileState.h"

namespace {

class FileListOperations : public ::testing::Test, public FileListFixture {
protected:
    // Two files, the first cut into two segments, and a merge group of both files.
    void MakeMixedList() {
        // Afterwards row 0 is a with segments Child(0,0) and Child(0,1), row 1 is b, and row 2 is
        // the group with members a and b: seven nodes in all.
        Add("/media/a.avi");
        Add("/media/b.avi");
        Cut(Top(0), 2);
        List.Select(Top(0));
        List.Select(Top(1));
        List.MakeMergeGroup("/out/");
        List.ClearSelection();
    }
};

TEST_F(FileListOperations, ApplyToEntries_SelectedOnlyTouchesSelectedRowsAndNeverMembers) {
    MakeMixedList();
    SetFormat(1003, ".mkv", "MKV H.264");
    List.Select(Child(0, 1));
    List.Select(Top(1));
    // The true argument limits the change to selected rows: one segment and b.
    List.ApplyToEntries(true);
    EXPECT_EQ(List.Entry(Top(0)).FormatID, 1001);
    EXPECT_EQ(List.Entry(Child(0, 0)).FormatID, 1001);
    EXPECT_EQ(List.Entry(Child(0, 1)).FormatID, 1003);
    EXPECT_EQ(Out(Child(0, 1)), "/out/a(2).mkv") << "its name, with the format's extension";
    EXPECT_EQ(List.Entry(Top(1)).FormatID, 1003);
    EXPECT_EQ(List.Entry(Top(2)).FormatID, 1001);

    List.ApplyToEntries(false);
    // Five IDs, one per node, each followed by a comma: the file a, its two segments, b and the
    // group; the two members are left out.
    EXPECT_EQ(List.FormatIdList(), "1003,1003,1003,1003,1003,");
    // Every entry keeps its name, the group its own; only the extension follows the format.
    // Members keep their settings and names.
    EXPECT_EQ(Out(Top(0)), "/out/a.mkv");
    EXPECT_EQ(Out(Child(0, 0)), "/out/a(1).mkv");
    EXPECT_EQ(Out(Child(0, 1)), "/out/a(2).mkv");
    EXPECT_EQ(Out(Top(2)), "/out/Merge_1.mkv");
    EXPECT_EQ(List.Entry(Child(2, 0)).FormatID, 1001);
    EXPECT_EQ(Out(Child(2, 0)), "/media/a.avi");
}

TEST_F(FileListOperations, ReapplyFormats_MatchesWholeIdsOfTheList) {
    Add("/media/a.avi");
    SetFormat(1, ".avi", "One");
    Add("/media/b.avi");
    SetFormat(4001, ".mov", "Mine");
    Add("/media/c.avi");
    // Each Add takes the current format, so the three entries record 1001, 1 and 4001 in that
    // order.
    EXPECT_EQ(List.FormatIdList(), "1001,1,4001,");

    SetFormat(4001, ".mp4", "Mine changed");
    // "1" occurs inside "1001" and "4001" but is not one of the IDs.
    List.ReapplyFormats("1001,4001,");
    EXPECT_EQ(List.Entry(Top(0)).FormatName, "Mine changed");
    EXPECT_EQ(List.Entry(Top(1)).FormatName, "One");
    EXPECT_EQ(List.Entry(Top(2)).FormatName, "Mine changed");
    // The reapplied format's new extension also renames the output.
    EXPECT_EQ(Out(Top(2)), "/out/c.mp4");

    SetFormat(1, ".wmv", "One changed");
    List.ReapplyFormat(1);
    EXPECT_EQ(List.Entry(Top(1)).FormatName, "One changed");
    EXPECT_EQ(List.Entry(Top(0)).FormatName, "Mine changed");
}

TEST_F(FileListOperations, FormatIdList_SkipsMergeMembers) {
    MakeMixedList();
    EXPECT_EQ(List.FormatIdList(), "1001,1001,1001,1001,1001,");
    // Seven nodes: three top rows, two segments and two members.
    EXPECT_EQ(List.TotalCount(), 7);
}

TEST_F(FileListOperations, RetargetOutputFolder_MovesEveryNameButMembers) {
    MakeMixedList();
    List.Rename(Top(1), "custom");
    // The folder is given without a trailing delimiter; custom names and the group's name move
    // unchanged.
    List.RetargetOutputFolder("/elsewhere");
    EXPECT_EQ(Out(Top(0)), "/elsewhere/a.mp4");
    EXPECT_EQ(Out(Child(0, 1)), "/elsewhere/a(2).mp4");
    EXPECT_EQ(Out(Top(1)), "/elsewhere/custom.mp4");
    EXPECT_EQ(Out(Top(2)), "/elsewhere/Merge_1.mp4");
    // Members keep their source path as output.
    EXPECT_EQ(Out(Child(2, 1)), "/media/b.avi");
}

TEST_F(FileListOperations, DuplicateSelected_CopiesTopRowsWithMembersButNotSegments) {
    MakeMixedList();
    List.Entry(Top(0)).Brightness = 30;
    List.SetChecked(Top(0), false);
    List.Select(Top(0));
    List.Select(Top(2));
    List.Select(Child(0, 0));  // a selected segment is not duplicated
    QSignalSpy scrolled(&List, &TFileListModel::ScrollToRequested);
    // Top rows a and the group are copied; the selected segment is not.
    List.DuplicateSelected();

    ASSERT_EQ(List.rowCount(), 5);
    const QModelIndex file = Top(3);
    EXPECT_EQ(List.Entry(file).FileName, "/media/a.avi");
    EXPECT_EQ(List.Entry(file).Brightness, 30);
    // The copy keeps a's settings but gets a fresh name: a, a(1) and a(2) are taken by a and its
    // segments, so a(3). It comes back checked and without segments even though a was unchecked.
    EXPECT_EQ(Out(file), "/out/a(3).mp4");
    EXPECT_TRUE(List.IsChecked(file));
    EXPECT_EQ(List.rowCount(file), 0);

    const QModelIndex group = Top(4);
    EXPECT_EQ(List.NodeKind(group), TFileListModel::TNodeKind::MergeGroup);
    EXPECT_EQ(List.rowCount(group), 2);
    EXPECT_FALSE(List.HasCheckBox(List.index(0, 0, group)));
    // The group's copy is named from its first member's source, a(4), while its title stays
    // Merge_1.mp4.
    EXPECT_EQ(Out(group), "/out/a(4).mp4");
    EXPECT_EQ(List.Entry(group).Title, "Merge_1.mp4");

    ASSERT_EQ(scrolled.count(), 1);
    // One scroll request, pointing at the first copy.
    EXPECT_EQ(scrolled.at(0).at(0).value<QModelIndex>(), file);
    // The copy is a record of its own.
    List.Entry(file).Thumbnail.fill(Qt::red);
    EXPECT_NE(List.Entry(Top(0)).Thumbnail.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(FileListOperations, SetAllChecks_AndAnyChecked) {
    MakeMixedList();
    // After MakeMixedList the cut unchecked a, the merge unchecked b, and the group stays checked.
    EXPECT_TRUE(List.AnyChecked());
    List.SetAllChecks(false);
    EXPECT_FALSE(List.AnyChecked());
    for (int row = 0; row < List.rowCount(); ++row) EXPECT_FALSE(List.IsChecked(Top(row)));

    // A checked segment under an unchecked file still gives something to convert.
    List.setData(Child(0, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(List.AnyChecked());
    List.SetChecked(Child(0, 1), false);
    EXPECT_FALSE(List.AnyChecked());

    List.SetAllChecks(true);
    EXPECT_TRUE(List.IsChecked(Child(0, 0)));
    EXPECT_TRUE(List.IsChecked(Top(2)));
    EXPECT_FALSE(List.IsChecked(Child(2, 0)));  // members have no check box
    // Setting a check state on a member is refused.
    EXPECT_FALSE(List.setData(Child(2, 0), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(FileListOperations, CheckChanges_SignalOnlyRealChanges) {
    Add("/media/a.avi");
    QSignalSpy changed(&List, &QAbstractItemModel::dataChanged);
    List.SetChecked(Top(0), true);
    // The entry is already checked after Add, so no dataChanged is sent.
    EXPECT_EQ(changed.count(), 0);
    List.SetChecked(Top(0), false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), Top(0));
    EXPECT_EQ(List.data(Top(0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(FileListOperations, Removal_SignalsRowsAndKeepsSelectionConsistent) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    Add("/media/c.avi");
    List.Select(Top(0));
    List.Select(Top(2));
    List.SetFocused(Top(2));
    QSignalSpy removed(&List, &QAbstractItemModel::rowsRemoved);
    List.RemoveSelected();
    // Rows 0 and 2 are not adjacent, so two rowsRemoved signals come, one per row.
    EXPECT_EQ(removed.count(), 2);
    ASSERT_EQ(List.rowCount(), 1);
    EXPECT_EQ(List.Entry(Top(0)).FileName, "/media/b.avi");
    EXPECT_EQ(List.SelectedCount(), 0);
    // Names freed by removal are free again.
    Add("/media/a.avi");
    // The output a.mp4 was freed, so the new entry takes it without a counter.
    EXPECT_EQ(Out(Top(1)), "/out/a.mp4");
    List.Clear();
    EXPECT_EQ(List.rowCount(), 0);
    EXPECT_FALSE(List.AnyChecked());
}

TEST_F(FileListOperations, FocusedTopEntry_IsTheParentOfAFocusedChild) {
    Add("/media/a.avi");
    Cut(Top(0), 2);
    // Nothing is focused yet, so there is no top entry.
    EXPECT_FALSE(List.FocusedTopEntry().isValid());
    List.SetFocused(Child(0, 1));
    EXPECT_EQ(List.Focused(), Child(0, 1));
    EXPECT_EQ(List.FocusedTopEntry(), Top(0));
    List.SetFocused(List.index(0, TFileListModel::ColFormat));
    // Focus on another column of a top row still maps to that row at column 0.
    EXPECT_EQ(List.FocusedTopEntry(), Top(0));
}

TEST_F(FileListOperations, LoadCurrentFromEntry_TurnsFollowFlagsIntoKeepOriginal) {
    // The current options at the moment of each Add go into the entry.
    Current.Resolution = "640x360";
    Current.VideoBitRate = 1500;
    Add("/media/a.avi");
    Current.Resolution = kKeepOriginal;
    Current.VideoBitRate = -1;
    Add("/media/b.avi");
    TFileOption c;
    c.Reset(false);
    // The entry's settings, its format ID and an audio rate of 128 are copied into c.
    ASSERT_TRUE(List.LoadCurrentFromEntry(Top(0), c));
    EXPECT_EQ(c.Resolution, "640x360");
    EXPECT_EQ(c.VideoBitRate, 1500);
    EXPECT_EQ(c.FormatID, 1001);
    EXPECT_EQ(c.AudioBitRate, 128);
    ASSERT_TRUE(List.LoadCurrentFromEntry(Top(1), c));
    // Keep-original values stored in the entry come back unchanged.
    EXPECT_EQ(c.Resolution, kKeepOriginal);
    EXPECT_EQ(c.VideoBitRate, -1);

    List.Select(Top(0));
    List.Select(Top(1));
    const QModelIndex group = List.MakeMergeGroup("/out/");
    // A merge member has no settings of its own to load, so the call fails.
    EXPECT_FALSE(List.LoadCurrentFromEntry(List.index(0, 0, group), c));

    // The program's form writes the profile state's current settings.
    ASSERT_TRUE(List.LoadCurrentFromEntry(Top(0)));
    EXPECT_EQ(Profiles.CurrentOptions.Resolution, "640x360");
}

}  // namespace
