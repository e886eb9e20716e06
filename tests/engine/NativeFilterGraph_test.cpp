// Graph texts with native filters: the parser, and graphs run standalone (a buffer source in
// front, a buffersink behind) with native and library filters mixed.

#include "engine/filters/NativeFilterGraph.h"

#include <gtest/gtest.h>

#include <QString>

#include "engine/NativeFilterTestSupport.h"
#include "engine/core/EngineError.h"
#include "engine/filters/FilterGraphText.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

using namespace nativetest;

namespace {

// Semicolons split chains and commas link filters. The overlay after "vflip," is both chained to
// vflip and fed from a label, which is what makes the inputs mixed.
TEST(NativeFilterGraphText, Parse_SplitsChainsFiltersLabelsAndArguments) {
    TGraphText g;
    ASSERT_EQ(
        ParseGraphText("movie=C\\\\:/tmp/wm.png [watermark1]; [in] crop=600:400:20:40,nativeeq=10:20,vflip, "
                       "[watermark1] overlay=10:20 [out]",
                       g),
        0);
    ASSERT_EQ(g.Filters.size(), 5u);
    EXPECT_EQ(g.Filters[0].Name, "movie");
    EXPECT_EQ(g.Filters[0].Arguments, "C\\:/tmp/wm.png");  // one level of escaping removed
    EXPECT_EQ(g.Filters[0].Outputs, std::vector<std::string>{"watermark1"});
    EXPECT_EQ(g.Filters[1].Inputs, std::vector<std::string>{"in"});
    // A filter after a semicolon starts a new chain even when it has labelled inputs.
    EXPECT_FALSE(g.Filters[1].ChainedToPrevious);
    EXPECT_EQ(g.Filters[2].Name, "nativeeq");
    EXPECT_EQ(g.Filters[2].Arguments, "10:20");
    EXPECT_TRUE(g.Filters[2].ChainedToPrevious);
    EXPECT_EQ(g.Filters[3].Name, "vflip");
    // With no "=", HasArguments stays false.
    EXPECT_FALSE(g.Filters[3].HasArguments);
    EXPECT_EQ(g.Filters[4].Inputs, std::vector<std::string>{"watermark1"});
    EXPECT_EQ(g.Filters[4].Outputs, std::vector<std::string>{"out"});
    EXPECT_TRUE(GraphTextHasMixedInputs(g));
}

// Quotes protect commas, semicolons and brackets and are then removed, and a backslash escapes a
// single comma. Spaces around the name and "=" are trimmed, and "@" splits off an instance name. A
// leading sws_flags chain is taken out, so scale becomes the first filter. An unclosed or empty
// label, an empty filter and a stray "]" all give AVERROR(EINVAL).
TEST(NativeFilterGraphText, Parse_QuotingEscapesInstancesAndErrors) {
    struct Case {
        const char* Text;
        int Result;
        const char* Name;
        const char* Instance;
        const char* Arguments;
    };
    const Case cases[] = {
        {"drawtext=text='a,b;c [x]'", 0, "drawtext", "", "text=a,b;c [x]"},
        {"scale=w=1\\,2", 0, "scale", "", "w=1,2"},
        {"  nativehue@left = 0:-30  ", 0, "nativehue", "left", "0:-30"},
        {"sws_flags=bilinear;scale=320:240", 0, "scale", "", "320:240"},
        {"[in", AVERROR(EINVAL), "", "", ""},
        {"[]scale", AVERROR(EINVAL), "", "", ""},
        {"scale,,vflip", AVERROR(EINVAL), "", "", ""},
        {"scale=1:2]", AVERROR(EINVAL), "", "", ""},
    };
    for (const Case& c : cases) {
        TGraphText g;
        EXPECT_EQ(ParseGraphText(c.Text, g), c.Result) << c.Text;
        if (c.Result < 0) continue;
        ASSERT_FALSE(g.Filters.empty());
        EXPECT_EQ(g.Filters[0].Name, c.Name) << c.Text;
        EXPECT_EQ(g.Filters[0].Instance, c.Instance) << c.Text;
        EXPECT_EQ(g.Filters[0].Arguments, c.Arguments) << c.Text;
    }
    TGraphText g;
    ASSERT_EQ(ParseGraphText("sws_flags=bilinear;scale=320:240", g), 0);
    // The sws_flags value is kept with "flags=" in front of it.
    EXPECT_EQ(g.SwsFlags, "flags=bilinear");
}

// A plain library graph, even one with labels and a split, does not need the native graph. A
// native filter name does, rotate included, and so does a filter that is both chained and
// labelled.
TEST(NativeFilterGraphText, Needed_OnlyForNativeFiltersAndMixedInputs) {
    RegisterAll();
    EXPECT_FALSE(TNativeFilterGraph::Needed(""));
    EXPECT_FALSE(TNativeFilterGraph::Needed("scale=320:240,hflip"));
    EXPECT_FALSE(TNativeFilterGraph::Needed("[in] split [a][b]; [a][b] hstack [out]"));
    EXPECT_TRUE(TNativeFilterGraph::Needed("scale=320:240,nativeeq=10:20"));
    EXPECT_TRUE(TNativeFilterGraph::Needed("rotate=90"));
    EXPECT_TRUE(TNativeFilterGraph::Needed("movie=a.png [w]; [in] scale=64:48, [w] overlay=1:2 [out]"));
}

// Runs a graph text on pictures of one format and size; collects what comes out.
class StandaloneGraph {
public:
    // The graph is built here, so a bad text throws from the constructor.
    StandaloneGraph(const std::string& text, int w, int h, AVPixelFormat format, AVPixelFormat outFormat,
                    AVRational sar = {1, 1}) {
        RegisterAll();
        // The graph calls this to create its ends, and it captures the size, formats and ratio by
        // copy. With withSink false it makes only the buffer source, which is then also the last
        // filter.
        auto ends = [=](AVFilterGraph* graph, bool withSink) {
            TGraphEnds e;
            char args[256];
            snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=%d/%d", w,
                     h, static_cast<int>(format), sar.num, sar.den);
            if (avfilter_graph_create_filter(&e.Source, avfilter_get_by_name("buffer"), "src", args, nullptr,
                                             graph) < 0)
                throw EEngineError("buffer");
            e.Last = e.Source;
            if (!withSink) return e;
            e.Sink = avfilter_graph_alloc_filter(graph, avfilter_get_by_name("buffersink"), "out");
            // The sink accepts only outFormat, so the graph has to convert into it. The list ends
            // with AV_PIX_FMT_NONE.
            const AVPixelFormat formats[] = {outFormat, AV_PIX_FMT_NONE};
            av_opt_set_int_list(e.Sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
            if (avfilter_init_str(e.Sink, nullptr) < 0) throw EEngineError("buffersink");
            return e;
        };
        graph_ = std::make_unique<TNativeFilterGraph>(text, ends, TNativeGraphOptions{1, "flags=0x4"});
    }
    // Pictures get timestamps 0, 3, 6 and so on. After each push, everything ready is pulled, and
    // a final null push ends the stream and flushes what is left.
    std::vector<ff::FramePtr> Run(std::vector<ff::FramePtr> inputs) {
        std::vector<ff::FramePtr> out;
        int64_t pts = 0;
        for (ff::FramePtr& f : inputs) {
            f->pts = pts;
            pts += 3;
            EXPECT_GE(graph_->Push(f.get()), 0);
            Drain(out);
        }
        EXPECT_GE(graph_->Push(nullptr), 0);
        Drain(out);
        return out;
    }
    TNativeFilterGraph& Graph() { return *graph_; }

private:
    // Pulls until the graph wants more input or has ended; any other negative result fails the
    // test.
    void Drain(std::vector<ff::FramePtr>& out) {
        for (;;) {
            ff::FramePtr f = ff::MakeFrame();
            const int ret = graph_->Pull(f.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
            ASSERT_GE(ret, 0);
            out.push_back(std::move(f));
        }
    }
    std::unique_ptr<TNativeFilterGraph> graph_;
};

std::vector<ff::FramePtr> Pictures(int n, int w, int h, AVPixelFormat f, uint8_t y, uint8_t u = 128,
                                   uint8_t v = 128) {
    std::vector<ff::FramePtr> list;
    for (int i = 0; i < n; ++i) list.push_back(Picture(w, h, f, y, u, v));
    return list;
}

// Two of the four filters are native. Scale doubles 160 x 120, timestamps must come back as they
// went in, and both native filters show in the samples: luma 141 and U driven to 255.
TEST(NativeFilterGraphRun, Chain_MixesLibraryAndNativeFiltersAndKeepsTimestamps) {
    StandaloneGraph g("scale=320:240,nativeeq=20:30,hflip,nativehue=0:100", 160, 120, AV_PIX_FMT_YUV420P,
                      AV_PIX_FMT_YUV420P);
    EXPECT_EQ(g.Graph().NativeCount(), 2u);
    const auto out = g.Run(Pictures(5, 160, 120, AV_PIX_FMT_YUV420P, 100, 200, 128));
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i]->width, 320);
        EXPECT_EQ(out[i]->height, 240);
        EXPECT_EQ(out[i]->pts, static_cast<int64_t>(i * 3));
        EXPECT_EQ(At(*out[i], 0, 100, 100), 141);
        EXPECT_EQ(At(*out[i], 1, 50, 50), 255);
        EXPECT_EQ(At(*out[i], 2, 50, 50), 128);
    }
}

// The sink wants 4:4:4, and a 2:1 ratio turned by 90 degrees becomes 1:2, both on the frame and on
// the sink.
TEST(NativeFilterGraphRun, ConvertsIntoAnAcceptedFormatBeforeANativeFilter) {
    // rgb24 is no format of "rotate": the graph converts before it.
    StandaloneGraph g("rotate=90", 64, 48, AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV444P, {2, 1});
    ff::FramePtr rgb = ff::MakeFrame();
    rgb->width = 64;
    rgb->height = 48;
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->sample_aspect_ratio = {2, 1};
    ASSERT_GE(av_frame_get_buffer(rgb.get(), 0), 0);
    for (int r = 0; r < 48; ++r) memset(rgb->data[0] + r * rgb->linesize[0], 128, 64 * 3);
    std::vector<ff::FramePtr> in;
    in.push_back(std::move(rgb));
    const auto out = g.Run(std::move(in));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->width, 48);
    EXPECT_EQ(out[0]->height, 64);
    EXPECT_EQ(av_cmp_q(out[0]->sample_aspect_ratio, AVRational{1, 2}), 0);
    EXPECT_EQ(av_cmp_q(av_buffersink_get_sample_aspect_ratio(g.Graph().Sink()), AVRational{1, 2}), 0);
    EXPECT_EQ(At(*out[0], 0, 10, 0), 16);  // the background column
    // Mid-gray RGB converts to a luma near 126, and the tolerance allows for conversion rounding.
    EXPECT_NEAR(At(*out[0], 0, 10, 10), 126, 3);
}

TEST(NativeFilterGraphRun, NativeFiltersInARowAndAfterABranch) {
    {
        // Two 90 degree turns take 64 x 48 to 48 x 64 and back, so the 60 x 40 crop fits.
        StandaloneGraph g("rotate=90,rotate=90,crop=60:40", 64, 48, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P);
        const auto out = g.Run(Pictures(2, 64, 48, AV_PIX_FMT_YUV420P, 80));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0]->width, 60);
        EXPECT_EQ(out[0]->height, 40);
    }
    {
        // The native filter's output meets the branch it came from again.
        StandaloneGraph g("split [a][b]; [a] nativeeq=20:30 [c]; [b][c] hstack", 32, 16, AV_PIX_FMT_YUV420P,
                          AV_PIX_FMT_YUV420P);
        const auto out = g.Run(Pictures(3, 32, 16, AV_PIX_FMT_YUV420P, 100));
        ASSERT_EQ(out.size(), 3u);
        // hstack puts the two 32 wide branches side by side. The untouched half keeps 100, and the
        // equalized half, at column 40, holds 141.
        EXPECT_EQ(out[0]->width, 64);
        EXPECT_EQ(At(*out[0], 0, 5, 5), 100);
        EXPECT_EQ(At(*out[0], 0, 5, 40), 141);
    }
}

TEST(NativeFilterGraphRun, Watermark_OverlaysTheMoviePictureOnTheFilteredChain) {
    // The watermark is a 16 x 8 red picture made by the lavfi color source.
    const QString png = testsupport::Fixture(
        "filters-watermark.png", {"-f", "lavfi", "-i", "color=c=0xFF0000:s=16x8", "-frames:v", "1"});
    ASSERT_FALSE(png.isEmpty());
    const std::string text =
        "movie=" + png.toStdString() +
        " [watermark1]; [in] crop=100:80:10:10,nativeeq=20:30,vflip, [watermark1] overlay=10:20 [out]";
    StandaloneGraph g(text, 160, 120, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P);
    const auto out = g.Run(Pictures(3, 160, 120, AV_PIX_FMT_YUV420P, 100));
    ASSERT_EQ(out.size(), 3u);
    // Overlay at (10, 20) covers luma rows 20 to 27 and columns 10 to 25, so (24, 14) lies on the
    // watermark and (5, 5) on the equalized chain. At 4:2:0, chroma (12, 7) matches luma (24, 14).
    for (const auto& f : out) {
        // The chain is the main picture, the watermark sits on it.
        EXPECT_EQ(f->width, 100);
        EXPECT_EQ(f->height, 80);
        EXPECT_EQ(At(*f, 0, 5, 5), 141);
        EXPECT_NEAR(At(*f, 0, 24, 14), 81, 3);  // red: Y 81
        EXPECT_GT(At(*f, 2, 12, 7), 200);       // V of red
    }
}

// Each text fails at a different stage: a bad native argument, a non-integer angle after a library
// filter, an unknown filter, unmatched labels, and a bad library option after a native filter. The
// message must begin with the fixed prefix and contain "filters: ", the whole text and ")".
TEST(NativeFilterGraphRun, ErrorsFailTheGraphWithTheFilterOpeningTextAndTheGraph) {
    // The text starts as it always did and goes on with the graph, so the user sees which
    // filter and which value; with the library log hooked, also what the library said.
    const char* texts[] = {
        "nativeeq=abc",
        "scale=320:240,rotate=1.5",
        "nosuchfilter,nativeeq=1:1",
        "nativeeq=1:1 [x]; [y] vflip",
        "nativehue=0:10,scale=0:-5:eval=init:size=bad",
    };
    for (const char* text : texts) {
        try {
            StandaloneGraph g(text, 32, 16, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EEngineError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("Error opening filters: Invalid argument (", 0), 0u) << message;
            EXPECT_NE(message.find(std::string("filters: ") + text + ")"), std::string::npos) << message;
        }
    }
}

}  // namespace
