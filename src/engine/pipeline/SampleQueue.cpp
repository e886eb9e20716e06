/*
 * Each plane is a reference-counted buffer holding samples from head_ (oldest unread) to tail_
 * (next free). Reserve makes room and gives out write pointers, Commit counts what was written,
 * and Take hands samples out from head_. A plane is reused in place only when no frame refers to
 * it.
 */
#include "engine/pipeline/SampleQueue.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngineError.h"

namespace pipeline {

namespace {

// Frames that refer to the queue start on this boundary, as freshly allocated ones do.
constexpr int kAlign = 64;

}  // namespace

// Planar formats get one plane per channel, interleaved ones a single plane. Example: fltp stereo
// has 2 planes with a step of 4 bytes; s16 stereo has 1 plane with a step of 4 bytes.
TSampleQueue::TSampleQueue(AVSampleFormat format, int channels)
    : format_(format),
      channels_(channels),
      planeCount_(av_sample_fmt_is_planar(format) ? channels : 1),
      step_(av_get_bytes_per_sample(format) * (av_sample_fmt_is_planar(format) ? 1 : channels)),
      planes_(planeCount_),
      pointers_(planeCount_) {}

uint8_t* const* TSampleQueue::Reserve(int count) {
    // A plane counts as writable only when this queue holds its sole reference, that is, no frame
    // taken earlier still uses it.
    bool writable = !planes_.empty() && planes_[0];
    for (const BufferPtr& p : planes_) writable = writable && av_buffer_is_writable(p.get());
    const int unread = Size();
    if (writable && tail_ + count <= capacity_) {
        // fits behind the unread samples
    } else if (writable && unread + count <= capacity_) {
        for (int p = 0; p < planeCount_; ++p)
            memmove(At(p, 0), At(p, head_), static_cast<size_t>(unread) * step_);
        head_ = 0;
        tail_ = unread;
    } else {
        // Frames still hold the old memory (or it is too small): the unread samples move on.
        const int capacity = std::max({unread + count, 2 * capacity_, 4096});
        std::vector<BufferPtr> fresh(planeCount_);
        for (int p = 0; p < planeCount_; ++p) {
            fresh[p].reset(av_buffer_alloc(static_cast<size_t>(capacity) * step_ + kAlign));
            if (!fresh[p]) throw EEngineError("av_fifo_realloc2() failed");
            if (unread) memcpy(fresh[p]->data, At(p, head_), static_cast<size_t>(unread) * step_);
        }
        planes_ = std::move(fresh);
        capacity_ = capacity;
        head_ = 0;
        tail_ = unread;
    }
    for (int p = 0; p < planeCount_; ++p) pointers_[p] = At(p, tail_);
    return pointers_.data();
}

void TSampleQueue::Write(const uint8_t* const* data, int count) {
    if (count <= 0) return;
    uint8_t* const* to = Reserve(count);
    for (int p = 0; p < planeCount_; ++p) memcpy(to[p], data[p], static_cast<size_t>(count) * step_);
    Commit(count);
}

void TSampleQueue::Take(AVFrame* frame, int count) {
    count = std::min(count, Size());
    frame->nb_samples = count;
    // Example: s16 stereo (step 4) with head 16 starts 64 bytes in and is referenced; with head 10
    // it starts 40 bytes in and is copied.
    const bool aligned = (static_cast<size_t>(head_) * step_) % kAlign == 0;
    // frame->data has only AV_NUM_DATA_POINTERS slots, so frames with more planes are always
    // copied.
    if (aligned && planeCount_ <= AV_NUM_DATA_POINTERS) {
        for (int p = 0; p < planeCount_; ++p) {
            frame->buf[p] = av_buffer_ref(planes_[p].get());
            if (!frame->buf[p]) throw EEngineError("Out of memory in do_audio_out");
            frame->data[p] = At(p, head_);
        }
        frame->linesize[0] = count * step_;
        frame->extended_data = frame->data;
    } else {
        if (av_frame_get_buffer(frame, 0) < 0) throw EEngineError("Out of memory in do_audio_out");
        for (int p = 0; p < planeCount_; ++p)
            memcpy(frame->extended_data[p], At(p, head_), static_cast<size_t>(count) * step_);
    }
    head_ += count;
}

}  // namespace pipeline
