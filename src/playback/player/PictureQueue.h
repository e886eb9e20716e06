#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/core/FFPtr.h"

namespace player {

// A decoded picture waiting for its display time.
struct QueuedPicture {
    ff::FramePtr Frame;  // the display buffer: planar YUV 4:2:0 at even size, owned by the slot
    double Pts = 0;      // seconds
    int64_t Pos = -1;    // byte position in the input
    double Target = 0;   // wall-clock display time, seconds
    int Serial = 0;      // packet-queue serial it was decoded under
};

// The pictures between the video decoder (one writer) and the display (one reader). Slots
// are written only while free and read only while queued, so their content needs no lock;
// the counters do.
class PictureQueue {
public:
    static constexpr int Capacity = 2;

    PictureQueue() = default;
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    int Count() const;
    // The picture at the read position (offset 0) or the one after it; only while queued.
    QueuedPicture& Peek(int offset);
    // The display is done with the front picture.
    void Pop();

    // Waits for a free slot; null when aborted meanwhile.
    QueuedPicture* WaitWritable(const std::atomic<bool>& abort);
    void Push();
    // Waits until the display released every picture (or abort).
    void WaitEmpty(const std::atomic<bool>& abort);
    // Moves every queued picture's display time (after a pause).
    void ShiftTargets(double seconds);
    // Display time of a queued picture, read under the lock ShiftTargets writes under.
    double TargetAt(int offset) const;
    // Wakes every waiter so that it can look at its abort flag.
    void WakeAll();
    // Frees the display buffers.
    void Clear();

private:
    mutable std::mutex mutex_;  // guards the indexes and the count
    std::condition_variable cond_;
    std::array<QueuedPicture, Capacity> slots_;
    int read_ = 0;
    int write_ = 0;
    int count_ = 0;
};

}  // namespace player
