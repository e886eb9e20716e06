/*
 * Passes decoded pictures from one writer to one reader through two slots, with the indexes and
 * the count guarded by a mutex. The writer calls WaitWritable, fills the slot and then calls Push;
 * the reader calls Peek and then Pop. Each side's notify wakes the other, and the timed waits
 * notice abort flags raised without a notify.
 */
#include "playback/player/PictureQueue.h"

#include <chrono>

namespace player {

int PictureQueue::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

QueuedPicture& PictureQueue::Peek(int offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The reference outlives the lock; this works only because the single reader is the one that
    // pops this slot.
    return slots_[(read_ + offset) % Capacity];
}

void PictureQueue::Pop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == 0) return;
        read_ = (read_ + 1) % Capacity;
        --count_;
    }
    cond_.notify_all();
}

QueuedPicture* PictureQueue::WaitWritable(const std::atomic<bool>& abort) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Timed so that an abort raised without a wake-up is still seen.
    while (count_ >= Capacity && !abort) cond_.wait_for(lock, std::chrono::milliseconds(50));
    // The abort is checked after the wait, so a free slot found after an abort still yields null.
    if (abort) return nullptr;
    return &slots_[write_];
}

void PictureQueue::Push() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Called only once the slot from WaitWritable is filled, so the reader never sees it half
        // written.
        write_ = (write_ + 1) % Capacity;
        ++count_;
    }
    cond_.notify_all();
}

void PictureQueue::WaitEmpty(const std::atomic<bool>& abort) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (count_ > 0 && !abort) cond_.wait_for(lock, std::chrono::milliseconds(50));
}

void PictureQueue::ShiftTargets(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Walks only the queued slots, starting at the front.
    for (int i = 0; i < count_; ++i) slots_[(read_ + i) % Capacity].Target += seconds;
}

double PictureQueue::TargetAt(int offset) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_[(read_ + offset) % Capacity].Target;
}

void PictureQueue::WakeAll() { cond_.notify_all(); }

void PictureQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Neither notifies nor looks at waiters, so the threads that use the slots must already have
    // stopped.
    for (auto& slot : slots_) slot.Frame.reset();
    read_ = write_ = count_ = 0;
}

}  // namespace player
