/*
 * Raises the calling thread's nice value three above the process's, capped at 19.
 */
#include "intake/WorkerPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kWorkerNiceness = 3;
constexpr int kNicest = 19;

}  // namespace

void YieldToWindowThread() {
    // Cleared first because -1 is also a valid nice value.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(nice + kWorkerNiceness, kNicest));
}
