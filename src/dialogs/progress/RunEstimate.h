#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Time left of a batch and of its running tasks, from what the tasks have shown so far. A running
// task goes on at its own speed. A queued task takes, in the first slot that comes free, the
// wall time per media second that finished tasks took from start to end (opening and finishing
// included); before any has finished, the mean speed plus the mean wait for a first report.
// Tasks start in order, the first `slots` at once and then one whenever a started one ends.
// Clock times are milliseconds of any monotonic clock; time spent paused does not count as
// time the tasks worked. Media times are µs.
class TRunEstimate {
public:
    // A task needs this much measured work before its speed is believed.
    static constexpr int64_t kMinMeasureMs = 400;

    // durations: one per task in task order (not above 0: unknown); slots: tasks run at once.
    void Reset(std::vector<int64_t> durations, int slots, int64_t nowMs);
    // The task's output has reached position.
    void Progress(int task, int64_t position, int64_t nowMs);
    // The task finished (completed) or failed or was stopped: it no longer needs time.
    void Ended(int task, int64_t nowMs, bool completed = true);
    void SetPaused(bool paused, int64_t nowMs);

    // Milliseconds left; nothing while there is no speed to go by or a duration is unknown.
    std::optional<int64_t> TaskLeft(int task, int64_t nowMs) const;
    std::optional<int64_t> BatchLeft(int64_t nowMs) const;
    // Share of the batch's media duration done (ended tasks count whole), 0 to 1.
    double Done() const;
    bool Running(int task) const;

private:
    struct TTask {
        int64_t Duration = 0;  // µs
        int64_t StartMs = -1;  // work clock of its start; -1: still queued
        int64_t FirstMs = -1;  // work clock of the first report
        int64_t FirstPosition = 0;
        int64_t LastMs = -1;
        int64_t LastPosition = 0;
        bool Ended = false;
        double EndSpeed = 0;  // µs of media per ms from the first report to the end; 0: unknown
        double Cost = 0;      // ms from start to end per µs of media; 0: unknown
    };

    int64_t WorkClock(int64_t nowMs) const;
    std::optional<double> Speed(const TTask& task) const;
    std::optional<double> MeanSpeed() const;
    std::optional<double> MeanCost() const;
    double MeanFirstReportWait() const;
    // Time left of a started or queued task; nothing when there is nothing to go by.
    std::optional<int64_t> Left(const TTask& task, int64_t workMs) const;

    std::vector<TTask> tasks_;
    int slots_ = 1;
    int64_t pausedTotalMs_ = 0;
    int64_t pausedSinceMs_ = -1;  // -1: not paused
};
