#include "jobs/TaskSchedule.h"

#include <algorithm>
#include <numeric>

#include "jobs/ConversionRun.h"

namespace {

// Encoders whose own threads pay off; the rest use one core however many they are given.
constexpr const char* kFrameThreaded[] = {"libx264",   "libx265",    "libvpx-vp9", "libvpx",
                                          "libsvtav1", "libaom-av1", "librav1e"};
// Above about 1080p a frame-threaded encoder holds many large frames in flight.
constexpr int64_t kLargePicture = 1920LL * 1088;

}  // namespace

TTaskKind TaskKindOf(const std::string& videoEncoder, bool disableVideo) {
    if (disableVideo) return TTaskKind::Audio;
    for (const char* name : kFrameThreaded)
        if (videoEncoder == name) return TTaskKind::FrameThreaded;
    return TTaskKind::SingleThreaded;
}

TTaskSchedule ChooseTaskSchedule(int cores, const std::vector<TTaskLoad>& tasks) {
    cores = std::max(cores, 1);
    const int n = static_cast<int>(tasks.size());
    if (n <= 1) return {1, 0};
    bool audioOnly = true, large = false;
    for (const TTaskLoad& task : tasks) {
        audioOnly = audioOnly && task.Kind == TTaskKind::Audio;
        large = large || (task.Kind == TTaskKind::FrameThreaded && task.Pixels > kLargePicture);
    }
    // Sound needs so little that a core takes two tasks, reading and writing included.
    const int limit = audioOnly ? 2 * kMaxAutoTasks : kMaxAutoTasks;
    const int perCore = audioOnly ? 2 : 1;
    int at = std::min({n, cores * perCore, limit});
    if (large) at = std::min(at, std::max(1, cores / 2));
    const int threads = audioOnly ? 1 : std::max(1, cores / at);
    return {at, threads};
}

std::vector<int> LongestFirst(const std::vector<TTaskLoad>& tasks) {
    std::vector<int> order(tasks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return tasks[a].Duration > tasks[b].Duration; });
    return order;
}

QString ScheduleText(const TTaskSchedule& schedule, int cores) {
    return QStringLiteral("%1 task(s) at a time, %2 each, on %3 processor(s)")
        .arg(schedule.Tasks)
        .arg(schedule.Threads > 0 ? QStringLiteral("%1 thread(s)").arg(schedule.Threads)
                                  : QStringLiteral("all threads"))
        .arg(cores);
}
