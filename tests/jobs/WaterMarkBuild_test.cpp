// The watermark as the builder puts it into an output: its rectangle derived from source pixels at
// the output's own size.
#include <gtest/gtest.h>

#include <QImage>

#include "jobs/ParamBuilder.h"
#include "jobs/RunTesting.h"
#include "profiles/ApplyOptions.h"
#include "profiles/WaterMarkRenderer.h"
#include "support/TestSupport.h"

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

}  // namespace
