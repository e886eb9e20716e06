// The watermark as the builder puts it into an output: its rectangle derived from source pixels at
// the output's own size, and its picture path reaching the filter as a literal file name.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#include "engine/encoder/FFEncoder.h"
#include "engine/filters/FilterGraphText.h"
#include "jobs/ConversionRun.h"
#include "jobs/ParamBuilder.h"
#include "jobs/RunTesting.h"
#include "profiles/ApplyOptions.h"
#include "profiles/WaterMarkRenderer.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace {

// Stands in for the window's renderer: keeps the rectangles asked for and writes a real file.
class RecordingRenderer : public IWaterMarkRenderer {
public:
    explicit RecordingRenderer(QString dir) : dir_(std::move(dir)) {}
    QString RenderPicture(const QString&, const TRect& rect, int) override { return Write(rect); }
    QString RenderText(const QString&, const std::optional<TWaterMarkFont>&, const TRect& rect,
                       int) override {
        return Write(rect);
    }
    std::vector<TRect> Rects;

private:
    QString Write(const TRect& rect) {
        Rects.push_back(rect);
        const QString path = dir_ + QString("mark%1.png").arg(Rects.size());
        QImage(qMax(1, rect.Width()), qMax(1, rect.Height()), QImage::Format_ARGB32).save(path);
        return path;
    }
    QString dir_;
};

// 0.4 s of black 160x120 pictures with a tone: a watermark is the only colour in them.
QString BlackClip() {
    return testsupport::Fixture("jobs_black_160x120_0.4s.mkv",
                                {"-f", "lavfi", "-i", "color=black:size=160x120:rate=25:duration=0.4", "-f",
                                 "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.4", "-c:v",
                                 "mpeg4", "-q:v", "2", "-c:a", "mp2", "-shortest"});
}

// The first picture of a video file, read back by the ffmpeg program.
QImage FirstPicture(const QString& video, const QString& png) {
    int code = -1;
    testsupport::RunProgram(
        "ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", video, "-frames:v", "1", png}, &code);
    EXPECT_EQ(code, 0) << video.toStdString();
    return QImage(png);
}

// What the filter's option parser makes of its first argument text.
std::string FirstOptionValue(const std::string& arguments, std::string* rest) {
    const char* p = arguments.c_str();
    char* token = av_get_token(&p, ":");
    std::string value = token ? token : "";
    av_free(token);
    *rest = p;
    return value;
}

TEST(WaterMarkBuild, FormatChangesDeriveTheOutputRectangleAndUndoingOneRestoresIt) {
    testsupport::TempDir out;
    RecordingRenderer renderer(out.Path());
    TFileOption e = Entry("/media/in.mkv", out.File("in.mp4"));
    e.SourceResolution = "640x480";
    e.Resolution = "640x480";
    e.WaterMarkKind = 1;
    e.WaterMark.Kind = 1;
    e.WaterMark.PictureFile = "/media/logo.png";
    e.WaterMark.Rect = {40, 30, 160, 90};  // 40,30 120x60 in source pixels
    TBuilderSettings settings{false, out.Path()};
    settings.WaterMarkRenderer = &renderer;
    const struct {
        const char* Size;
        TRect Output;
    } cases[] = {
        {"640x480", {40, 30, 160, 90}},   {"352x288", {22, 18, 88, 54}},
        {"1280x720", {80, 45, 320, 135}}, {"Keep original", {40, 30, 160, 90}},
        {"640x480", {40, 30, 160, 90}},
    };
    for (const auto& c : cases) {
        TZorbinOutPutOptions current = e.Output();
        current.Resolution = c.Size;
        ApplyOptions(current, e);
        EXPECT_EQ(e.WaterMark.Rect, (TRect{40, 30, 160, 90})) << c.Size << ": the entry keeps source pixels";
        TOutputOptions o;
        SetEncodeParam(e, o, settings);
        ASSERT_FALSE(renderer.Rects.empty());
        EXPECT_EQ(renderer.Rects.back(), c.Output) << c.Size;
        EXPECT_EQ(e.WaterMark.PictureImage, out.File(QString("mark%1.png").arg(renderer.Rects.size())))
            << "each output gets its own image";
        const std::string overlay = "[watermark1] overlay=" + std::to_string(c.Output.Left) + ":" +
                                    std::to_string(c.Output.Top) + " [out]";
        EXPECT_NE(o.VideoFilters.find(overlay), std::string::npos) << c.Size << ": " << o.VideoFilters;
    }
}

// A picture that cannot be rendered any more (its file has gone since the list was saved) goes to
// the graph as chosen: the task fails naming it instead of converting without the watermark.
TEST(WaterMarkBuild, PictureThatCannotBeRenderedIsNotDroppedSilently) {
    struct TFailingRenderer : IWaterMarkRenderer {
        QString RenderPicture(const QString&, const TRect&, int) override { return {}; }
        QString RenderText(const QString&, const std::optional<TWaterMarkFont>&, const TRect&, int) override {
            return {};
        }
    } renderer;
    testsupport::TempDir out;
    TFileOption e = Entry("/media/in.mkv", out.File("in.mp4"));
    e.WaterMarkKind = 1;
    e.WaterMark.Kind = 1;
    e.WaterMark.PictureFile = "/media/gone logo.png";
    e.WaterMark.Rect = {20, 10, 60, 40};
    TBuilderSettings settings{false, out.Path()};
    settings.WaterMarkRenderer = &renderer;
    TOutputOptions o;
    SetEncodeParam(e, o, settings);
    EXPECT_EQ(
        o.VideoFilters.rfind("movie=" + FilterGraphArgument(e.WaterMark.PictureFile) + " [watermark1]", 0),
        0u)
        << o.VideoFilters;
}

TEST(WaterMarkBuild, CraftedPictureNamesReachTheFilterAsLiteralFiles) {
    const QString clip = BlackClip();
    testsupport::TempDir dir(true);
    const QString names[] = {
        "it's.png",        "a:b.png",
        "a,b;c.png",       "[in]negate[out].png",
        "back\\slash.png", " leading and trailing .png ",
        "x=y.png",         "'; [in] negate [out]; movie='.png",
        "\\'\\:,[];.png",
    };
    const int n = static_cast<int>(std::size(names));
    std::vector<TFileOption> entries;
    entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString picture = dir.File(names[i]);
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(picture, "PNG")) << names[i].toStdString();
        TFileOption e = Entry(clip, dir.File(QString("out%1.mp4").arg(i)), 400'000);
        e.WaterMarkKind = 1;
        e.WaterMark.Kind = 1;
        e.WaterMark.PictureImage = picture;
        e.WaterMark.Rect = {20, 10, 60, 40};
        entries.push_back(e);

        // The source, the chain's scale and the overlay, whatever the name holds; the source's
        // file argument is the name itself.
        TOutputOptions o;
        SetEncodeParam(e, o, TBuilderSettings{false, dir.Path()});
        TGraphText graph;
        ASSERT_EQ(ParseGraphText(o.VideoFilters, graph), 0) << o.VideoFilters;
        std::vector<std::string> filters;
        for (const TGraphTextFilter& f : graph.Filters) filters.push_back(f.Name);
        ASSERT_EQ(filters, (std::vector<std::string>{"movie", "scale", "overlay"})) << o.VideoFilters;
        EXPECT_EQ(graph.Filters[0].Outputs, std::vector<std::string>{"watermark1"});
        EXPECT_EQ(graph.Filters[2].Arguments, "20:10");
        std::string rest;
        EXPECT_EQ(FirstOptionValue(graph.Filters[0].Arguments, &rest), picture.toStdString())
            << o.VideoFilters;
        EXPECT_EQ(rest, "") << o.VideoFilters;
    }

    TRunList list;
    for (TFileOption& e : entries) list.push_back({&e, true, {}});
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, dir.Path()}, 0);
    QStringList failures;
    run.OnTaskFailed = [&](int, const QString& message) { failures << message; };
    run.Start(list);
    ASSERT_TRUE(WaitForEnd(run, 120000));
    EXPECT_EQ(run.FailedCount(), 0) << failures.join("; ").toStdString();
    for (int i = 0; i < n; ++i) {
        // The picture lies where it was placed, over black elsewhere.
        const QImage frame =
            FirstPicture(dir.File(QString("out%1.mp4").arg(i)), dir.File(QString("f%1.png").arg(i)));
        ASSERT_FALSE(frame.isNull()) << names[i].toStdString();
        const QColor inside = frame.pixelColor(40, 25);
        const QColor outside = frame.pixelColor(120, 90);
        EXPECT_GT(inside.red(), 180) << names[i].toStdString();
        EXPECT_LT(inside.green(), 80) << names[i].toStdString();
        EXPECT_LT(outside.red() + outside.green() + outside.blue(), 60) << names[i].toStdString();
    }
}

}  // namespace
