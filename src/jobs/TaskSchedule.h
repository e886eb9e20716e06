#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// What a task asks of the processors, as far as choosing how many run at once goes.
enum class TTaskKind {
    Audio,           // sound only: a fraction of one core
    SingleThreaded,  // a video encoder that uses one core whatever it is given (MPEG-4, WMV...)
    FrameThreaded,   // a video encoder that spreads over threads (x264, x265, VP9, AV1)
};

struct TTaskLoad {
    TTaskKind Kind = TTaskKind::SingleThreaded;
    int64_t Pixels = 0;     // of the output picture; 0 unknown
    int64_t Duration = -1;  // µs; negative unknown
};

// How many tasks run at once and how many threads each task's decoders, filters and encoder get
// (0: the libraries choose).
struct TTaskSchedule {
    int Tasks = 1;
    int Threads = 0;
    bool operator==(const TTaskSchedule&) const = default;
};

// The kind of a task by its output's engine encoder names (empty video: no picture).
TTaskKind TaskKindOf(const std::string& videoEncoder, bool disableVideo);

// The automatic choice for a batch on cores processors. Frame threading costs CPU of its own, so
// with a task for every core each gets one thread; a lone task gets them all. Very large pictures
// run fewer at once so that their encoders' frames fit in memory.
TTaskSchedule ChooseTaskSchedule(int cores, const std::vector<TTaskLoad>& tasks);

// The order to start tasks in: the longest first (unknown lengths last, in list order), so that a
// batch does not end on one long task running alone.
std::vector<int> LongestFirst(const std::vector<TTaskLoad>& tasks);

// The choice as the log and the progress window's hint tell it.
QString ScheduleText(const TTaskSchedule& schedule, int cores);
