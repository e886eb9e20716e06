/*
 * Keeps a set of published int addresses. Reads and writes through a raw address succeed only
 * while that address is listed, and they happen under the same mutex as withdrawal.
 * TPublishedFilterValue publishes its own member in its constructor and withdraws it in its
 * destructor.
 */
#include "engine/filters/FilterValues.h"

#include <mutex>
#include <set>

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
// Guarded by Lock(); so are the published integers themselves.
std::set<uintptr_t>& Published() {
    static std::set<uintptr_t> values;
    return values;
}

}  // namespace

void PublishFilterValue(int* value) {
    std::lock_guard guard(Lock());
    Published().insert(reinterpret_cast<uintptr_t>(value));
}

void WithdrawFilterValue(int* value) {
    std::lock_guard guard(Lock());
    Published().erase(reinterpret_cast<uintptr_t>(value));
}

bool IsFilterValuePublished(uintptr_t address) {
    std::lock_guard guard(Lock());
    // Address zero is never reported as published.
    return address != 0 && Published().count(address) > 0;
}

bool ReadFilterValue(uintptr_t address, int& value) {
    std::lock_guard guard(Lock());
    if (!Published().count(address)) return false;
    // The read happens under the lock, so a concurrent withdrawal cannot free the int mid-read.
    value = *reinterpret_cast<const int*>(address);
    return true;
}

bool WriteFilterValue(uintptr_t address, int value) {
    std::lock_guard guard(Lock());
    if (!Published().count(address)) return false;
    *reinterpret_cast<int*>(address) = value;
    return true;
}

TPublishedFilterValue::TPublishedFilterValue(int initial) : value_(initial) { PublishFilterValue(&value_); }

TPublishedFilterValue::~TPublishedFilterValue() { WithdrawFilterValue(&value_); }

int TPublishedFilterValue::Get() const {
    int v = 0;
    // If the address is not published, v stays 0 and that value is returned.
    ReadFilterValue(Address(), v);
    return v;
}

// The write is silently skipped when the address is not published.
void TPublishedFilterValue::Set(int value) { WriteFilterValue(Address(), value); }
