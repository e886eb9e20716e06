// Per-picture cost of the native filters on 1080p yuv420p pictures, one thread, next to the
// libraries' nearest filters (eq, hue, rotate) run through a libavfilter graph on the same pictures.
//
//   bench_filters [frames]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "engine/core/EngineError.h"
#include "engine/filters/NativeEqualizer.h"
#include "engine/filters/NativeRotate.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace {

// The 1080p size shared by the source picture, the native filter configuration and the buffer
// source arguments.
constexpr int kWidth = 1920, kHeight = 1080;

ff::FramePtr Source() {
    ff::FramePtr f = ff::MakeFrame();
    f->width = kWidth;
    f->height = kHeight;
    f->format = AV_PIX_FMT_YUV420P;
    // The bench exits if the picture buffer cannot be allocated.
    if (av_frame_get_buffer(f.get(), 0) < 0) std::exit(1);
    for (int p = 0; p < 3; ++p) {
        const int h = p ? kHeight / 2 : kHeight, w = p ? kWidth / 2 : kWidth;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                f->data[p][r * f->linesize[p] + c] = static_cast<uint8_t>((r * 3 + c * 5 + p * 7) & 255);
    }
    return f;
}

// CPU time of this thread: the machine is shared, wall time would count other programs.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Thread CPU time in seconds as one double.
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// ms per picture of a native filter; every picture is a fresh writable copy, as a decoder's is.
double Native(TNativeFilter& filter, const AVFrame& source, int frames) {
    // Size, format and a 1:1 aspect are set once before any picture is processed.
    filter.Configure({kWidth, kHeight, AV_PIX_FMT_YUV420P, {1, 1}});
    double total = 0;
    for (int i = 0; i < frames; ++i) {
        // The clone shares the source's buffers, and make_writable copies them, so filter writes
        // never reach the shared source.
        ff::FramePtr f(av_frame_clone(&source));
        av_frame_make_writable(f.get());  // the copy is not timed
        const double t0 = Now();
        filter.Process(f);
        total += Now() - t0;
    }
    // Total seconds × 1000 / frames gives ms per picture.
    return total * 1000.0 / frames;
}

// ms per picture of a libavfilter text, one thread.
double Library(const char* text, const AVFrame& source, int frames) {
    ff::FilterGraphPtr graph(avfilter_graph_alloc());
    // One graph thread, so the library side runs on one thread like the native filters.
    graph->nb_threads = 1;
    AVFilterContext *src = nullptr, *sink = nullptr;
    char args[128];
    // The buffer source takes the pixel format as its numeric enum value.
    snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kWidth,
             kHeight, AV_PIX_FMT_YUV420P);
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph.get()) <
            0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     graph.get()) < 0)
        return -1;
    // Open ends: the "in" end is the buffer source feeding the parsed text, and the "out" end is
    // the sink the text finishes at.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const int ret = avfilter_graph_parse_ptr(graph.get(), text, &inputs, &outputs, nullptr);
    // Both lists are freed whether or not parsing succeeded.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // Any setup failure returns -1, which prints as -1.00 ms per picture.
    if (ret < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) return -1;
    ff::FramePtr out = ff::MakeFrame();
    double total = 0;
    for (int i = 0; i < frames; ++i) {
        ff::FramePtr f(av_frame_clone(&source));
        av_frame_make_writable(f.get());
        // Each picture gets pts i in the 1/25 time base, so timestamps keep rising.
        f->pts = i;
        const double t0 = Now();
        if (av_buffersrc_add_frame(src, f.get()) < 0) return -1;
        while (av_buffersink_get_frame(sink, out.get()) >= 0) av_frame_unref(out.get());
        total += Now() - t0;
    }
    return total * 1000.0 / frames;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 100 pictures per filter.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    av_log_set_level(AV_LOG_ERROR);
    const ff::FramePtr source = Source();
    struct Row {
        const char* Native;
        std::function<std::unique_ptr<TNativeFilter>()> Make;
        const char* Library;
    };
    // Each row pairs a native filter with the library text it is compared to. Both are run on the
    // same source picture.
    const Row rows[] = {
        {"nativeeq=20:30", [] { return std::make_unique<TNativeEqFilter>("20:30"); },
         "eq=brightness=0.1:contrast=1.3"},
        {"nativehue=30:50", [] { return std::make_unique<TNativeHueFilter>("30:50"); }, "hue=h=54:s=1.5"},
        {"rotate=45", [] { return CreateNativeRotate("45"); }, "rotate=PI/4:ow=rotw(PI/4):oh=roth(PI/4)"},
        {"rotate=90", [] { return CreateNativeRotate("90"); }, "transpose=1"},
    };
    std::printf("1920x1080 yuv420p, %d pictures, one thread, CPU time; real time at 30 fps needs < 33.3 ms\n",
                frames);
    std::printf("%-18s %12s   %-42s %12s\n", "native filter", "ms/picture", "libavfilter", "ms/picture");
    for (const Row& r : rows) {
        // A fresh filter per row, configured inside Native.
        std::unique_ptr<TNativeFilter> filter = r.Make();
        const double native = Native(*filter, *source, frames);
        const double library = Library(r.Library, *source, frames);
        std::printf("%-18s %12.2f   %-42s %12.2f\n", r.Native, native, r.Library, library);
    }
    return 0;
}
