#include "engine/core/ThreadID.h"

#include <sys/syscall.h>
#include <unistd.h>

TThreadID CurrentThreadID() {
    // Cached per thread: the log and the interrupt check ask for it on every library call.
    thread_local const TThreadID id = static_cast<TThreadID>(::syscall(SYS_gettid));
    return id;
}
