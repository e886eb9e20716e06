#include "base/HeapRetention.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace {

// Blocks from this size up are mapped on their own (glibc's own starting value).
constexpr int kMapThresholdBytes = 128 * 1024;

}  // namespace

void LimitHeapRetention() {
    mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
    mallopt(M_ARENA_MAX, std::max(2, static_cast<int>(std::thread::hardware_concurrency())));
}

void ReturnFreedMemory() { malloc_trim(0); }
