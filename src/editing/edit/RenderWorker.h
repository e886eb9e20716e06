#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A background thread that runs one job each time it is pulsed; pulses that arrive while it
// works fold into one more run. It never waits for the GUI thread, so Stop can join it safely.
class TRenderWorker {
public:
    explicit TRenderWorker(std::function<void()> job);
    ~TRenderWorker();
    TRenderWorker(const TRenderWorker&) = delete;
    TRenderWorker& operator=(const TRenderWorker&) = delete;

    void Pulse();
    // Ends the thread after the run in progress; later pulses do nothing.
    void Stop();

private:
    void Run();

    std::function<void()> job_;
    std::mutex lock_;  // guards pending_ and stopped_
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopped_ = false;
    std::thread thread_;
};
