#include <gtest/gtest.h>

#include "dialogs/progress/RunEstimate.h"

namespace {

constexpr int64_t kTenSeconds = 10'000'000;  // µs of media

TEST(ConverterEstimate, QueuedTasksTakeTheFirstFreeSlot) {
    TRunEstimate e;
    EXPECT_FALSE(e.BatchLeft(0)) << "no batch";
    e.Reset({kTenSeconds, kTenSeconds, kTenSeconds, kTenSeconds}, 2, 0);
    EXPECT_FALSE(e.BatchLeft(0));
    e.Progress(0, 0, 0);
    e.Progress(1, 0, 0);
    EXPECT_FALSE(e.BatchLeft(100)) << "no speed before anything was measured";
    // Both run at 5 s of media per second: 2 s a task.
    e.Progress(0, 5'000'000, 1000);
    e.Progress(1, 2'500'000, 1000);  // this one at half that speed
    EXPECT_EQ(e.TaskLeft(0, 1000), 1000);
    EXPECT_EQ(e.TaskLeft(1, 1000), 3000);
    EXPECT_FALSE(e.TaskLeft(2, 1000));
    // Task 2 follows task 0 (free at 1 s), task 3 follows task 2 or task 1, whichever is free first;
    // queued tasks go at the mean speed (3.75 s of media per second: 2667 ms a task).
    EXPECT_EQ(*e.BatchLeft(1000), 3000 + 2667);
    EXPECT_DOUBLE_EQ(e.Done(), 7.5 / 40);
    // Half a second later without a report, the running tasks' times count down.
    EXPECT_EQ(e.TaskLeft(0, 1500), 500);
}

TEST(ConverterEstimate, PausesDoNotCountAsWork) {
    TRunEstimate e;
    e.Reset({kTenSeconds}, 1, 0);
    e.Progress(0, 0, 0);
    e.Progress(0, 2'500'000, 500);
    e.SetPaused(true, 500);
    EXPECT_EQ(e.TaskLeft(0, 5000), 1500) << "nothing moves while paused";
    e.SetPaused(false, 5000);
    e.Progress(0, 5'000'000, 5500);
    EXPECT_EQ(e.TaskLeft(0, 5500), 1000);
    EXPECT_EQ(e.BatchLeft(5500), 1000);
}

TEST(ConverterEstimate, EndedTasksLendTheirSpeedAndUnknownDurationsGiveNoEstimate) {
    TRunEstimate e;
    e.Reset({kTenSeconds, kTenSeconds, -1}, 1, 0);
    e.Progress(0, 0, 0);
    e.Progress(0, 5'000'000, 1000);
    EXPECT_FALSE(e.BatchLeft(1000)) << "a task of unknown length is still to come";
    e.Ended(2, 1000);  // it failed: nothing to wait for
    EXPECT_EQ(e.BatchLeft(1000), 1000 + 2000);
    e.Ended(0, 2000);  // 10 s of media in 2 s
    EXPECT_FALSE(e.Running(0));
    EXPECT_EQ(e.BatchLeft(2000), 2000);
    EXPECT_DOUBLE_EQ(e.Done(), 0.5);
    e.Progress(0, kTenSeconds, 2100);  // a late report of an ended task changes nothing
    EXPECT_DOUBLE_EQ(e.Done(), 0.5);
}

TEST(ConverterEstimate, FinishedTasksTeachTheTimeAroundTheWork) {
    TRunEstimate e;
    e.Reset({kTenSeconds, kTenSeconds}, 1, 0);
    // Half a second before the first report, half a second to finish after the last.
    e.Progress(0, 0, 500);
    e.Progress(0, 5'000'000, 1500);
    EXPECT_EQ(e.BatchLeft(1500), 1000 + 500 + 2000) << "waits for a first report, then its speed";
    e.Progress(0, kTenSeconds, 2500);
    e.Ended(0, 3000);
    // The next task takes as long as the first did from start to end, and is already counting.
    EXPECT_EQ(e.BatchLeft(3000), 3000);
    EXPECT_EQ(e.BatchLeft(3400), 2600);
    EXPECT_FALSE(e.TaskLeft(1, 3400)) << "no report of its own yet";
    // A failed task teaches nothing about the time a task takes.
    TRunEstimate f;
    f.Reset({kTenSeconds, kTenSeconds}, 1, 0);
    f.Progress(0, 0, 0);
    f.Progress(0, 1'000'000, 200);
    f.Ended(0, 300, false);
    EXPECT_FALSE(f.BatchLeft(300));
}

}  // namespace
