/*
 * Hands termination records to the deliver_ callback one at a time, in the order they were pushed.
 * Push queues a record and starts a single worker thread on the first push. Run pops records and
 * calls deliver_ with the lock released, setting busy_ while it does, so Idle also reports a
 * delivery that is in progress. Shutdown sets quit_, drops pending records, wakes the worker and
 * joins it.
 */
#include "engine/encoder/TerminateDelivery.h"

#include <chrono>

#include "engine/core/MainThread.h"

TTerminateDelivery::TTerminateDelivery(TDeliver deliver) : deliver_(std::move(deliver)) {}

TTerminateDelivery::~TTerminateDelivery() { Shutdown(); }

void TTerminateDelivery::Push(const TTerminateInfo& info, bool closing) {
    {
        std::lock_guard guard(lock_);
        if (quit_) return;
        queue_.push_back({info, closing});
        // The thread is started under lock_, so two concurrent first pushes cannot both start one;
        // later pushes reuse it.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
}

bool TTerminateDelivery::Idle() const {
    std::lock_guard guard(lock_);
    return queue_.empty() && !busy_;
}

void TTerminateDelivery::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return quit_ || !queue_.empty(); });
        // quit_ is checked before the queue, so a shutdown ends the loop even if records are still
        // waiting.
        if (quit_) break;
        TItem item = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The lock is released during delivery so Push and Idle never wait on a handler that may
        // itself be blocked on the main thread.
        guard.unlock();
        try {
            deliver_(item.Info, item.Closing);
        } catch (...) {
            // A failing handler must not take the other records (or the process) with it.
        }
        guard.lock();
        busy_ = false;
    }
    finished_ = true;
}

void TTerminateDelivery::Shutdown() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
        queue_.clear();
        // No worker was ever started, so there is nothing to wake or join.
        if (!thread_.joinable()) return;
    }
    changed_.notify_all();
    if (IsMainThread()) {
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (finished_) break;
            }
            // A delivery may be waiting for the main thread, so joining without dispatching its
            // messages would deadlock.
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    thread_.join();
}
