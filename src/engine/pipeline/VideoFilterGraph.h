#pragma once

// The video filter graph of one output stream: source "buffer" -> optional "scale" -> the user's
// "vf" text -> sink "buffersink". Frames enter with timestamps in µs (time base 1/1000000).
// Texts naming the engine's native filters (or linking a chain's picture and labelled inputs into
// one filter, as the watermark overlay does) run through TNativeFilterGraph; every other text goes
// to libavfilter as it is.

#include <memory>
#include <string>

#include "engine/core/FFPtr.h"

class TNativeFilterGraph;
struct TGraphEnds;

namespace pipeline {

struct VideoGraphParams {
    int InWidth = 0, InHeight = 0;
    AVPixelFormat InFormat = AV_PIX_FMT_NONE;
    AVRational InSar{0, 1};
    int OutWidth = 0, OutHeight = 0;
    AVPixelFormat OutFormat = AV_PIX_FMT_NONE;
    int SwsFlags = SWS_BICUBIC;
    std::string Filters;       // the user's "vf" text, empty for none
    int Threads = 0;           // filter threads, 0 = library default
    bool Deinterlace = false;  // "deinterlace": yadif first
};

class VideoFilterGraph {
public:
    // Builds and configures the graph; throws EEngineError "Error opening filters: ..." on failure.
    explicit VideoFilterGraph(const VideoGraphParams& params);
    ~VideoFilterGraph();

    // Hands a picture to the graph (the graph takes a reference); nullptr signals the end.
    void Push(AVFrame* frame);
    // Next filtered picture: 0, AVERROR(EAGAIN) when the graph needs more input, AVERROR_EOF.
    int Pull(AVFrame* frame);

    const VideoGraphParams& Params() const { return params_; }
    int OutWidth() const;
    int OutHeight() const;
    AVPixelFormat OutFormat() const;
    AVRational OutSar() const;
    AVRational OutTimeBase() const;  // filters such as yadif change it

private:
    // The source (with deinterlacer and scaler) and the sink, in graph.
    TGraphEnds CreateEnds(AVFilterGraph* graph, bool withSink) const;

    VideoGraphParams params_;
    ff::FilterGraphPtr graph_;
    std::unique_ptr<TNativeFilterGraph> native_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

// Links the user's graph text between the pad "in" (last) and "out" (sink) inside graph, or links
// last straight to sink without a text. Returns a library error code (< 0) on failure.
int BuildVideoFilterGraph(AVFilterGraph* graph, AVFilterContext* last, AVFilterContext* sink,
                          const std::string& filters);

}  // namespace pipeline
