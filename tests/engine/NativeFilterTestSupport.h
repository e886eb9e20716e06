/*
 * Helpers for the native filter tests: RegisterAll puts the two native filters and every built-in
 * filter from LoaderNativeFilters into the process-wide registry, Picture allocates a frame and
 * fills each plane with one value, At reads one byte through the plane's linesize, and LogCapture
 * swaps the library's log callback for one that stores each line while an instance lives. The
 * capture target is one static pointer, so a second live LogCapture takes over from the first.
 */
#pragma once

// Pictures, log capture and registration for the native filter tests.

#include <gtest/gtest.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/FFPtr.h"
#include "engine/core/NativeFilterRegistry.h"
#include "engine/filters/NativeEqualizer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace nativetest {

inline void RegisterAll() {
    RegisterNativeEq();
    RegisterNativeHue();
    for (const TBuiltInNativeFilter& f : LoaderNativeFilters())
        TNativeFilterRegistry::Instance().Register(f.Name, f.Factory);
}

inline ff::FramePtr Picture(int width, int height, AVPixelFormat format, uint8_t y, uint8_t u, uint8_t v) {
    ff::FramePtr frame = ff::MakeFrame();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Alignment 0 lets the library choose the padding, so linesize can exceed width; the fills
    // below therefore step through rows by linesize.
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Chroma sizes round up: yuv420p shifts by 1 both ways, so a 5 x 3 picture gets 3 x 2 chroma
    // planes.
    const int cw = AV_CEIL_RSHIFT(width, d->log2_chroma_w), ch = AV_CEIL_RSHIFT(height, d->log2_chroma_h);
    for (int r = 0; r < height; ++r) memset(frame->data[0] + r * frame->linesize[0], y, width);
    // The format must keep U and V in planes 1 and 2, as planar YUV formats do.
    for (int r = 0; r < ch; ++r) {
        memset(frame->data[1] + r * frame->linesize[1], u, cw);
        memset(frame->data[2] + r * frame->linesize[2], v, cw);
    }
    return frame;
}

inline uint8_t At(const AVFrame& f, int plane, int row, int col) {
    return f.data[plane][row * f.linesize[plane] + col];
}

// Collects the libraries' log lines (the native filters log through them) while alive.
class LogCapture {
public:
    struct Line {
        int Level;
        std::string Text;
    };
    LogCapture() {
        Current() = this;
        av_log_set_callback(&LogCapture::Callback);
    }
    ~LogCapture() {
        av_log_set_callback(&av_log_default_callback);
        Current() = nullptr;
    }
    // Returns a copy taken under the lock, so Has and Count scan it while the callback keeps
    // appending.
    std::vector<Line> Lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }
    bool Has(int level, const std::string& text) const {
        for (const Line& l : Lines())
            if (l.Level == level && l.Text == text) return true;
        return false;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const Line& l : Lines()) n += l.Text == text;
        return n;
    }

private:
    static LogCapture*& Current() {
        static LogCapture* current = nullptr;
        return current;
    }
    static void Callback(void*, int level, const char* format, va_list args) {
        char text[1024];
        // Text longer than 1023 bytes is cut, and a line logged while no capture is current is
        // formatted and then dropped.
        vsnprintf(text, sizeof(text), format, args);
        LogCapture* self = Current();
        if (!self) return;
        std::lock_guard guard(self->lock_);
        self->lines_.push_back({level, text});
    }
    mutable std::mutex lock_;
    std::vector<Line> lines_;
};

}  // namespace nativetest
