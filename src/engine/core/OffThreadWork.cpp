#include "engine/core/OffThreadWork.h"

#include <chrono>

#include "engine/core/InterruptCB.h"
#include "engine/core/MainThread.h"

namespace {

// How often a wait on the window thread serves its events.
constexpr std::chrono::milliseconds kWaitStep{10};

}  // namespace

TOffThreadWork::TOffThreadWork(TWork work, std::function<void()> done, TIOCancel ioCancel, QObject* parent)
    : QObject(parent), done_(std::move(done)) {
    thread_ = std::thread([this, ioCancel, work = std::move(work)] {
        if (ioCancel == TIOCancel::Interrupt) {
            TInterruptRegistration interrupt(
                this, [](void* owner) { return static_cast<TOffThreadWork*>(owner)->cancelled_.load(); });
            work(cancelled_);
        } else {
            work(cancelled_);
        }
        // Posted while this object surely exists: its destructor waits for ended_ first, and a
        // deleted receiver drops the posted call.
        QMetaObject::invokeMethod(
            this, [this] { Finished(); }, Qt::QueuedConnection);
        ended_.Set();
    });
}

TOffThreadWork::~TOffThreadWork() {
    Cancel();
    Wait();
    thread_.join();
}

void TOffThreadWork::Wait() {
    while (!ended_.WaitFor(kWaitStep))
        if (IsMainThread()) ProcessMessages();
}

void TOffThreadWork::Finished() {
    if (cancelled_ || !done_) return;
    done_();
}
