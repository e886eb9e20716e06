#pragma once

// Samples of one format waiting to be cut into encoder frames. The resampler writes straight into
// the queue, and a frame taken out refers to the queue's memory instead of getting a copy; the
// queue moves its few unread samples to fresh memory only when a frame still holds the old one.

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace pipeline {

class TSampleQueue {
public:
    TSampleQueue(AVSampleFormat format, int channels);

    int Size() const { return tail_ - head_; }
    // Room for count more samples; returns the plane pointers to write them to.
    uint8_t* const* Reserve(int count);
    // The samples just written through Reserve's pointers.
    void Commit(int count) { tail_ += count; }
    void Write(const uint8_t* const* data, int count);
    // Moves count samples into frame (format, rate and layout already set): by reference when the
    // frame can start where they lie, else copied. Throws EEngineError when out of memory.
    void Take(AVFrame* frame, int count);

private:
    struct BufferUnref {
        void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
    };
    using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

    uint8_t* At(int plane, int sample) const {
        return planes_[plane]->data + static_cast<size_t>(sample) * step_;
    }

    AVSampleFormat format_;
    int channels_;
    int planeCount_;
    int step_;  // bytes from one sample to the next within a plane
    std::vector<BufferPtr> planes_;
    std::vector<uint8_t*> pointers_;  // Reserve's answer
    int capacity_ = 0;
    int head_ = 0, tail_ = 0;
};

}  // namespace pipeline
