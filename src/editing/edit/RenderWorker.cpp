/*
 * Runs job_ on its own thread whenever Pulse has set pending_. Run clears the flag before calling
 * the job, so any number of pulses during a run cause exactly one more run.
 */
#include "editing/edit/RenderWorker.h"

TRenderWorker::TRenderWorker(std::function<void()> job) : job_(std::move(job)), thread_([this] { Run(); }) {}

TRenderWorker::~TRenderWorker() { Stop(); }

void TRenderWorker::Pulse() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopped_) return;
        pending_ = true;
    }
    wake_.notify_one();
}

void TRenderWorker::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void TRenderWorker::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return pending_ || stopped_; });
            // Stop wins over a pending pulse, and queued work is dropped.
            if (stopped_) return;
            pending_ = false;
        }
        job_();
    }
}
