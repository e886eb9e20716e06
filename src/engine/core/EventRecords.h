#pragma once

// The records the engine hands to its event handlers: the encoder component's events and the
// jobs' callbacks carry them, the routine and the hooks fill them. Field order and types are part
// of the component's interface.

#include <cstdint>
#include <string>

class QImage;
struct AVFrame;

// Priority of the task worker threads; the values are the job's priority numbers 0 ... 6.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

struct TProgressInfo {
    int32_t TaskIndex = 0;
    int32_t FileIndex = 0;        // input being read; -1 on the task's final report
    int32_t FrameNumber = -1;     // frames encoded in the first video output; -1 without video
    int32_t FPS = -1;             // since the task started; -1 without video
    float Quality = -1;           // of the task's last output stream; -1 when none
    float BitRate = 0;            // kbit/s
    int64_t CurrentSize = 0;      // bytes written to the first output
    int64_t CurrentDuration = 0;  // output position, µs
    int64_t TotalDuration = -1;   // expected total, µs; -1 unknown
};
using PProgressInfo = TProgressInfo*;

struct TTerminateInfo {
    int32_t TaskIndex = 0;   // -1 for the closing event after all tasks
    bool Finished = false;   // ran to its end, without a stop request and without failure
    bool Exception = false;  // the task failed
    std::string ExceptionMsg;
    // A finished task's warning for its user (a source that ends early), or what a stopped task
    // kept; empty when none.
    std::string WarningMsg;
    // Where a finished task's local output was placed: a numbered name when the one asked for
    // was taken meanwhile. Empty when it wrote no local file.
    std::string OutputFile;
};

struct TPreviewInfo {
    int32_t TaskIndex = 0;
    QImage* Bitmap = nullptr;
    int32_t FrameNumber = 0;
    int64_t PTS = 0;  // µs
};

struct THookInfo {
    int32_t TaskIndex = 0;
    QImage* Bitmap = nullptr;  // the handler may draw on it
    int32_t FrameNumber = 0;
    int64_t PTS = 0;        // µs
    bool Update = true;     // in/out: write the bitmap back into the picture
    bool StopHook = false;  // in/out: no further calls for this task
};
using PHookInfo = THookInfo*;

struct TFrameHookInfo {
    int32_t TaskIndex = 0;
    int32_t FrameNumber = 0;
    AVFrame* Picture = nullptr;  // the library's picture; the handler may change its pixels
    int32_t PixFmt = -1;         // AVPixelFormat number
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t PTS = 0;  // µs
};
using PFrameHookInfo = TFrameHookInfo*;
