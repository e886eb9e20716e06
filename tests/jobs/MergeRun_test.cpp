#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "jobs/ConversionRun.h"
#include "jobs/RunTesting.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/ProfileState.h"
#include "support/TestSupport.h"

namespace {

QString Clip(const QString& name, const char* duration) { return testsupport::SmallClip(name, duration); }

// The current settings of these tests: a small MP4.
void ApplySmallMp4(TFileOption& e) {
    e.FormatID = 1002;
    e.FileExt = ".mp4";
    e.FormatName = "MP4 (MPEG-4)";
    e.VideoCodec = "MPEG-4";
    e.AudioCodec = "aac";
    e.Resolution = "160x120";
    e.FrameRate = "Keep original";
    e.VideoBitRate = 300;
    e.AudioBitRate = 64;
    e.SampleRate = 44100;
    e.Channels = 2;
}

TFileOption Source(const QString& file, int64_t duration) {
    TFileOption e;
    e.Reset(true);
    e.FileName = file;
    e.SourceResolution = "160x120";
    e.SourceFrameRate = "25.000000";
    e.Duration = duration;
    return e;
}

TEST(MergeRun, TwoFiles_OneTaskWithTheSumOfDurations) {
    const QString a = Clip("jobs_merge_a_1s.mkv", "1");
    const QString b = Clip("jobs_merge_b_1.5s.mkv", "1.5");
    testsupport::TempDir out(true);
    TProfileState profiles;
    TFileListModel list(profiles);
    list.SetApplyOptions(ApplySmallMp4);
    list.SetOutputPath(out.Path());
    // The entries claim a minute and a minute and a half; the set-up takes the list's durations.
    const QModelIndex first = list.AddEntry(Source(a, 60'000'000));
    const QModelIndex second = list.AddEntry(Source(b, 90'000'000));
    list.ClearSelection();
    list.Select(first);
    list.Select(second);
    const QModelIndex group = list.MakeMergeGroup(out.Path());
    ASSERT_TRUE(group.isValid());
    EXPECT_FALSE(list.IsChecked(first));
    EXPECT_FALSE(list.IsChecked(second));

    TRunList nodes = RunListFrom(list);
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.SetupTasks(nodes);
    EXPECT_EQ(encoder.TasksCount(), 1);
    ASSERT_EQ(run.Rows().size(), 1u);
    EXPECT_EQ(run.Rows()[0].Caption, "Merge_1.mp4");
    EXPECT_EQ(run.Rows()[0].Duration, "00:02:30");
    EXPECT_EQ(run.Rows()[0].State, kStateReady);
    ASSERT_EQ(run.TaskList().size(), 1u);
    EXPECT_EQ(run.TaskList()[0].Duration, 150'000'000);
}

TEST(MergeRun, MissingFirstMember_TheOthersAreJoined) {
    const QString b = Clip("jobs_merge_b_1.5s.mkv", "1.5");
    testsupport::TempDir out;
    TFileOption group = Source(out.File("gone.mkv"), 2'500'000);
    ApplySmallMp4(group);
    group.IsMerge = true;
    group.OutputFileName = out.File("Merge_1.mp4");
    TFileOption gone = Source(out.File("gone.mkv"), 1'000'000);
    TFileOption there = Source(b, 1'500'000);
    TRunList nodes = {{&group, true, {{&gone, false, {}}, {&there, false, {}}}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.SetupTasks(nodes);
    EXPECT_EQ(encoder.TasksCount(), 1);
    EXPECT_EQ(run.Rows()[0].State, kStateReady);

    // No member at all: one failed row, counted as failed.
    TFileOption gone2 = gone;
    TRunList none = {{&group, true, {{&gone, false, {}}, {&gone2, false, {}}}}};
    TFFEncoder encoder2;
    TConversionRun run2(encoder2, TBuilderSettings{false, out.Path()}, 0);
    run2.SetupTasks(none);
    EXPECT_EQ(encoder2.TasksCount(), 0);
    ASSERT_EQ(run2.Rows().size(), 1u);
    EXPECT_EQ(run2.Rows()[0].State, kStateFailed);
    EXPECT_EQ(run2.EntryList().size(), 1u);
}

TEST(MergeRun, TwoFiles_JoinedOutputLastsBoth) {
    const QString a = Clip("jobs_merge_a_1s.mkv", "1");
    const QString b = Clip("jobs_merge_b_1.5s.mkv", "1.5");
    testsupport::TempDir out;
    TFileOption group = Source(a, 2'500'000);
    ApplySmallMp4(group);
    group.IsMerge = true;
    group.OutputFileName = out.File("Merge_1.mp4");
    TFileOption m1 = Source(a, 1'000'000);
    TFileOption m2 = Source(b, 1'500'000);
    TRunList nodes = {{&group, true, {{&m1, false, {}}, {&m2, false, {}}}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.Start(nodes);
    ASSERT_TRUE(WaitForEnd(run));
    EXPECT_EQ(run.ResultText(), kResultCompleted);
    EXPECT_NEAR(testsupport::ProbeValue(out.File("Merge_1.mp4"), "format=duration").toDouble(), 2.5, 0.1);
    EXPECT_EQ(testsupport::ProbeValue(out.File("Merge_1.mp4"), "format=nb_streams"), "2");
}

}  // namespace
