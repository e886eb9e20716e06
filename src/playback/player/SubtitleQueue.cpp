/*
 * Keeps a four-slot ring of decoded subtitles passed from one writer to one reader, and blends
 * bitmap subtitles into YUV 4:2:0 pictures. The writer gets the free slot from WaitWritable, fills
 * it, then commits it with Push. The reader inspects slots with Peek and frees the oldest with
 * Pop, which wakes a waiting writer. The mutex guards only the indexes and count, not slot
 * contents, so each slot belongs to one side at a time.
 */
#include "playback/player/SubtitleQueue.h"

#include <algorithm>
#include <chrono>

namespace player {

namespace {

// Frees the subtitle's rectangles and resets the text and its cached letters so the slot can be
// reused.
void Release(QueuedSubtitle& slot) {
    avsubtitle_free(&slot.Subtitle);
    slot.Text.clear();
    slot.Drawn = TextSubtitleImage();
}

}  // namespace

int SubtitleQueue::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

QueuedSubtitle& SubtitleQueue::Peek(int offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Offset 0 is the oldest entry; with read_ 3 and offset 2 the slot is (3+2)%4 = 1.
    return slots_[(read_ + offset) % Capacity];
}

void SubtitleQueue::Pop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == 0) return;
        Release(slots_[read_]);
        read_ = (read_ + 1) % Capacity;
        --count_;
    }
    // Notifying after the lock is released wakes a writer blocked in WaitWritable.
    cond_.notify_all();
}

QueuedSubtitle* SubtitleQueue::WaitWritable(const std::atomic<bool>& abort) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (count_ >= Capacity && !abort) cond_.wait_for(lock, std::chrono::milliseconds(50));
    // The timed wait rechecks abort every 50 ms, so a set flag ends the wait even without a
    // notify; once aborted, null is returned even if a slot is free.
    if (abort) return nullptr;
    return &slots_[write_];
}

void SubtitleQueue::Push() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Commits the slot WaitWritable returned; Push itself does not check the count, so it has
        // to follow a successful WaitWritable.
        write_ = (write_ + 1) % Capacity;
        ++count_;
    }
    cond_.notify_all();
}

void SubtitleQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Frees only the occupied slots, walking from the oldest.
    for (int i = 0; i < count_; ++i) Release(slots_[(read_ + i) % Capacity]);
    read_ = write_ = count_ = 0;
}

namespace {

// BT.601 limited range, as the reference player's YUVA palette conversion.
void RgbToYuv(int r, int g, int b, int& y, int& u, int& v) {
    // Example: white (255,255,255) gives Y 235 and U, V 128.
    y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

void BlendRect(AVFrame* picture, const AVSubtitleRect& rect, int canvasW, int canvasH) {
    if (rect.type != SUBTITLE_BITMAP || !rect.data[0] || !rect.data[1] || rect.w <= 0 || rect.h <= 0) return;
    const int picW = picture->width, picH = picture->height;
    if (canvasW <= 0) canvasW = picW;
    if (canvasH <= 0) canvasH = picH;
    // Palette to YUVA once per rectangle.
    int palY[256], palU[256], palV[256], palA[256];
    const uint32_t* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    // nb_colors is clamped to 0..256; entries past it become fully transparent black.
    const int colours = std::clamp(rect.nb_colors, 0, 256);
    for (int i = 0; i < 256; ++i) {
        const uint32_t argb = i < colours ? palette[i] : 0;
        RgbToYuv((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, palY[i], palU[i], palV[i]);
        // Palette entries are 32-bit ARGB with alpha in the top byte.
        palA[i] = argb >> 24;
    }
    // Position and size scale from canvas to picture, e.g. x 360 on a 720-wide canvas lands at x
    // 960 in a 1920-wide picture; width and height stay at least one pixel.
    const int x0 = int(int64_t(rect.x) * picW / canvasW), y0 = int(int64_t(rect.y) * picH / canvasH);
    const int w = std::max(1, int(int64_t(rect.w) * picW / canvasW));
    const int h = std::max(1, int(int64_t(rect.h) * picH / canvasH));
    for (int y = std::max(0, y0); y < std::min(picH, y0 + h); ++y) {
        // Each output row maps back to the source row below it, spreading rect.h rows over h.
        const int sy = int(int64_t(y - y0) * rect.h / h);
        const uint8_t* src = rect.data[0] + sy * rect.linesize[0];
        uint8_t* lum = picture->data[0] + y * picture->linesize[0];
        uint8_t* cb = picture->data[1] + (y >> 1) * picture->linesize[1];
        uint8_t* cr = picture->data[2] + (y >> 1) * picture->linesize[2];
        for (int x = std::max(0, x0); x < std::min(picW, x0 + w); ++x) {
            const int c = src[int(int64_t(x - x0) * rect.w / w)];
            const int a = palA[c];
            // Fully transparent pixels leave the picture untouched.
            if (!a) continue;
            // Linear blend over 255: alpha 255 replaces the sample, alpha 128 gives roughly an
            // even mix.
            lum[x] = uint8_t((lum[x] * (255 - a) + palY[c] * a) / 255);
            // Chroma is shared by 2x2 pixels: blend it once, at the block's top-left pixel.
            if (!(x & 1) && !(y & 1)) {
                cb[x >> 1] = uint8_t((cb[x >> 1] * (255 - a) + palU[c] * a) / 255);
                cr[x >> 1] = uint8_t((cr[x >> 1] * (255 - a) + palV[c] * a) / 255);
            }
        }
    }
}

}  // namespace

void BlendSubtitle(AVFrame* picture, const QueuedSubtitle& subtitle) {
    // Other pixel formats are left unchanged, since the plane layout is taken as 4:2:0.
    if (!picture || picture->format != AV_PIX_FMT_YUV420P) return;
    for (unsigned i = 0; i < subtitle.Subtitle.num_rects; ++i)
        BlendRect(picture, *subtitle.Subtitle.rects[i], subtitle.Width, subtitle.Height);
}

}  // namespace player
