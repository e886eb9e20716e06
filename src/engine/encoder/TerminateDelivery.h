#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/encoder/EncoderEvents.h"

// Hands termination records to the application one after the other on a thread of its own, so
// that a finishing worker (or a stop helper) never waits for the window thread, and the closing
// record of a batch is delivered strictly after every task's record queued before it.
class TTerminateDelivery {
public:
    // deliver(info, closing) runs on the delivery thread; it may block (e.g. on the main thread).
    using TDeliver = std::function<void(const TTerminateInfo& info, bool closing)>;

    explicit TTerminateDelivery(TDeliver deliver);
    ~TTerminateDelivery();
    TTerminateDelivery(const TTerminateDelivery&) = delete;
    TTerminateDelivery& operator=(const TTerminateDelivery&) = delete;

    void Push(const TTerminateInfo& info, bool closing = false);
    // Nothing queued and nothing being delivered.
    bool Idle() const;
    // Drops what is still queued and ends the thread; on the main thread it keeps dispatching
    // events meanwhile, because a delivery in progress may be waiting for the main thread.
    void Shutdown();

private:
    struct TItem {
        TTerminateInfo Info;
        bool Closing = false;
    };
    void Run();

    TDeliver deliver_;
    mutable std::mutex lock_;  // guards queue_, busy_, quit_, finished_, thread_ start
    std::condition_variable changed_;
    std::deque<TItem> queue_;
    bool busy_ = false;
    bool quit_ = false;
    bool finished_ = false;
    std::thread thread_;
};
