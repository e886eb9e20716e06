/*
 * Tests how clip editor rows are written back as segments of a file in the file list model.
 * FillClipList copies a file's segments into the clip list, PutClip sets a row by index,
 * ClearClipList empties the list, and WriteBackClips replaces the file's segment children with the
 * list. The fixture's Source, Add, Cut, Top, Child and Out helpers build entries and read outputs.
 * NextPartNumber, the number after the largest Part_ title, is checked too.
 */
#include <gtest/gtest.h>

#include "FileListTesting.h"

namespace {

class ClipList : public ::testing::Test, public FileListFixture {
protected:
    // Whole seconds become µs: a start of 20 gives 20'000'000.
    static TFileOption Clip(const QString& title, int startSeconds, int seconds) {
        TFileOption r;
        r.Reset(true);
        r.Title = title;
        r.ClipStart = int64_t(startSeconds) * 1000000;
        r.Duration = int64_t(seconds) * 1000000;
        return r;
    }
};

// Writing back onto a file with no segments makes each new segment checked and unchecks the file.
// It empties the clip list and copies the source's fields into every segment. Segment outputs are
// numbered after the file's own a.mp4: a(1), then a(2).
TEST_F(ClipList, WriteBack_NewSegmentsAreCheckedAndTheFileUnchecked) {
    TFileOption source = Source("/media/a.avi", 60);
    source.SourceVideoBitRate = 1200;
    List.AddEntry(source);
    const QModelIndex file = Top(0);
    List.SetFocused(file);
    List.FillClipList(file);
    // A file with no segments fills an empty list, and with nothing cut the next part is 0.
    EXPECT_TRUE(List.ClipList().empty());
    EXPECT_EQ(List.NextPartNumber(), 0);

    TFileOption first = Clip("Part_0", 0, 10);
    first.Thumbnail.fill(Qt::blue);
    List.PutClip(0, first);
    List.PutClip(1, Clip("Part_1", 20, 15));
    List.WriteBackClips();

    EXPECT_TRUE(List.ClipList().empty());
    EXPECT_FALSE(List.IsChecked(file));
    ASSERT_EQ(List.rowCount(file), 2);
    const TFileOption& s0 = List.Entry(Child(0, 0));
    const TFileOption& s1 = List.Entry(Child(0, 1));
    EXPECT_TRUE(List.IsChecked(Child(0, 0)));
    EXPECT_TRUE(List.IsChecked(Child(0, 1)));
    EXPECT_EQ(List.NodeKind(Child(0, 0)), TFileListModel::TNodeKind::Segment);
    EXPECT_EQ(s1.FileName, "/media/a.avi");
    EXPECT_EQ(s1.Title, "Part_1");
    EXPECT_EQ(s1.ClipStart, 20000000);
    EXPECT_EQ(s1.StartTime, 20000000);
    EXPECT_EQ(s1.Duration, 15000000);
    EXPECT_EQ(s1.SourceVideoBitRate, 1200);
    EXPECT_EQ(s1.VideoBitRate, 1200);  // current settings follow the source rate
    EXPECT_EQ(s1.SourceResolution, "320x240");
    EXPECT_EQ(s1.FormatID, 1001);
    EXPECT_EQ(s0.Thumbnail.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(Out(file), "/out/a.mp4");
    EXPECT_EQ(s0.OutputFileName, "/out/a(1).mp4");
    EXPECT_EQ(s1.OutputFileName, "/out/a(2).mp4");
    EXPECT_TRUE(List.AnyChecked());
}

// Rows at existing positions overwrite those segments in place, keeping their checks and, where
// given, their output names. Segments with no row are deleted.
TEST_F(ClipList, WriteBack_OverwritesExistingSegmentsAndDeletesSurplus) {
    Add("/media/a.avi", 60);
    const QModelIndex file = Top(0);
    Cut(file, 3);
    List.SetChecked(Child(0, 1), false);
    List.Rename(Child(0, 0), "kept name");

    List.FillClipList(file);
    ASSERT_EQ(List.ClipList().size(), 3u);
    EXPECT_EQ(List.ClipList()[2].Title, "Part_2");
    // The editor changes the first row, drops the third, and gives the second an empty output name.
    TFileOption changed = List.ClipList()[0];
    changed.Duration = 2000000;
    List.PutClip(0, changed);
    TFileOption second = List.ClipList()[1];
    second.OutputFileName.clear();
    List.PutClip(1, second);
    std::vector<TFileOption> rows(List.ClipList().begin(), List.ClipList().begin() + 2);
    // The list is cleared and refilled with only the first two rows, so the third segment is
    // removed on write-back.
    List.ClearClipList();
    for (size_t i = 0; i < rows.size(); ++i) List.PutClip(int(i), rows[i]);
    List.WriteBackClips(file);

    ASSERT_EQ(List.rowCount(file), 2);
    EXPECT_EQ(List.Entry(Child(0, 0)).Duration, 2000000);
    EXPECT_EQ(Out(Child(0, 0)), "/out/kept name.mp4");
    // An empty name gets a fresh standard name; a(1) was freed by the rename.
    EXPECT_EQ(Out(Child(0, 1)), "/out/a(1).mp4");
    EXPECT_FALSE(List.IsChecked(Child(0, 1)));  // an overwritten segment keeps its check
}

// A row past the one existing segment is appended as a new segment, and the file's check is taken
// away as in the first test.
TEST_F(ClipList, WriteBack_AddsToFewerExistingSegments) {
    Add("/media/a.avi", 60);
    const QModelIndex file = Top(0);
    Cut(file, 1);
    List.SetChecked(file, true);
    List.FillClipList(file);
    List.PutClip(1, Clip("Part_1", 30, 5));
    List.WriteBackClips(file);
    ASSERT_EQ(List.rowCount(file), 2);
    EXPECT_EQ(List.Entry(Child(0, 0)).Title, "Part_0");
    EXPECT_EQ(List.Entry(Child(0, 1)).Title, "Part_1");
    EXPECT_FALSE(List.IsChecked(file));
}

// An empty list removes every segment but leaves the file's check as it was.
TEST_F(ClipList, WriteBack_EmptyListDeletesSegmentsAndKeepsFileCheck) {
    Add("/media/a.avi", 60);
    const QModelIndex file = Top(0);
    Cut(file, 2);
    List.SetChecked(file, true);
    List.FillClipList(file);
    List.ClearClipList();
    List.WriteBackClips(file);
    EXPECT_EQ(List.rowCount(file), 0);
    EXPECT_TRUE(List.IsChecked(file));
}

// A merge group fills no clip rows, and write-back leaves its two members alone and empties the
// list.
TEST_F(ClipList, WriteBack_IgnoresMergeGroups) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    List.Select(Top(0));
    List.Select(Top(1));
    const QModelIndex group = List.MakeMergeGroup("/out/");
    List.FillClipList(group);
    EXPECT_TRUE(List.ClipList().empty());
    List.PutClip(0, Clip("Part_0", 0, 5));
    List.WriteBackClips(group);
    EXPECT_EQ(List.rowCount(group), 2);
    EXPECT_TRUE(List.ClipList().empty());
}

// The number comes from titles of the form Part_N. Intro has no number, and Part_99999999999999 is
// too large to count, so b's next number is one more than 7. A focused segment counts as its file,
// and a file with no segments gives 0.
TEST_F(ClipList, NextPartNumber_OneMoreThanTheLargestTitleNumber) {
    Add("/media/a.avi", 120);
    const QModelIndex file = Top(0);
    Cut(file, 13);  // Part_0 .. Part_12
    EXPECT_EQ(List.Entry(Child(0, 12)).Title, "Part_12");
    EXPECT_EQ(List.NextPartNumber(file), 13);
    List.SetFocused(Child(0, 4));
    EXPECT_EQ(List.NextPartNumber(), 13);

    Add("/media/b.avi", 60);
    const QModelIndex other = Top(1);
    List.FillClipList(other);
    List.PutClip(0, Clip("Part_7", 0, 5));
    List.PutClip(1, Clip("Intro", 5, 5));
    List.PutClip(2, Clip("Part_99999999999999", 10, 5));  // too large to be a number
    List.WriteBackClips(other);
    EXPECT_EQ(List.NextPartNumber(other), 8);

    Add("/media/c.avi", 60);
    EXPECT_EQ(List.NextPartNumber(Top(2)), 0);
}

}  // namespace
