#pragma once

// Runs a filter-graph text that names the engine's native filters: the text is parsed and
// linked here, every native filter becomes a buffersink (accepting the filter's pixel formats,
// so the graph before it converts) plus a buffersrc in one libavfilter graph, and frames cross
// from one to the other through the native filter with their timestamps unchanged.
//
// The sizes on a native filter's output are only known once the graph before it is
// configured, so set-up configures the part before each native filter in turn (in graph order),
// then the whole graph.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FFLogger.h"
#include "engine/core/FFPtr.h"
#include "engine/core/NativeFilterRegistry.h"
#include "engine/filters/FilterGraphText.h"

// Throws EEngineError "Error opening filters: " + the library's text for code, or
// "Error opening filters!" when it has none: the one failure of setting up any filter graph.
// Inside a TFilterSetupContext the text goes on with what the libraries logged and the graph,
// "(Parsed_crop_1: Invalid too big or non positive size ...; filters: crop=900:480:0:0)", so
// the user learns which filter and which value.
[[noreturn]] void FilterError(int code);

// Names the graph being set up on this thread for FilterError; nests.
class TFilterSetupContext {
public:
    explicit TFilterSetupContext(std::string filters);
    ~TFilterSetupContext();
    TFilterSetupContext(const TFilterSetupContext&) = delete;
    TFilterSetupContext& operator=(const TFilterSetupContext&) = delete;

    // " (what the library said; filters: text)", or empty when there is nothing to add.
    std::string Detail() const;
    static const TFilterSetupContext* Active();

private:
    TLibraryErrorCapture capture_;
    std::string filters_;
    const TFilterSetupContext* outer_;
};

struct TGraphEnds {
    AVFilterContext* Source = nullptr;  // where pictures are pushed (a buffersrc)
    AVFilterContext* Last = nullptr;    // its output pad 0 is the text's "[in]"
    AVFilterContext* Sink = nullptr;    // input pad 0 is the text's "[out]" (a buffersink); may be null
};
// Creates the fixed ends in a new graph; withSink false when only the start is needed. Throws
// EEngineError.
using TGraphEndsBuilder = std::function<TGraphEnds(AVFilterGraph* graph, bool withSink)>;

struct TNativeGraphOptions {
    int Threads = 0;
    std::string ScaleSwsOptions;  // "flags=0x..." for scalers the graph inserts
};

class TNativeFilterGraph {
public:
    // Throws EEngineError "Error opening filters: ..." (or "Error opening filters!").
    TNativeFilterGraph(const std::string& text, const TGraphEndsBuilder& ends,
                       const TNativeGraphOptions& options);
    ~TNativeFilterGraph();
    TNativeFilterGraph(const TNativeFilterGraph&) = delete;
    TNativeFilterGraph& operator=(const TNativeFilterGraph&) = delete;

    // The graph keeps its own reference; nullptr ends the input.
    int Push(AVFrame* frame);
    // 0, AVERROR(EAGAIN) when more input is needed, AVERROR_EOF, or an error code.
    int Pull(AVFrame* frame);

    AVFilterContext* Sink() const { return sink_; }
    size_t NativeCount() const { return natives_.size(); }

    // Whether the text must be run here rather than handed to libavfilter as it is.
    static bool Needed(const std::string& text);

private:
    struct TNode;
    struct TEdge {
        int From, FromPad, To, ToPad;
    };
    struct TBuilt;

    void Plan(const TGraphText& text);
    void Link(const TGraphText& text);
    void Order();
    std::unique_ptr<TBuilt> Build(const std::vector<bool>& include, int probe);
    bool Pump();

    TGraphEndsBuilder endsBuilder_;
    TNativeGraphOptions options_;
    std::string swsFlags_;
    std::vector<TNode> nodes_;
    std::vector<TEdge> edges_;
    std::vector<int> natives_;  // node indices of native filters, in graph order
    std::unique_ptr<TBuilt> built_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    ff::FramePtr work_;
};
