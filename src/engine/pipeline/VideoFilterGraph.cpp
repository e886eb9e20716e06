/*
 * Builds and drives the video filter graph of one output stream. The constructor takes one of two
 * paths. If TNativeFilterGraph::Needed accepts the text, it hands the text to TNativeFilterGraph
 * together with CreateEnds as a callback, so that graph gets the same buffer source, optional
 * yadif and scale, and buffersink. Otherwise it builds a libavfilter graph itself: CreateEnds,
 * then BuildVideoFilterGraph to parse the text between the last end and the sink, then
 * avfilter_graph_config. Push and Pull go to whichever graph was built, while the Out* accessors
 * always read sink_, which both paths set. Set-up failures go through FilterError; a push failure
 * other than EOF throws EEngineError.
 */
#include "engine/pipeline/VideoFilterGraph.h"

#include "engine/core/EngineError.h"
#include "engine/filters/NativeFilterGraph.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace pipeline {

int BuildVideoFilterGraph(AVFilterGraph* graph, AVFilterContext* last, AVFilterContext* sink,
                          const std::string& filters) {
    // With no text the last filter feeds the sink directly and nothing is parsed.
    if (filters.empty()) return avfilter_link(last, 0, sink, 0);
    ff::FilterInOutPtr outputs(avfilter_inout_alloc());
    ff::FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) return AVERROR(ENOMEM);
    // In avfilter_graph_parse_ptr, "outputs" names the open end the text's "in" label attaches to
    // (output pad 0 of last), and "inputs" names the end its "out" label attaches to (input pad 0
    // of the sink).
    outputs->name = av_strdup("in");
    outputs->filter_ctx = last;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    // The lists pass to raw pointers because the parse call updates them through in and out;
    // whatever remains is freed afterwards, on success and on failure alike.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int ret = avfilter_graph_parse_ptr(graph, filters.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    return ret;
}

TGraphEnds VideoFilterGraph::CreateEnds(AVFilterGraph* graph, bool withSink) const {
    const VideoGraphParams& params = params_;
    TGraphEnds ends;
    // Width, height, pixel format, time base 1/1000000 and the input's sample aspect ratio.
    const AVRational sar = params.InSar.num > 0 && params.InSar.den > 0 ? params.InSar : AVRational{0, 1};
    char args[256];
    // For example, 1920x1080 with InSar 4/3 gives "video_size=1920x1080:pix_fmt=<enum
    // number>:time_base=1/1000000:pixel_aspect=4/3"; the time base matches the µs timestamps that
    // frames carry.
    snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
             params.InWidth, params.InHeight, static_cast<int>(params.InFormat), 1, 1000000, sar.num,
             sar.den);
    int ret = avfilter_graph_create_filter(&ends.Source, avfilter_get_by_name("buffer"), "src", args, nullptr,
                                           graph);
    if (ret < 0) FilterError(ret);
    if (withSink) {
        // The sink is allocated rather than created, so pix_fmts can be set before
        // avfilter_init_str initialises it; without an OutFormat it accepts any format.
        ends.Sink = avfilter_graph_alloc_filter(graph, avfilter_get_by_name("buffersink"), "out");
        if (!ends.Sink) FilterError(AVERROR(ENOMEM));
        if (params.OutFormat != AV_PIX_FMT_NONE) {
            const AVPixelFormat formats[] = {params.OutFormat, AV_PIX_FMT_NONE};
            ret =
                av_opt_set_int_list(ends.Sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
            if (ret < 0) FilterError(ret);
        }
        ret = avfilter_init_str(ends.Sink, nullptr);
        if (ret < 0) FilterError(ret);
    }

    AVFilterContext* last = ends.Source;
    if (params.Deinterlace) {
        AVFilterContext* yadif = nullptr;
        // send_frame gives one output picture per input frame, and parity=auto takes the field
        // order from the frames.
        ret = avfilter_graph_create_filter(&yadif, avfilter_get_by_name("yadif"), "deinterlace",
                                           "mode=send_frame:parity=auto", nullptr, graph);
        if (ret < 0) FilterError(ret);
        ret = avfilter_link(last, 0, yadif, 0);
        if (ret < 0) FilterError(ret);
        last = yadif;
    }
    // A scaler is added only when the size changes; format conversion is left to the sink's
    // pix_fmts and the conversions the graph inserts.
    if (params.OutWidth != params.InWidth || params.OutHeight != params.InHeight) {
        // For example, 1280x720 gives "1280:720:sws_flags=" followed by the flags in decimal.
        snprintf(args, sizeof(args), "%d:%d:sws_flags=%d", params.OutWidth, params.OutHeight,
                 params.SwsFlags);
        AVFilterContext* scale = nullptr;
        ret = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), "scale", args, nullptr,
                                           graph);
        if (ret < 0) FilterError(ret);
        ret = avfilter_link(last, 0, scale, 0);
        if (ret < 0) FilterError(ret);
        last = scale;
    }
    // The user's text, or the sink, attaches here: to the scaler, else to yadif, else to the
    // source.
    ends.Last = last;
    return ends;
}

VideoFilterGraph::VideoFilterGraph(const VideoGraphParams& params) : params_(params) {
    const TFilterSetupContext setup(params.Filters);
    // Conversions the graph inserts on its own use the stream's scaler flags too.
    char swsOpts[64];
    // For example, SwsFlags 4 gives "flags=0x4".
    snprintf(swsOpts, sizeof(swsOpts), "flags=0x%X", static_cast<unsigned>(params.SwsFlags));

    if (TNativeFilterGraph::Needed(params.Filters)) {
        TNativeGraphOptions options;
        options.Threads = params.Threads;
        options.ScaleSwsOptions = swsOpts;
        native_ = std::make_unique<TNativeFilterGraph>(
            params.Filters,
            [this](AVFilterGraph* graph, bool withSink) { return CreateEnds(graph, withSink); }, options);
        // On the native path Push goes to native_, so no libavfilter source is kept here.
        source_ = nullptr;
        sink_ = native_->Sink();
        return;
    }

    graph_.reset(avfilter_graph_alloc());
    if (!graph_) FilterError(AVERROR(ENOMEM));
    // Set before avfilter_graph_config, so the scale filters that configuration inserts use the
    // stream's flags.
    graph_->scale_sws_opts = av_strdup(swsOpts);
    graph_->nb_threads = params.Threads;
    const TGraphEnds ends = CreateEnds(graph_.get(), true);
    source_ = ends.Source;
    sink_ = ends.Sink;
    int ret = BuildVideoFilterGraph(graph_.get(), ends.Last, sink_, params.Filters);
    if (ret < 0) FilterError(ret);
    // Configuration negotiates formats and links; pads that do not match throw here.
    ret = avfilter_graph_config(graph_.get(), nullptr);
    if (ret < 0) FilterError(ret);
}

VideoFilterGraph::~VideoFilterGraph() = default;

void VideoFilterGraph::Push(AVFrame* frame) {
    const int ret = native_ ? native_->Push(frame)
                            : av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    // AVERROR_EOF from a graph that has already ended is not an error.
    if (ret < 0 && ret != AVERROR_EOF) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {0};
        av_strerror(ret, text, sizeof(text));
        throw EEngineError(std::string("Error while filtering: ") + text);
    }
}

int VideoFilterGraph::Pull(AVFrame* frame) {
    // The code is returned unchanged; EAGAIN and EOF are for the caller to handle.
    return native_ ? native_->Pull(frame) : av_buffersink_get_frame(sink_, frame);
}

int VideoFilterGraph::OutWidth() const { return av_buffersink_get_w(sink_); }
int VideoFilterGraph::OutHeight() const { return av_buffersink_get_h(sink_); }
AVPixelFormat VideoFilterGraph::OutFormat() const {
    return static_cast<AVPixelFormat>(av_buffersink_get_format(sink_));
}
AVRational VideoFilterGraph::OutTimeBase() const { return av_buffersink_get_time_base(sink_); }
AVRational VideoFilterGraph::OutSar() const { return av_buffersink_get_sample_aspect_ratio(sink_); }

}  // namespace pipeline
