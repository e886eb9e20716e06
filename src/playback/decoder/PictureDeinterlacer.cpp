/*
 * Deinterlaces a single picture by building a fresh libavfilter graph on every call: buffer
 * source, then yadif, then buffersink. One clone of the picture goes in, followed by end of
 * stream, and one frame is taken from the sink. Any failing step throws EEngineError naming the
 * step and the library's return code. The graph's owning pointer releases it on every path,
 * including throws.
 */
#include "playback/decoder/PictureDeinterlacer.h"

#include "engine/core/EngineError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace {

// Negative library returns become exceptions; zero and positive returns pass.
void Check(int ret, const char* step) {
    if (ret < 0) throw EEngineError(FormatText("yadif %s failed (%d)", step, ret));
}

}  // namespace

void TPictureDeinterlacer::Run(const AVFrame& picture, AVFrame& out) {
    ff::FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph) throw EEngineError("yadif graph allocation failed");
    // One thread is plenty for a single picture and keeps the graph cheap to build.
    graph->nb_threads = 1;

    // A sample aspect ratio whose num or den is not positive is described to the source as 1/1.
    const AVRational sar = picture.sample_aspect_ratio.num > 0 && picture.sample_aspect_ratio.den > 0
                               ? picture.sample_aspect_ratio
                               : AVRational{1, 1};
    // Only one frame passes through, so the fixed 1/25 time base and the pts of 0 set below need
    // not match the file.
    const std::string sourceArgs =
        FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=%d/%d", picture.width,
                   picture.height, picture.format, sar.num, sar.den);
    AVFilterContext* source = nullptr;
    AVFilterContext* yadif = nullptr;
    AVFilterContext* sink = nullptr;
    Check(avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", sourceArgs.c_str(),
                                       nullptr, graph.get()),
          "source");
    // send_frame gives one output per input, parity=auto takes the field order from the frame, and
    // deint=all processes the picture even when it is not flagged interlaced.
    Check(avfilter_graph_create_filter(&yadif, avfilter_get_by_name("yadif"), "yadif",
                                       "mode=send_frame:parity=auto:deint=all", nullptr, graph.get()),
          "filter");
    Check(avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                       graph.get()),
          "sink");
    Check(avfilter_link(source, 0, yadif, 0), "link");
    Check(avfilter_link(yadif, 0, sink, 0), "link");
    Check(avfilter_graph_config(graph.get(), nullptr), "configuration");

    // av_buffersrc_add_frame takes over the references of the frame it is given, so a clone is fed
    // and the caller's picture keeps its buffers.
    ff::FramePtr input(av_frame_clone(&picture));
    if (!input) throw EEngineError("yadif input allocation failed");
    input->pts = 0;
    Check(av_buffersrc_add_frame(source, input.get()), "input");
    // Ending the clip makes yadif emit the picture it holds back for its next neighbour.
    Check(av_buffersrc_add_frame(source, nullptr), "flush");
    // out may still hold an earlier result; it is emptied before the sink writes into it.
    av_frame_unref(&out);
    Check(av_buffersink_get_frame(sink, &out), "output");
}
