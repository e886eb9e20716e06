/*
 * Carries one stream's packets from the reader to its decoder in a mutex-guarded deque, with a
 * condition variable that wakes a blocked Get. Every entry is stamped with the current serial, and
 * PutFlushMarker raises that serial, so a decoder can tell what was queued before a seek. Size
 * counts packet bytes plus NodeOverhead for each entry, and the reader uses it to throttle itself.
 * abort_ starts true, so nothing is queued before Start, and after Abort every Get returns
 * Aborted.
 */
#include "playback/player/PacketQueue.h"

namespace player {

void PacketQueue::Append(Item item, int bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // While aborted the item is dropped, and its packet is freed with it.
        if (abort_) return;
        item.Serial = serial_;
        items_.push_back(std::move(item));
        ++count_;
        size_ += bytes + NodeOverhead;
    }
    // Notified after the lock is released, so the woken decoder does not block on the mutex
    // straight away.
    cond_.notify_one();
}

void PacketQueue::Put(AVPacket* packet) {
    Item item;
    item.Packet = ff::MakePacket();
    // If no packet can be made, the caller's packet keeps its data.
    if (!item.Packet) return;
    av_packet_move_ref(item.Packet.get(), packet);
    const int bytes = item.Packet->size;
    Append(std::move(item), bytes);
}

void PacketQueue::PutEmpty(int streamIndex) {
    Item item;
    item.Packet = ff::MakePacket();
    if (!item.Packet) return;
    item.Packet->stream_index = streamIndex;
    Append(std::move(item), 0);
}

void PacketQueue::PutFlushMarker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (abort_) return;
        // The serial is raised before the marker is stamped, so the marker carries the new serial
        // and so does everything queued after it.
        ++serial_;
        Item item;
        item.Flush = true;
        item.Serial = serial_;
        items_.push_back(std::move(item));
        ++count_;
        size_ += NodeOverhead;
    }
    cond_.notify_one();
}

PacketQueue::GetResult PacketQueue::Get(Item& out, bool block) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (abort_) return Aborted;
        if (!items_.empty()) {
            out = std::move(items_.front());
            items_.pop_front();
            --count_;
            // Subtracts exactly what Append added: a flush marker has no packet, and an empty
            // packet has size 0.
            size_ -= (out.Packet ? out.Packet->size : 0) + NodeOverhead;
            return Got;
        }
        if (!block) return Empty;
        // After each wake-up the loop checks abort_ again before it looks at the items.
        cond_.wait(lock);
    }
}

// Wakes nobody: items are only removed, and the serial is left as it is.
void PacketQueue::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
    count_ = 0;
    size_ = 0;
}

void PacketQueue::Abort() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abort_ = true;
    }
    cond_.notify_all();
}

void PacketQueue::Start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abort_ = false;
    }
    // The marker gives the decoder a fresh serial before any packet of the newly opened stream
    // arrives.
    PutFlushMarker();
}

bool PacketQueue::AbortRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return abort_;
}

int PacketQueue::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

int64_t PacketQueue::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

int PacketQueue::Serial() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serial_;
}

}  // namespace player
