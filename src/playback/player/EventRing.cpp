/*
 * Passes player events to the event thread through a mutex-guarded ring of Slots slots that holds
 * at most Slots − 1 items; a burst of one kind collapses to its newest item, and pending_ is set
 * exactly while items are queued.
 */
#include "playback/player/EventRing.h"

namespace player {

void EventRing::Post(const PlayerEventItem& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty ring, or a newest item of another kind, takes a fresh slot; otherwise the newest
    // item is overwritten in place.
    if (read_ == write_ || slots_[write_].ItemKind != item.ItemKind) {
        write_ = (write_ + 1) % Slots;
        // The ring was full (nine items), so read_ steps past the oldest one and drops it.
        if (write_ == read_) read_ = (read_ + 1) % Slots;
    }
    slots_[write_] = item;
    pending_.Set();
}

bool EventRing::Take(PlayerEventItem& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (read_ == write_) return false;
    read_ = (read_ + 1) % Slots;
    item = slots_[read_];
    if (read_ == write_) pending_.Reset();
    return true;
}

void EventRing::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    read_ = write_ = 0;
    pending_.Reset();
}

}  // namespace player
