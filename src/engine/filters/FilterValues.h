#pragma once

#include <cstdint>

// Integers that "nativeeq" and "nativehue" may read by address ("nativeeq=0:0:<address>"), so a
// window can change a running filter's values. A graph text is only text: an address is used
// only when its owner published it here, so a wrong number fails the filter instead of reading
// arbitrary memory. Reads and writes go through this registry under its lock, so the owner may
// change or withdraw the value while filters run.

void PublishFilterValue(int* value);
void WithdrawFilterValue(int* value);
bool IsFilterValuePublished(uintptr_t address);
// False when the address is not (or no longer) published.
bool ReadFilterValue(uintptr_t address, int& value);
bool WriteFilterValue(uintptr_t address, int value);

// Publishes an integer for as long as it lives.
class TPublishedFilterValue {
public:
    explicit TPublishedFilterValue(int initial = 0);
    ~TPublishedFilterValue();
    TPublishedFilterValue(const TPublishedFilterValue&) = delete;
    TPublishedFilterValue& operator=(const TPublishedFilterValue&) = delete;

    int Get() const;
    void Set(int value);
    // The address as filter parameter text (decimal).
    uintptr_t Address() const { return reinterpret_cast<uintptr_t>(&value_); }

private:
    int value_;
};
