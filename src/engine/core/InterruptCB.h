#pragma once

#include <mutex>
#include <vector>

#include "engine/core/ThreadID.h"

struct AVFormatContext;

// Lets each engine thread decide whether the library's blocking I/O on that thread must be
// aborted (time-outs, cancelled jobs, stop requests).
using TInterruptCallback = bool (*)(void* owner);

class TInterruptCB {
public:
    // The single process-wide registry.
    static TInterruptCB& Instance();

    // Adds a registration unless the same thread, owner and callback is registered already.
    void Register(TThreadID threadID, void* owner, TInterruptCallback callback);
    // Removes the first registration with that thread, owner and callback.
    void Unregister(TThreadID threadID, void* owner, TInterruptCallback callback);
    // The result of the first registration of that thread; false when there is none.
    bool Check(TThreadID threadID);

private:
    struct TRegistration {
        TThreadID ThreadID;
        void* Owner;
        TInterruptCallback Callback;
    };
    // Recursive: a callback may itself register or unregister on its thread.
    std::recursive_mutex lock_;  // guards registrations_
    std::vector<TRegistration> registrations_;
};

// Registers a callback for the calling thread for the lifetime of the object.
class TInterruptRegistration {
public:
    TInterruptRegistration(void* owner, TInterruptCallback callback);
    ~TInterruptRegistration();
    TInterruptRegistration(const TInterruptRegistration&) = delete;
    TInterruptRegistration& operator=(const TInterruptRegistration&) = delete;

private:
    TThreadID threadID_;
    void* owner_;
    TInterruptCallback callback_;
};

// The interrupt function every format context of the engine gets: 1 when Check for the calling
// thread is true.
int InterruptFunction(void* unused);

// Sets a format context's interrupt_callback to InterruptFunction.
void InstallInterruptCallback(AVFormatContext* context);
