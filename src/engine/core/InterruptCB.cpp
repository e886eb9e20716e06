/*
 * A process-wide registry maps threads to interrupt callbacks. TInterruptRegistration registers
 * for the constructing thread and unregisters in its destructor; InterruptFunction, installed on
 * format contexts, asks Check for the calling thread, so the library's blocking I/O aborts when
 * that callback returns true.
 */
#include "engine/core/InterruptCB.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

TInterruptCB& TInterruptCB::Instance() {
    static TInterruptCB instance;
    return instance;
}

void TInterruptCB::Register(TThreadID threadID, void* owner, TInterruptCallback callback) {
    std::lock_guard lock(lock_);
    const bool known = std::any_of(registrations_.begin(), registrations_.end(), [&](const TRegistration& r) {
        return r.ThreadID == threadID && r.Owner == owner && r.Callback == callback;
    });
    if (!known) registrations_.push_back({threadID, owner, callback});
}

void TInterruptCB::Unregister(TThreadID threadID, void* owner, TInterruptCallback callback) {
    std::lock_guard lock(lock_);
    auto found = std::find_if(registrations_.begin(), registrations_.end(), [&](const TRegistration& r) {
        return r.ThreadID == threadID && r.Owner == owner && r.Callback == callback;
    });
    if (found != registrations_.end()) registrations_.erase(found);
}

bool TInterruptCB::Check(TThreadID threadID) {
    std::lock_guard lock(lock_);
    for (const TRegistration& r : registrations_)
        if (r.ThreadID == threadID) return r.Callback != nullptr && r.Callback(r.Owner);
    return false;
}

TInterruptRegistration::TInterruptRegistration(void* owner, TInterruptCallback callback)
    : threadID_(CurrentThreadID()), owner_(owner), callback_(callback) {
    TInterruptCB::Instance().Register(threadID_, owner_, callback_);
}

TInterruptRegistration::~TInterruptRegistration() {
    TInterruptCB::Instance().Unregister(threadID_, owner_, callback_);
}

int InterruptFunction(void*) { return TInterruptCB::Instance().Check(CurrentThreadID()) ? 1 : 0; }

void InstallInterruptCallback(AVFormatContext* context) {
    if (context == nullptr) return;
    context->interrupt_callback.callback = &InterruptFunction;
    // opaque is unused; the thread is found through CurrentThreadID instead.
    context->interrupt_callback.opaque = nullptr;
}
