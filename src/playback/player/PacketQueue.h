#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/core/FFPtr.h"

namespace player {

// One demuxed stream's packets on their way to its decoder. A flush marker entry tells the
// decoder that a seek happened; the serial lets it drop anything decoded before that.
class PacketQueue {
public:
    // Each queued node counts its packet size plus this much, like the reference player.
    static constexpr int NodeOverhead = 80;

    struct Item {
        ff::PacketPtr Packet;  // null for the flush marker
        bool Flush = false;
        int Serial = 0;
    };

    PacketQueue() = default;
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Takes over the packet's data (the caller's packet is left blank).
    void Put(AVPacket* packet);
    // An empty packet for stream index: the decoder drains its delayed pictures.
    void PutEmpty(int streamIndex);
    // Starts a new serial; everything queued before it is stale.
    void PutFlushMarker();

    enum GetResult { Aborted = -1, Empty = 0, Got = 1 };
    GetResult Get(Item& out, bool block);

    void Flush();
    void Abort();
    void Start();  // clears the abort flag and queues a flush marker, as at stream open

    bool AbortRequested() const;
    int Count() const;
    int64_t Size() const;
    int Serial() const;

private:
    void Append(Item item, int bytes);

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable cond_;
    std::deque<Item> items_;
    int count_ = 0;
    int64_t size_ = 0;
    bool abort_ = true;
    int serial_ = 0;
};

}  // namespace player
