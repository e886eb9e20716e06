#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "playback/player/SubtitleText.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace player {

// A decoded subtitle with its display window.
struct QueuedSubtitle {
    AVSubtitle Subtitle{};
    double Pts = 0;  // seconds
    int Serial = 0;
    int Width = 0;  // canvas the rectangles refer to (0: the picture's)
    int Height = 0;
    QString Text;             // a text subtitle's words; empty for pictures
    TextSubtitleImage Drawn;  // the words as letters, display thread only
};

// Subtitles between the subtitle decoder (one writer) and the display (one reader).
class SubtitleQueue {
public:
    static constexpr int Capacity = 4;

    SubtitleQueue() = default;
    ~SubtitleQueue() { Clear(); }
    SubtitleQueue(const SubtitleQueue&) = delete;
    SubtitleQueue& operator=(const SubtitleQueue&) = delete;

    int Count() const;
    QueuedSubtitle& Peek(int offset);
    void Pop();
    QueuedSubtitle* WaitWritable(const std::atomic<bool>& abort);
    void Push();
    void WakeAll() { cond_.notify_all(); }
    void Clear();

private:
    mutable std::mutex mutex_;  // guards the indexes and the count
    std::condition_variable cond_;
    std::array<QueuedSubtitle, Capacity> slots_;
    int read_ = 0;
    int write_ = 0;
    int count_ = 0;
};

// Blends a bitmap subtitle (palette pictures) into a planar YUV 4:2:0 picture; rectangles
// are scaled from the subtitle's canvas to the picture.
void BlendSubtitle(AVFrame* picture, const QueuedSubtitle& subtitle);

}  // namespace player
