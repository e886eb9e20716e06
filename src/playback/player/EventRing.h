#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "engine/core/ManualResetEvent.h"
#include "playback/player/PlayerTypes.h"

namespace player {

// One item on its way from the player's threads to the event thread.
struct PlayerEventItem {
    enum Kind { KindPosition = 1, KindState = 2, KindEndOfDelivery = 3 };
    int ItemKind = KindPosition;
    TPlayState State = psPlay;
    int64_t PTS = 0;
};

// Ten slots; a new item of the same kind as the newest queued one replaces it, so a burst of
// position reports (or of state changes) reaches the application as its latest value. When
// full, the oldest item gives way. Any thread.
class EventRing {
public:
    static constexpr int Slots = 10;

    void Post(const PlayerEventItem& item);
    // The oldest item; false when empty.
    bool Take(PlayerEventItem& item);
    void Clear();
    // Set while items are queued.
    TManualResetEvent& Pending() { return pending_; }

private:
    std::mutex mutex_;  // guards slots_ and the indexes
    std::array<PlayerEventItem, Slots> slots_;
    int read_ = 0;   // slot before the oldest item
    int write_ = 0;  // slot of the newest item; equal to read_ when empty
    TManualResetEvent pending_;
};

}  // namespace player
