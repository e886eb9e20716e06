#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

#include "engine/core/ManualResetEvent.h"

// One piece of slow work (opening files, decoding pictures) on a thread of its own, so that the
// window thread stays free, and its completion back on the thread that created it. The library's
// blocking I/O on the work's thread gives up once the work is cancelled (through the interrupt
// registry, see TIOCancel); the work itself checks the flag it is given between its steps.
class TOffThreadWork : public QObject {
public:
    // Runs on the work's thread; must not throw. cancelled turns true when the owner gives up.
    using TWork = std::function<void(const std::atomic<bool>& cancelled)>;

    // How the library's blocking I/O on the work's thread learns of a cancel: through this
    // object's registration, or only through the work's own (the first registration of a
    // thread decides, so one here would hide the work's own time-outs).
    enum class TIOCancel { Interrupt, WorkOwn };

    // Starts work at once; done runs afterwards on this thread, unless the work was cancelled
    // or this object is gone by then.
    TOffThreadWork(TWork work, std::function<void()> done, TIOCancel ioCancel = TIOCancel::Interrupt,
                   QObject* parent = nullptr);
    // Cancels and waits for the work.
    ~TOffThreadWork() override;

    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    bool Ended() const { return ended_.IsSet(); }
    // Waits until the work has ended, dispatching this thread's events meanwhile: the work may
    // wait for a blocking call into the window thread. done does not run inside the wait once
    // the work was cancelled.
    void Wait();
    // Waits without serving events, for work that never calls into the waiting thread: safe also
    // while the objects the events would reach are being destroyed.
    void WaitWithoutEvents() { ended_.Wait(); }

private:
    void Finished();

    std::function<void()> done_;
    std::atomic<bool> cancelled_{false};
    TManualResetEvent ended_;
    std::thread thread_;  // last: it starts once the rest is in place
};
