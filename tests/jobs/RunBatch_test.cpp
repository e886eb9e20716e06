/*
 * Exercises the batch runner TConversionRun through its pure helpers and through real runs: how
 * many tasks run at once, the automatic schedule from cores and codec kinds, duration text, and
 * the counters, row captions and states a run reports. Most tests build TFileOption entries with
 * Entry from RunTesting.h and wrap them in a TRunList. They start a TConversionRun over a fresh
 * TFFEncoder, wait with WaitForEnd, then read Rows, CountersText and ResultText. Callbacks whose
 * reports come during Start, such as OnCountersChanged and OnBatchFinished, are set before Start.
 * Some tests call SetupTasks or FFEncoderProgress directly to check one step without converting.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include "jobs/ConversionRun.h"
#include "jobs/RunTesting.h"
#include "support/TestSupport.h"

namespace {

// Each row is tasks, the thread setting, processors and the expected tasks at once. In every case
// but zero tasks the result stays within the task count, and zero tasks still give 1. A setting
// above the task count is capped ({2,3,8,2}). With setting 0 it follows the processors: 8 give 4,
// 2 give 2, 1 gives 1.
TEST(RunBatch, SimultaneousTasks_FollowsTheSetting) {
    struct Case {
        int tasks, threadCount, processors, expected;
    } cases[] = {
        {1, 3, 8, 1}, {10, 0, 8, 4}, {10, 0, 2, 2}, {2, 3, 8, 2}, {5, 2, 8, 2}, {3, 0, 1, 1}, {0, 0, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TConversionRun::SimultaneousTasks(c.tasks, c.threadCount, c.processors), c.expected)
            << c.tasks << " " << c.threadCount << " " << c.processors;
}

// Going by the case names, expected schedules give the tasks run at once and the threads each
// gets, with {1, 0} for a lone task given every thread. Pixel counts matter: 4K x264 on 2 cores
// runs one task at a time where SD runs two. Sound-only tasks run 4 at once on 2 cores and 8 on 8
// cores.
TEST(RunBatch, AutomaticSchedule_FromCoresAndTaskKinds) {
    constexpr TTaskKind A = TTaskKind::Audio, S = TTaskKind::SingleThreaded, F = TTaskKind::FrameThreaded;
    constexpr int64_t kSd = 640 * 480, k4K = 3840 * 2160;
    const auto same = [](int n, TTaskKind kind, int64_t pixels) {
        // The third field is the task's length; -1 marks it unknown, as the LongestFirst check
        // below shows.
        return std::vector<TTaskLoad>(n, TTaskLoad{kind, pixels, -1});
    };
    const struct {
        const char* Name;
        int Cores;
        std::vector<TTaskLoad> Tasks;
        TTaskSchedule Expected;
    } cases[] = {
        {"a lone task gets every thread", 2, same(1, F, kSd), {1, 0}},
        {"x264 on 2 cores: two tasks of one thread", 2, same(4, F, kSd), {2, 1}},
        {"x264 on 4 cores, two tasks", 4, same(2, F, kSd), {2, 2}},
        {"x264 on 8 cores, many tasks", 8, same(10, F, kSd), {4, 2}},
        {"MPEG-4 on 2 cores", 2, same(3, S, kSd), {2, 1}},
        {"MPEG-4 on 16 cores", 16, same(10, S, kSd), {4, 4}},
        {"one core", 1, same(2, S, kSd), {1, 1}},
        {"no core count", 0, same(2, S, kSd), {1, 1}},
        {"sound only: two a core", 2, same(6, A, 0), {4, 1}},
        {"sound only, many cores", 8, same(20, A, 0), {8, 1}},
        {"4K x264 on 2 cores: one at a time", 2, same(2, F, k4K), {1, 2}},
        {"4K x264 on 8 cores", 8, same(6, F, k4K), {4, 2}},
        {"sound beside a video", 4, {{A, 0, -1}, {F, kSd, -1}}, {2, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseTaskSchedule(c.Cores, c.Tasks), c.Expected) << c.Name;

    // libx264 and libvpx-vp9 count as FrameThreaded and mpeg4 and wmv2 as SingleThreaded; with the
    // second argument true even libx264 is an Audio task.
    EXPECT_EQ(TaskKindOf("libx264", false), F);
    EXPECT_EQ(TaskKindOf("libvpx-vp9", false), F);
    EXPECT_EQ(TaskKindOf("mpeg4", false), S);
    EXPECT_EQ(TaskKindOf("wmv2", false), S);
    EXPECT_EQ(TaskKindOf("libx264", true), A);

    // Longest first; unknown lengths last, in list order.
    const std::vector<TTaskLoad> lengths = {{S, 0, 5}, {S, 0, -1}, {S, 0, 9}, {S, 0, 5}, {S, 0, -1}};
    // Trace: lengths 5, -1, 9, 5, -1 give index 2 (9) first, then the two 5s in list order (0, 3),
    // then the unknowns 1 and 4.
    EXPECT_EQ(LongestFirst(lengths), (std::vector<int>{2, 0, 3, 1, 4}));
}

// Arguments are microseconds. 3 725 500 000 is 3725.5 s, that is 1 h 2 min 5 s with the half
// second dropped. 360 000 000 000 is 360 000 s, so the hours read 100 rather than wrapping at two
// digits.
TEST(RunBatch, DurationText_DoesNotWrapHours) {
    EXPECT_EQ(TConversionRun::DurationText(3'725'500'000), "01:02:05");
    EXPECT_EQ(TConversionRun::DurationText(360'000'000'000), "100:00:00");
    EXPECT_EQ(TConversionRun::DurationText(0), "00:00:00");
}

// b's source is missing, so its task fails while Start is still running: the first counters
// already show one failure and Start returns 2. The other two convert, and the one failure is
// enough for the batch result to read failed.
TEST(RunBatch, FailedOpen_CountsAndFinalMessage) {
    const QString clip = SmallClip();
    testsupport::TempDir out(true);
    TFileOption a = Entry(clip, out.File("a.mp4"));
    TFileOption b = Entry(out.File("missing.mkv"), out.File("b.mp4"));
    TFileOption c = Entry(clip, out.File("c.mp4"));
    TRunList list = {{&a, true, {}}, {&b, true, {}}, {&c, true, {}}};

    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    QStringList counters;
    run.OnCountersChanged = [&] { counters << run.CountersText(); };
    EXPECT_EQ(run.Start(list), 2);
    ASSERT_FALSE(counters.isEmpty());
    EXPECT_EQ(counters.first(), "Total tasks: 3, Completed: 0, Failed: 1, Remaining: 2");
    ASSERT_EQ(run.Rows().size(), 3u);
    // A row's caption is the output's file name, not the source's.
    EXPECT_EQ(run.Rows()[1].Caption, "b.mp4");
    EXPECT_EQ(run.Rows()[1].State, kStateFailed);

    ASSERT_TRUE(WaitForEnd(run));
    EXPECT_EQ(run.CountersText(), "Total tasks: 3, Completed: 2, Failed: 1, Remaining: 0");
    EXPECT_EQ(run.Rows()[0].State, kStateFinished);
    EXPECT_EQ(run.Rows()[2].State, kStateFinished);
    EXPECT_EQ(run.ResultText(), kResultFailed);
    EXPECT_EQ(testsupport::ProbeValue(out.File("a.mp4"), "stream=codec_name", "v:0"), "mpeg4");
}

TEST(RunBatch, NameTakenWhileRunning_OutputIsNumberedAndTheRowSaysSo) {
    // Two tasks of one run with one wanted name get two names; a file that appears under a chosen
    // name before the output is placed is left alone and the row shows the name used.
    const QString clip = SmallClip();
    testsupport::TempDir out(true);
    TFileOption a = Entry(clip, out.File("a.mp4"));
    TFileOption b = Entry(clip, out.File("a.mp4"));
    TRunList list = {{&a, true, {}}, {&b, true, {}}};
    TFFEncoder encoder;
    // Start returning 1 for two entries leaves the second task waiting, which gives the test room
    // to write the foreign a(1).mp4 before that output is placed.
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 1);
    QStringList warnings;
    run.OnTaskWarning = [&](int, const QString& message) { warnings << message; };
    ASSERT_EQ(run.Start(list), 1);
    ASSERT_EQ(run.Rows().size(), 2u);
    EXPECT_EQ(run.Rows()[0].Caption, "a.mp4");
    // Names are chosen at Start: the second wanted a.mp4 becomes a(1).mp4, yet no file is created
    // for it until its output is placed.
    EXPECT_EQ(run.Rows()[1].Caption, "a(1).mp4");
    EXPECT_TRUE(QDir(out.Path()).entryList(QDir::Files).isEmpty()) << "no placeholder files";
    QFile other(out.File("a(1).mp4"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write("someone else's") > 0);
    other.close();
    ASSERT_TRUE(WaitForEnd(run));
    EXPECT_EQ(run.ResultText(), kResultCompleted);
    // Because a(1).mp4 was taken in the meantime, the output moved to the next free number. The
    // row and the task list follow it, the foreign bytes stay as written, and exactly one warning
    // is given.
    EXPECT_EQ(run.Rows()[1].Caption, "a(2).mp4");
    EXPECT_EQ(run.TaskList()[1].OutputFile, out.File("a(2).mp4"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone else's");
    EXPECT_EQ(testsupport::ProbeValue(out.File("a(2).mp4"), "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(warnings.size(), 1);
}

// An entry whose source is missing gives no task: Start returns 0, the batch still finishes with
// OnBatchFinished(0), and the result reads failed.
TEST(RunBatch, NoTask_FinishesAtOnceWithFailure) {
    testsupport::TempDir out;
    TFileOption a = Entry(out.File("gone.mkv"), out.File("a.mp4"));
    TRunList list = {{&a, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    int param = -1;
    run.OnBatchFinished = [&](int p) { param = p; };
    EXPECT_EQ(run.Start(list), 0);
    ASSERT_TRUE(WaitForEnd(run));
    EXPECT_EQ(param, 0);
    EXPECT_EQ(run.ResultText(), kResultFailed);
}

// A file row with two segments: with the file unchecked only the segments become tasks (2), with
// it checked all three do. Segments last 200 000 µs, under one second, which the duration column
// shows as 00:00:00.
TEST(RunBatch, Segments_GetTasksOfTheirOwn) {
    const QString clip = SmallClip();
    testsupport::TempDir out;
    TFileOption file = Entry(clip, out.File("f.mp4"));
    TFileOption s1 = Entry(clip, out.File("s1.mp4"), 200'000);
    s1.ClipStart = 0;
    TFileOption s2 = Entry(clip, out.File("s2.mp4"), 200'000);
    s2.ClipStart = 300'000;
    for (bool fileChecked : {false, true}) {
        TRunList list = {{&file, fileChecked, {{&s1, true, {}}, {&s2, true, {}}}}};
        TFFEncoder encoder;
        TConversionRun run(encoder, TBuilderSettings{true, out.Path()}, 2);
        run.SetupTasks(list);
        EXPECT_EQ(encoder.TasksCount(), fileChecked ? 3 : 2);
        EXPECT_EQ(run.EntryList().size(), fileChecked ? 3u : 2u);
        EXPECT_EQ(run.Rows().back().Caption, "s2.mp4");
        EXPECT_EQ(run.Rows().back().Duration, "00:00:00");
    }
}

// Progress with no known total (-1) records the position but leaves the row in its ready state.
// With a total of 400, a position of 100 reads 25%. Reaching the total is expected not to change
// that text.
TEST(RunBatch, Progress_WithoutTotalLeavesTheState) {
    const QString clip = SmallClip();
    testsupport::TempDir out;
    TFileOption a = Entry(clip, out.File("a.mp4"));
    TRunList list = {{&a, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.SetupTasks(list);
    TProgressInfo info;
    info.TaskIndex = 0;
    info.CurrentDuration = 100;
    info.TotalDuration = -1;
    run.FFEncoderProgress(&info);
    EXPECT_EQ(run.Rows()[0].State, kStateReady);
    EXPECT_EQ(run.TaskList()[0].Position, 100);
    info.TotalDuration = 400;
    run.FFEncoderProgress(&info);
    EXPECT_EQ(run.Rows()[0].State, "25%");
    info.CurrentDuration = 400;
    run.FFEncoderProgress(&info);
    EXPECT_EQ(run.Rows()[0].State, "25%");
}

// A pause the user made outlives a cancelled quit: BeginQuit then CancelQuit leaves both run and
// encoder paused. Without a user pause, BeginQuit pauses the encoder and CancelQuit resumes it.
TEST(RunBatch, QuitWhileUserPaused_CancelDoesNotResume) {
    const QString clip = SmallClip();
    testsupport::TempDir out;
    TFileOption a = Entry(clip, out.File("a.mp4"));
    TRunList list = {{&a, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.Start(list);
    run.Pause();
    run.BeginQuit();
    run.CancelQuit();
    EXPECT_TRUE(run.Paused());
    EXPECT_TRUE(encoder.Paused());
    run.Resume();
    run.BeginQuit();
    EXPECT_TRUE(encoder.Paused());
    run.CancelQuit();
    EXPECT_FALSE(encoder.Paused());

    // Quitting with OK: no row changes and no result afterwards.
    run.BeginQuit();
    // Rows are counted and OnRowChanged hooked only after BeginQuit, so that only changes made by
    // Quit and the event pass after it are seen.
    const auto rows = run.Rows().size();
    int changes = 0;
    run.OnRowChanged = [&](int) { ++changes; };
    run.Quit();
    // Queued events run once here, so a late row change or a finish caused by Quit would show in
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(run.BatchFinished());
    EXPECT_EQ(run.Rows().size(), rows);
}

}  // namespace
