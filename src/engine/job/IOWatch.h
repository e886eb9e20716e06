#pragma once

// Internal to the job's files: the time-out watch of one blocking open.

extern "C" {
#include <libavutil/time.h>
}

#include "engine/core/InterruptCB.h"
#include "engine/job/FFmpeg.h"

// Watches one blocking open on the calling thread: registered with the interrupt registry, the
// job's time-out and cancellation apply while it lives.
class TIOWatch {
public:
    explicit TIOWatch(TCustomFFmpeg& job) : job_(job), registration_(&job, &TCustomFFmpeg::IOInterrupt) {
        job_.ioInterruptLogged_ = false;
        job_.ioStart_ = job_.state_.StopRequested ? 0 : av_gettime_relative();
    }
    ~TIOWatch() {
        int64_t expected = job_.ioStart_.load();
        // A cancellation stays visible for the next open.
        if (expected != 0) job_.ioStart_.compare_exchange_strong(expected, -1);
    }
    TIOWatch(const TIOWatch&) = delete;
    TIOWatch& operator=(const TIOWatch&) = delete;

private:
    TCustomFFmpeg& job_;
    TInterruptRegistration registration_;
};
