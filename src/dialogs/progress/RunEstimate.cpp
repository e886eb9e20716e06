/*
 * Keeps each task's progress reports on a work clock that leaves out paused time, and turns them
 * into time-left estimates. Reset queues the tasks and starts the first `slots` of them. Progress
 * records a task's first and last report. Ended stores the task's end speed and its start-to-end
 * cost, then hands its slot to the next queued task. TaskLeft uses a running task's own measured
 * speed. BatchLeft replays the slots with a min-heap, giving each queued task to whichever slot
 * frees first, and Done weighs the tasks by media duration.
 */
#include "dialogs/progress/RunEstimate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

// Slots are at least 1. Both pause fields are cleared, so the work clock equals nowMs at this
// moment, which is why the first tasks can take nowMs directly as their start.
void TRunEstimate::Reset(std::vector<int64_t> durations, int slots, int64_t nowMs) {
    tasks_.clear();
    for (int64_t d : durations) tasks_.push_back(TTask{d});
    slots_ = std::max(slots, 1);
    pausedTotalMs_ = 0;
    pausedSinceMs_ = -1;
    // Only the first min(slots, tasks) tasks start. For example, 5 tasks and 2 slots start tasks 0
    // and 1 and leave tasks 2 to 4 queued with StartMs -1.
    for (int i = 0; i < std::min(slots_, static_cast<int>(tasks_.size())); ++i) tasks_[i].StartMs = nowMs;
}

// The current pause counts as well as the finished ones. For example, with pausedTotal 3000 and a
// pause since 10000, the work clock at 12000 is 12000 - 3000 - 2000 = 7000. While the pause lasts,
// the clock stays frozen at 7000.
int64_t TRunEstimate::WorkClock(int64_t nowMs) const {
    const int64_t paused = pausedSinceMs_ >= 0 ? nowMs - pausedSinceMs_ : 0;
    return nowMs - pausedTotalMs_ - paused;
}

// A repeated call with the same state does nothing. A second pause keeps the first pause's start,
// and a second resume adds no time.
void TRunEstimate::SetPaused(bool paused, int64_t nowMs) {
    if (paused && pausedSinceMs_ < 0) {
        pausedSinceMs_ = nowMs;
    } else if (!paused && pausedSinceMs_ >= 0) {
        pausedTotalMs_ += nowMs - pausedSinceMs_;
        pausedSinceMs_ = -1;
    }
}

void TRunEstimate::Progress(int task, int64_t position, int64_t nowMs) {
    // Reports for an out-of-range task or an ended task are dropped, so a late report cannot
    // change a finished task's figures.
    if (task < 0 || task >= static_cast<int>(tasks_.size()) || tasks_[task].Ended) return;
    TTask& t = tasks_[task];
    const int64_t work = WorkClock(nowMs);
    if (t.StartMs < 0) t.StartMs = work;  // started earlier than its turn: count from now
    if (t.FirstMs < 0) {
        t.FirstMs = work;
        t.FirstPosition = position;
    }
    t.LastMs = work;
    // The position never moves back, while LastMs still advances with every report.
    t.LastPosition = std::max(position, t.LastPosition);
}

void TRunEstimate::Ended(int task, int64_t nowMs, bool completed) {
    if (task < 0 || task >= static_cast<int>(tasks_.size()) || tasks_[task].Ended) return;
    TTask& t = tasks_[task];
    const int64_t work = WorkClock(nowMs);
    // EndSpeed is the media covered from the first report to the end, divided by the work time in
    // between. It is kept only for a completed task with at least kMinMeasureMs measured. For
    // example, Duration 10,000,000 µs, FirstPosition 0, FirstMs 1000 and an end at 6000 give
    // 10,000,000 / 5000 = 2000 µs per ms.
    const int64_t span = work - t.FirstMs;
    if (completed && t.FirstMs >= 0 && t.Duration > t.FirstPosition && span >= kMinMeasureMs)
        t.EndSpeed = static_cast<double>(t.Duration - t.FirstPosition) / static_cast<double>(span);
    // Cost includes the time before the first report. For example, a start at 0, an end at 6000
    // and a duration of 10,000,000 give 0.0006 ms per µs. A failed or stopped task stores neither
    // Cost nor EndSpeed.
    if (completed && t.StartMs >= 0 && t.Duration > 0 && work - t.StartMs >= kMinMeasureMs)
        t.Cost = static_cast<double>(work - t.StartMs) / static_cast<double>(t.Duration);
    // Only a started task frees a slot. A queued task that ends before its turn leaves the running
    // set as it is.
    const bool wasStarted = t.StartMs >= 0;
    t.Ended = true;
    // Its slot goes to the next task in line.
    if (!wasStarted) return;
    // The next task in line is the first one in task order that is neither ended nor started.
    for (TTask& next : tasks_)
        if (!next.Ended && next.StartMs < 0) {
            next.StartMs = work;
            break;
        }
}

// An ended task counts only through its positive EndSpeed. A running task needs two reports at
// least kMinMeasureMs apart that show forward progress.
std::optional<double> TRunEstimate::Speed(const TTask& t) const {
    if (t.Ended) return t.EndSpeed > 0 ? std::optional<double>(t.EndSpeed) : std::nullopt;
    const int64_t span = t.LastMs - t.FirstMs;
    if (t.FirstMs < 0 || span < kMinMeasureMs || t.LastPosition <= t.FirstPosition) return std::nullopt;
    return static_cast<double>(t.LastPosition - t.FirstPosition) / static_cast<double>(span);
}

// A plain average over the tasks that have a speed, not weighted by their durations.
std::optional<double> TRunEstimate::MeanSpeed() const {
    double sum = 0;
    int count = 0;
    for (const TTask& t : tasks_)
        if (const auto speed = Speed(t)) {
            sum += *speed;
            ++count;
        }
    if (count == 0) return std::nullopt;
    return sum / count;
}

// Only completed tasks with a measured cost count.
std::optional<double> TRunEstimate::MeanCost() const {
    double sum = 0;
    int count = 0;
    for (const TTask& t : tasks_)
        if (t.Cost > 0) {
            sum += t.Cost;
            ++count;
        }
    if (count == 0) return std::nullopt;
    return sum / count;
}

// The mean gap between a task's start and its first report, or 0 when no task has reported.
double TRunEstimate::MeanFirstReportWait() const {
    double sum = 0;
    int count = 0;
    for (const TTask& t : tasks_)
        if (t.FirstMs >= 0 && t.StartMs >= 0) {
            sum += static_cast<double>(t.FirstMs - t.StartMs);
            ++count;
        }
    return count ? sum / count : 0.0;
}

// There are three tiers. The first is the task's own speed, counted from its last report. The
// second is the mean cost of finished tasks times the duration. The third is the mean first-report
// wait plus the duration at the mean speed. Each tier subtracts the time already spent and never
// goes below 0. An unknown duration gives nothing.
std::optional<int64_t> TRunEstimate::Left(const TTask& t, int64_t workMs) const {
    if (t.Duration <= 0) return std::nullopt;
    if (const auto speed = Speed(t)) {  // measured: its own pace from its last report
        const double fromLastReport =
            static_cast<double>(t.Duration - std::min(t.LastPosition, t.Duration)) / *speed;
        // For example, Duration 10,000,000, LastPosition 4,000,000 and a speed of 2000 give 3000
        // ms from the last report. If that report was 500 ms ago, 2500 ms are left.
        return std::max<int64_t>(0, std::llround(fromLastReport) - (workMs - t.LastMs));
    }
    const int64_t elapsed = t.StartMs >= 0 ? workMs - t.StartMs : 0;
    if (const auto cost = MeanCost())
        return std::max<int64_t>(0, std::llround(static_cast<double>(t.Duration) * *cost) - elapsed);
    const auto mean = MeanSpeed();
    if (!mean) return std::nullopt;
    const double whole = MeanFirstReportWait() + static_cast<double>(t.Duration) / *mean;
    return std::max<int64_t>(0, std::llround(whole) - elapsed);
}

bool TRunEstimate::Running(int task) const {
    return task >= 0 && task < static_cast<int>(tasks_.size()) && tasks_[task].FirstMs >= 0 &&
           !tasks_[task].Ended;
}

// Only a task with its own measured speed gets a figure; the means that estimate queued tasks are
// never used here.
std::optional<int64_t> TRunEstimate::TaskLeft(int task, int64_t nowMs) const {
    if (!Running(task) || !Speed(tasks_[task])) return std::nullopt;
    return Left(tasks_[task], WorkClock(nowMs));
}

// The heap holds one free-at time per slot, and the result is the latest of them. An unknown
// estimate for any remaining task makes the whole batch unknown.
std::optional<int64_t> TRunEstimate::BatchLeft(int64_t nowMs) const {
    const int64_t work = WorkClock(nowMs);
    // Each slot's time until it is free; queued tasks go to the one that frees first.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> slots;
    int started = 0;
    for (const TTask& t : tasks_) {
        if (t.Ended || t.StartMs < 0) continue;
        const auto left = Left(t, work);
        if (!left) return std::nullopt;
        slots.push(*left);
        ++started;
    }
    // Idle slots are free now. The heap always has at least one entry because slots_ is at least
    // 1, so top() below never sees an empty heap.
    for (int i = started; i < slots_; ++i) slots.push(0);
    int64_t end = 0;
    int queued = 0;
    for (const TTask& t : tasks_) {
        if (t.Ended || t.StartMs >= 0) continue;
        ++queued;
        const auto left = Left(t, work);
        if (!left) return std::nullopt;
        // For example, take 2 slots, a running task with 3000 ms left and one idle slot at 0.
        // Queued task A of 5000 goes to the idle slot and frees it at 5000. Queued task B of 1000
        // goes to the slot at 3000 and frees it at 4000. The batch ends at 5000.
        const int64_t start = slots.top();
        slots.pop();
        slots.push(start + *left);
    }
    if (started + queued == 0) return std::nullopt;  // nothing left to estimate
    while (!slots.empty()) {
        end = std::max(end, slots.top());
        slots.pop();
    }
    return end;
}

// Tasks with an unknown duration count neither in the total nor in the part done. An ended task
// counts whole even if it failed, and a running task counts its last position clipped to its
// duration.
double TRunEstimate::Done() const {
    int64_t total = 0;
    int64_t done = 0;
    for (const TTask& t : tasks_) {
        if (t.Duration <= 0) continue;
        total += t.Duration;
        done += t.Ended ? t.Duration : std::clamp<int64_t>(t.LastPosition, 0, t.Duration);
    }
    return total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
}
