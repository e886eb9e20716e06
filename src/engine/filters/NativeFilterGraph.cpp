/*
 * Turns a filter-graph text into one libavfilter graph in which each native filter becomes a
 * buffersink that collects its input and a buffersrc that passes its output on; Pump moves frames
 * between the two through the filter. The constructor runs Plan (nodes, pad counts, native filters
 * created), Link (edges from labels and chaining) and Order (topological order, filling natives_).
 * It then builds once per native filter, on the part of the graph that feeds it, so each filter is
 * configured with real input sizes, and rebuilds the whole graph until the formats agree. Push
 * feeds the start, and Pull reads the end, pumping whenever the end needs more.
 */
#include "engine/filters/NativeFilterGraph.h"

#include <algorithm>
#include <deque>

#include "engine/core/EngineError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace {
// Innermost setup context on this thread. Each context saves the previous one and restores it when
// destroyed, so nested setups unwind in order.
thread_local const TFilterSetupContext* tActiveSetup = nullptr;
}  // namespace

// Contexts must be destroyed in reverse order of construction on the same thread, as scoped locals
// are.
TFilterSetupContext::TFilterSetupContext(std::string filters)
    : filters_(std::move(filters)), outer_(tActiveSetup) {
    tActiveSetup = this;
}

TFilterSetupContext::~TFilterSetupContext() { tActiveSetup = outer_; }

const TFilterSetupContext* TFilterSetupContext::Active() { return tActiveSetup; }

// Example: with no captured error and filters "crop=1:1" this gives " (filters: crop=1:1)"; with
// neither, the result is empty, so the message gets no empty parentheses.
std::string TFilterSetupContext::Detail() const {
    std::string detail = capture_.FirstError();
    if (!filters_.empty()) detail += (detail.empty() ? "filters: " : "; filters: ") + filters_;
    return detail.empty() ? std::string() : " (" + detail + ")";
}

// The library's text is used only when the code is negative and av_strerror succeeds with a
// nonempty string; otherwise the fixed "!" form is used. Both are followed by the active context's
// detail.
[[noreturn]] void FilterError(int code) {
    const std::string detail = tActiveSetup ? tActiveSetup->Detail() : std::string();
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    if (code < 0 && av_strerror(code, text, sizeof(text)) == 0 && text[0])
        throw EEngineError(std::string("Error opening filters: ") + text + detail);
    throw EEngineError("Error opening filters!" + detail);
}

namespace {

void Check(int code) {
    if (code < 0) FilterError(code);
}

// Frame rate is not compared here, and the caller compares the time base separately.
bool SameFormat(const TNativePictureFormat& a, const TNativePictureFormat& b) {
    return a.Width == b.Width && a.Height == b.Height && a.PixelFormat == b.PixelFormat &&
           av_cmp_q(a.SampleAspectRatio, b.SampleAspectRatio) == 0;
}

// Nodes 0 and 1 are the fixed ends; text filter i is node 2 + i throughout this file.
constexpr int kStartNode = 0;  // the ends' "[in]"
constexpr int kEndNode = 1;    // the ends' "[out]"

}  // namespace

// One node for each text filter plus the two ends. In, Out, TimeBase and FrameRate are filled only
// for native nodes, from the probe and the whole-graph builds. Closed marks a native filter that
// has already passed on the end of stream.
struct TNativeFilterGraph::TNode {
    enum TKind { nkStart, nkEnd, nkLibrary, nkNative } Kind = nkLibrary;
    std::string Name, Instance, Arguments;
    bool HasArguments = false;
    int Inputs = 0, Outputs = 0;
    std::unique_ptr<TNativeFilter> Filter;
    TNativePictureFormat In, Out;
    AVRational TimeBase{1, 1000000}, FrameRate{0, 1};
    bool Closed = false;
};

// Entries are null for nodes left out of a build or of the other kind, and Build relies on that to
// skip or cut edges.
struct TNativeFilterGraph::TBuilt {
    ff::FilterGraphPtr Graph;
    TGraphEnds Ends;
    std::vector<AVFilterContext*> Library, NativeSink, NativeSource;  // by node index
};

namespace {

// Names the context "Parsed_<name>_<index>" or "<name>@<instance>", the form libavfilter's graph
// parser uses, so library log lines match the text; a scale filter at index 2 becomes
// "Parsed_scale_2".
int CreateLibraryFilter(AVFilterGraph* graph, const std::string& name, const std::string& instance,
                        const std::string* arguments, int index, AVFilterContext** out) {
    *out = nullptr;
    const AVFilter* filter = avfilter_get_by_name(name.c_str());
    if (!filter) {
        av_log(nullptr, AV_LOG_ERROR, "No such filter: '%s'\n", name.c_str());
        return AVERROR(EINVAL);
    }
    const std::string contextName =
        instance.empty() ? "Parsed_" + name + "_" + std::to_string(index) : name + "@" + instance;
    AVFilterContext* ctx = avfilter_graph_alloc_filter(graph, filter, contextName.c_str());
    if (!ctx) return AVERROR(ENOMEM);
    int ret = 0;
    // A scale filter first receives the graph's scaler options, then its own arguments, which can
    // override them.
    if (name == "scale" && graph->scale_sws_opts)
        ret = av_set_options_string(ctx, graph->scale_sws_opts, "=", ":");
    if (ret >= 0) ret = avfilter_init_str(ctx, arguments ? arguments->c_str() : nullptr);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error initializing filter '%s'%s%s\n", name.c_str(),
               arguments ? " with args " : "", arguments ? arguments->c_str() : "");
        // On failure the half-made context is freed and out stays null, so callers never hold a
        // context whose init failed.
        avfilter_free(ctx);
        return ret;
    }
    *out = ctx;
    return 0;
}

}  // namespace

// True only when the parsed text names a registered native filter or GraphTextHasMixedInputs holds
// for it; empty text and parse failures stay with libavfilter.
bool TNativeFilterGraph::Needed(const std::string& text) {
    if (text.empty()) return false;
    TGraphText graph;
    // A text the parser rejects goes to the library, which reports it in its own words.
    if (ParseGraphText(text, graph) < 0) return false;
    return GraphTextHasNativeFilter(graph) || GraphTextHasMixedInputs(graph);
}

TNativeFilterGraph::TNativeFilterGraph(const std::string& text, const TGraphEndsBuilder& ends,
                                       const TNativeGraphOptions& options)
    : endsBuilder_(ends), options_(options), work_(ff::MakeFrame()) {
    // Lives for the whole constructor, so every FilterError below carries the text and the
    // captured library errors.
    const TFilterSetupContext setup(text);
    // work_ is the frame Pump receives into; a failed allocation is reported as an opening error.
    if (!work_) FilterError(AVERROR(ENOMEM));
    TGraphText graph;
    Check(ParseGraphText(text, graph));
    swsFlags_ = graph.SwsFlags;
    // The order matters. Link needs the pad counts from Plan, Order needs Link's edges, and the
    // probes below need natives_ in graph order, so every earlier native filter has its Out set
    // before a later filter's input graph is built with that earlier filter's buffersrc.
    Plan(graph);
    Link(graph);
    Order();

    // Each native filter learns its input from the graph before it, configured on its own.
    for (const int k : natives_) {
        // A breadth-first walk backwards along the edges from k marks every node that feeds it,
        // the start node included. The end node has no outputs and so is never marked, which makes
        // the ends builder skip the sink.
        std::vector<bool> include(nodes_.size(), false);
        std::deque<int> pending{k};
        include[k] = true;
        while (!pending.empty()) {
            const int n = pending.front();
            pending.pop_front();
            for (const TEdge& e : edges_)
                if (e.To == n && !include[e.From]) {
                    include[e.From] = true;
                    pending.push_back(e.From);
                }
        }
        // In the probe build node k has only its input buffersink and no buffersrc, so its input
        // is negotiated without knowing its output.
        std::unique_ptr<TBuilt> probe = Build(include, k);
        TNode& node = nodes_[k];
        AVFilterContext* sink = probe->NativeSink[k];
        // The sink's negotiated size, format, aspect ratio, time base and frame rate become the
        // filter's input, and Configure returns the output that later builds give its buffersrc.
        node.In.Width = av_buffersink_get_w(sink);
        node.In.Height = av_buffersink_get_h(sink);
        node.In.PixelFormat = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
        node.In.SampleAspectRatio = av_buffersink_get_sample_aspect_ratio(sink);
        node.TimeBase = av_buffersink_get_time_base(sink);
        node.FrameRate = av_buffersink_get_frame_rate(sink);
        try {
            node.Out = node.Filter->Configure(node.In);
        } catch (const EEngineError& e) {
            av_log(nullptr, AV_LOG_ERROR, "%s\n", e.what());
            FilterError(AVERROR(EINVAL));
        }
    }

    // The whole graph; the formats a native filter sees there are checked against its
    // configuration (negotiation may differ once the rest of the graph takes part).
    const std::vector<bool> all(nodes_.size(), true);
    // Each pass rebuilds the whole graph. When negotiation there gives a native filter another
    // input than its probe did, the filter is reconfigured and the graph is built again with its
    // new Out. At most four builds run (attempts 0 to 3), and a graph that still changes on the
    // fourth fails.
    for (int attempt = 0;; ++attempt) {
        // Assigning built_ frees the graph from the previous pass.
        built_ = Build(all, -1);
        bool changed = false;
        for (const int k : natives_) {
            TNode& node = nodes_[k];
            AVFilterContext* sink = built_->NativeSink[k];
            TNativePictureFormat seen;
            seen.Width = av_buffersink_get_w(sink);
            seen.Height = av_buffersink_get_h(sink);
            seen.PixelFormat = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
            seen.SampleAspectRatio = av_buffersink_get_sample_aspect_ratio(sink);
            // A change in frame rate alone does not cause a rebuild.
            if (SameFormat(seen, node.In) && av_cmp_q(node.TimeBase, av_buffersink_get_time_base(sink)) == 0)
                continue;
            changed = true;
            node.In = seen;
            node.TimeBase = av_buffersink_get_time_base(sink);
            node.FrameRate = av_buffersink_get_frame_rate(sink);
            try {
                node.Out = node.Filter->Configure(node.In);
            } catch (const EEngineError& e) {
                av_log(nullptr, AV_LOG_ERROR, "%s\n", e.what());
                FilterError(AVERROR(EINVAL));
            }
        }
        if (!changed) break;
        if (attempt >= 3) FilterError(AVERROR(EINVAL));
    }
    // Only the stable build's ends become the points Push and Pull use.
    source_ = built_->Ends.Source;
    sink_ = built_->Ends.Sink;
}

TNativeFilterGraph::~TNativeFilterGraph() = default;

// Gives each text filter its node. A name in the native registry becomes a one-in, one-out native
// node whose filter is created from the raw argument text; any other name must create successfully
// in the scratch graph.
void TNativeFilterGraph::Plan(const TGraphText& text) {
    nodes_.resize(2 + text.Filters.size());
    nodes_[kStartNode].Kind = TNode::nkStart;
    nodes_[kStartNode].Outputs = 1;
    nodes_[kEndNode].Kind = TNode::nkEnd;
    nodes_[kEndNode].Inputs = 1;
    // Library filters are created once in a scratch graph to learn their pads (some, like
    // "split" or "movie", decide them from their arguments) and to fail early on bad arguments.
    ff::FilterGraphPtr scratch(avfilter_graph_alloc());
    if (!scratch) FilterError(AVERROR(ENOMEM));
    const TNativeFilterRegistry& registry = TNativeFilterRegistry::Instance();
    for (size_t i = 0; i < text.Filters.size(); ++i) {
        const TGraphTextFilter& f = text.Filters[i];
        TNode& node = nodes_[2 + i];
        node.Name = f.Name;
        node.Instance = f.Instance;
        node.Arguments = f.Arguments;
        node.HasArguments = f.HasArguments;
        if (registry.IsRegistered(f.Name)) {
            node.Kind = TNode::nkNative;
            try {
                node.Filter = registry.Create(f.Name, f.Arguments);
            } catch (const EEngineError&) {
                // The filter logged why.
                FilterError(AVERROR(EINVAL));
            }
            // A null filter from the registry is treated like a parsing failure.
            if (!node.Filter) FilterError(AVERROR(EINVAL));
            node.Inputs = node.Outputs = 1;
            continue;
        }
        AVFilterContext* ctx = nullptr;
        Check(CreateLibraryFilter(scratch.get(), f.Name, f.Instance, f.HasArguments ? &f.Arguments : nullptr,
                                  static_cast<int>(i), &ctx));
        // Pad counts come from the scratch instance; the scratch graph is freed on return, and
        // Build creates new contexts.
        node.Inputs = static_cast<int>(ctx->nb_inputs);
        node.Outputs = static_cast<int>(ctx->nb_outputs);
    }
}

// Unlabelled outputs pass to the next filter of the same chain, and a label pairs an output with
// an input of the same name, whichever comes first. [in] and [out] start out as an open output of
// the start node and an open input of the end node.
void TNativeFilterGraph::Link(const TGraphText& text) {
    struct TOpen {
        std::string Name;
        int Node, Pad;
    };
    std::vector<TOpen> openOutputs{{"in", kStartNode, 0}};
    std::vector<TOpen> openInputs{{"out", kEndNode, 0}};
    std::vector<std::pair<int, int>> chain;  // unlabelled outputs of the previous filter

    // Takes the first entry with that name out of the list. Unnamed entries never match, so an
    // unlabelled pad is never joined by a label.
    auto takeOpen = [](std::vector<TOpen>& list, const std::string& name, TOpen& found) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (!it->Name.empty() && it->Name == name) {
                found = *it;
                list.erase(it);
                return true;
            }
        return false;
    };
    // Gives a label to the oldest pending chain output. It joins at once if an input of that name
    // is waiting; otherwise it is inserted at the front of the open outputs, so a later search
    // finds the newest output of that name first. No chain output left means more labels than
    // outputs.
    auto linkOutput = [&](const std::string& label) {
        if (chain.empty()) FilterError(AVERROR(EINVAL));
        const auto [node, pad] = chain.front();
        chain.erase(chain.begin());
        TOpen match;
        if (takeOpen(openInputs, label, match))
            edges_.push_back({node, pad, match.Node, match.Pad});
        else
            openOutputs.insert(openOutputs.begin(), {label, node, pad});
    };

    for (size_t i = 0; i < text.Filters.size(); ++i) {
        const TGraphTextFilter& f = text.Filters[i];
        const int index = static_cast<int>(2 + i);
        TNode& node = nodes_[index];
        // A ";" may only follow a filter whose outputs are all labelled.
        if (!f.ChainedToPrevious && !chain.empty()) FilterError(AVERROR(EINVAL));

        struct TInput {
            bool Resolved;
            int Node, Pad;
            std::string Name;
        };
        std::vector<TInput> inputs;
        // Chained outputs fill the first input pads, then the labelled inputs follow in order.
        for (const auto& [n, p] : chain) inputs.push_back({true, n, p, {}});
        chain.clear();
        std::vector<std::string> labels = f.Inputs;
        if (node.Inputs == 1 && labels.empty() && inputs.empty() && i == 0) labels.push_back("in");
        for (const std::string& label : labels) {
            TOpen match;
            if (takeOpen(openOutputs, label, match))
                inputs.push_back({true, match.Node, match.Pad, {}});
            else
                inputs.push_back({false, -1, -1, label});
        }
        if (static_cast<int>(inputs.size()) > node.Inputs) {
            av_log(nullptr, AV_LOG_ERROR, "Too many inputs specified for the \"%s\" filter.\n",
                   f.Name.c_str());
            FilterError(AVERROR(EINVAL));
        }
        // Pads with no input, or with a label not defined yet, become open inputs. An unnamed one
        // can never be filled later and is caught by the final check.
        for (int pad = 0; pad < node.Inputs; ++pad) {
            if (pad < static_cast<int>(inputs.size()) && inputs[pad].Resolved)
                edges_.push_back({inputs[pad].Node, inputs[pad].Pad, index, pad});
            else
                openInputs.push_back(
                    {pad < static_cast<int>(inputs.size()) ? inputs[pad].Name : "", index, pad});
        }
        // All outputs start pending in the chain. Labels after the filter take them from the
        // front, and the rest go to the next filter.
        for (int pad = 0; pad < node.Outputs; ++pad) chain.emplace_back(index, pad);
        for (const std::string& label : f.Outputs) linkOutput(label);
    }
    // A final chain with exactly one unlabelled output becomes [out]; any further outputs stay in
    // the chain and fail below.
    if (!chain.empty()) linkOutput("out");
    if (!chain.empty() || !openInputs.empty() || !openOutputs.empty()) {
        av_log(nullptr, AV_LOG_ERROR, "The filter graph leaves a pad unconnected\n");
        FilterError(AVERROR(EINVAL));
    }
}

// Kahn's topological sort, starting from every node with no inputs (the start node and any source
// filters). Native nodes enter natives_ as they become ready, so any native filter that feeds
// another comes before it. A cycle leaves nodes unvisited and fails.
void TNativeFilterGraph::Order() {
    std::vector<int> incoming(nodes_.size(), 0);
    for (const TEdge& e : edges_) ++incoming[e.To];
    std::deque<int> ready;
    for (size_t n = 0; n < nodes_.size(); ++n)
        if (incoming[n] == 0) ready.push_back(static_cast<int>(n));
    size_t visited = 0;
    while (!ready.empty()) {
        const int n = ready.front();
        ready.pop_front();
        ++visited;
        if (nodes_[n].Kind == TNode::nkNative) natives_.push_back(n);
        for (const TEdge& e : edges_)
            if (e.From == n && --incoming[e.To] == 0) ready.push_back(e.To);
    }
    if (visited != nodes_.size()) FilterError(AVERROR(EINVAL));
}

// include selects the nodes to create, and probe is the native node built with only its input
// sink, or -1 for the full graph. The text's own sws flags take precedence over the options'
// scaler options.
std::unique_ptr<TNativeFilterGraph::TBuilt> TNativeFilterGraph::Build(const std::vector<bool>& include,
                                                                      int probe) {
    auto built = std::make_unique<TBuilt>();
    built->Graph.reset(avfilter_graph_alloc());
    AVFilterGraph* graph = built->Graph.get();
    if (!graph) FilterError(AVERROR(ENOMEM));
    const std::string& sws = swsFlags_.empty() ? options_.ScaleSwsOptions : swsFlags_;
    if (!sws.empty()) graph->scale_sws_opts = av_strdup(sws.c_str());
    graph->nb_threads = options_.Threads;
    built->Ends = endsBuilder_(graph, include[kEndNode]);
    built->Library.assign(nodes_.size(), nullptr);
    built->NativeSink.assign(nodes_.size(), nullptr);
    built->NativeSource.assign(nodes_.size(), nullptr);

    for (size_t n = 2; n < nodes_.size(); ++n) {
        if (!include[n]) continue;
        TNode& node = nodes_[n];
        if (node.Kind == TNode::nkLibrary) {
            Check(CreateLibraryFilter(graph, node.Name, node.Instance,
                                      node.HasArguments ? &node.Arguments : nullptr, static_cast<int>(n - 2),
                                      &built->Library[n]));
            continue;
        }
        // Contexts are named "<name>_<index>_in" and "_out", so logs show which native filter's
        // boundary they belong to.
        const std::string base = node.Name + "_" + std::to_string(n - 2);
        AVFilterContext* sink =
            avfilter_graph_alloc_filter(graph, avfilter_get_by_name("buffersink"), (base + "_in").c_str());
        if (!sink) FilterError(AVERROR(ENOMEM));
        std::vector<AVPixelFormat> formats = node.Filter->PixelFormats();
        formats.push_back(AV_PIX_FMT_NONE);
        // The list ends with AV_PIX_FMT_NONE, as av_opt_set_int_list requires. Negotiation then
        // converts upstream to a format the native filter accepts.
        Check(av_opt_set_int_list(sink, "pix_fmts", formats.data(), AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN));
        Check(avfilter_init_str(sink, nullptr));
        built->NativeSink[n] = sink;
        if (static_cast<int>(n) == probe) continue;
        AVFilterContext* source =
            avfilter_graph_alloc_filter(graph, avfilter_get_by_name("buffer"), (base + "_out").c_str());
        if (!source) FilterError(AVERROR(ENOMEM));
        AVBufferSrcParameters* par = av_buffersrc_parameters_alloc();
        if (!par) FilterError(AVERROR(ENOMEM));
        // The buffersrc announces the filter's configured output with the input's time base and
        // frame rate, since frames pass through with their timestamps unchanged.
        par->format = node.Out.PixelFormat;
        par->width = node.Out.Width;
        par->height = node.Out.Height;
        par->sample_aspect_ratio = node.Out.SampleAspectRatio;
        par->time_base = node.TimeBase;
        par->frame_rate = node.FrameRate;
        const int ret = av_buffersrc_parameters_set(source, par);
        av_free(par);
        Check(ret);
        Check(avfilter_init_str(source, nullptr));
        built->NativeSource[n] = source;
    }

    int nullSinks = 0;
    for (const TEdge& e : edges_) {
        AVFilterContext* from = nullptr;
        if (e.From == kStartNode)
            from = built->Ends.Last;
        else if (nodes_[e.From].Kind == TNode::nkNative)
            from = built->NativeSource[e.From];
        else
            from = built->Library[e.From];
        // An edge from a node left out of this build is skipped.
        if (!from) continue;
        AVFilterContext* to = nullptr;
        if (e.To == kEndNode)
            to = built->Ends.Sink;
        else if (nodes_[e.To].Kind == TNode::nkNative)
            to = built->NativeSink[e.To];
        else
            to = built->Library[e.To];
        if (!to) {
            // A branch the probe does not need ends here.
            const std::string name = "probe_end_" + std::to_string(nullSinks++);
            Check(avfilter_graph_create_filter(&to, avfilter_get_by_name("nullsink"), name.c_str(), nullptr,
                                               nullptr, graph));
            Check(avfilter_link(from, e.FromPad, to, 0));
            continue;
        }
        Check(avfilter_link(from, e.FromPad, to, e.ToPad));
    }
    // Configuration negotiates formats and may insert converters; any failure becomes an opening
    // error.
    Check(avfilter_graph_config(graph, nullptr));
    return built;
}

int TNativeFilterGraph::Push(AVFrame* frame) {
    // With KEEP_REF the graph takes its own reference and the caller's frame stays intact; a null
    // frame ends the input.
    return av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

// Drains each native filter's input sink in graph order, runs Process on every frame and pushes it
// to that filter's buffersrc. It returns whether anything moved, so Pull can tell that the graph
// needs more input.
bool TNativeFilterGraph::Pump() {
    bool progressed = false;
    for (const int k : natives_) {
        TNode& node = nodes_[k];
        if (node.Closed) continue;
        AVFilterContext* sink = built_->NativeSink[k];
        AVFilterContext* source = built_->NativeSource[k];
        for (;;) {
            // Frames arrive in work_ and are moved into a new frame. Pushing with flags 0 hands
            // the reference to the buffersrc, so picture then frees only an empty frame.
            int ret = av_buffersink_get_frame(sink, work_.get());
            if (ret == AVERROR(EAGAIN)) break;
            if (ret == AVERROR_EOF) {
                // The end travels on, so the filters after this one flush too.
                if (av_buffersrc_add_frame(source, nullptr) < 0) throw EEngineError("Error while filtering");
                // Closed keeps later pumps from reading an ended sink again or sending a second
                // end.
                node.Closed = true;
                progressed = true;
                break;
            }
            if (ret < 0) {
                char text[AV_ERROR_MAX_STRING_SIZE] = {0};
                av_strerror(ret, text, sizeof(text));
                throw EEngineError(std::string("Error while filtering: ") + text);
            }
            ff::FramePtr picture = ff::MakeFrame();
            if (!picture) throw EEngineError("Error while filtering: out of memory");
            av_frame_move_ref(picture.get(), work_.get());
            node.Filter->Process(picture);
            ret = av_buffersrc_add_frame_flags(source, picture.get(), 0);
            if (ret < 0) {
                char text[AV_ERROR_MAX_STRING_SIZE] = {0};
                av_strerror(ret, text, sizeof(text));
                throw EEngineError(std::string("Error while filtering: ") + text);
            }
            progressed = true;
        }
    }
    return progressed;
}

// Alternates between reading the end sink and pumping the native filters until a frame, end of
// stream or error appears. EAGAIN is returned only when a pump moved nothing, meaning the graph
// needs a Push.
int TNativeFilterGraph::Pull(AVFrame* frame) {
    for (;;) {
        const int ret = av_buffersink_get_frame(sink_, frame);
        if (ret != AVERROR(EAGAIN)) return ret;
        if (!Pump()) return ret;
    }
}
