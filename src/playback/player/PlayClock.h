#pragma once

#include <algorithm>
#include <cmath>
#include <mutex>

extern "C" {
#include <libavutil/time.h>
}

namespace player {

// Seconds on the monotonic wall clock.
inline double NowSeconds() { return av_gettime_relative() / 1000000.0; }

// A media clock that runs with the wall clock from the last time it was set, and stands still
// while paused. Any thread.
class PlayClock {
public:
    double Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::isnan(pts_)) return NAN;
        if (paused_) return pts_;
        return pts_ + std::min(NowSeconds() - updated_, maxRun_);
    }
    // Limits how far the clock runs on from its last setting: a clock set at every audio
    // callback stalls when a callback is late instead of running ahead and jumping back.
    void SetMaxRun(double seconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        maxRun_ = seconds;
    }
    void SetAt(double pts, double time) {
        std::lock_guard<std::mutex> lock(mutex_);
        pts_ = pts;
        updated_ = time;
        drift_ = pts - time;
    }
    void Set(double pts) { SetAt(pts, NowSeconds()); }
    // Pausing keeps the current reading; resuming continues from it.
    void SetPaused(bool paused) {
        const double now = NowSeconds();
        std::lock_guard<std::mutex> lock(mutex_);
        if (paused == paused_) return;
        if (!std::isnan(pts_)) {
            if (paused) pts_ += std::min(now - updated_, maxRun_);
            updated_ = now;
            drift_ = pts_ - now;
        }
        paused_ = paused;
    }
    double Pts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pts_;
    }
    double LastUpdated() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return updated_;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        pts_ = NAN;
        drift_ = NAN;
    }

private:
    mutable std::mutex mutex_;  // guards the fields below
    double pts_ = NAN;
    double drift_ = NAN;
    double updated_ = 0;
    bool paused_ = false;
    double maxRun_ = INFINITY;
};

}  // namespace player
