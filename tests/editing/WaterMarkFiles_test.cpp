// Rendering watermark images into the private work folder: pictures stretched with opacity,
// texts in a font, and the cases where nothing can be made.
#include "editing/edit/WaterMarkFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "editing/edit/WaterMarkWorkFolder.h"
#include "support/TestSupport.h"

namespace {

// A 100 x 60 opaque picture made by the ffmpeg program.
QString Picture() {
    return testsupport::Fixture(
        "watermark_100x60.png",
        {"-f", "lavfi", "-i", "testsrc=size=100x60:rate=1:duration=1", "-frames:v", "1"});
}

int MaxAlpha(const QImage& image) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

}  // namespace

TEST(WaterMarkFiles, PictureIsStretchedToTheRectangleWithItsOpacity) {
    testsupport::TempDir work;
    TWaterMarkFiles files(work.Path());
    struct Case {
        TRect Rect;
        int Opacity;
        int Alpha;  // of every pixel
    } cases[] = {{{20, 20, 120, 80}, 100, 255}, {{0, 0, 200, 30}, 70, 178}, {{5, 5, 55, 35}, 0, 0}};
    for (const Case& c : cases) {
        const QString path = files.RenderPicture(Picture(), c.Rect, c.Opacity);
        ASSERT_FALSE(path.isEmpty()) << files.LastError().toStdString();
        EXPECT_TRUE(path.startsWith(QDir(work.Path()).filePath("picture/")));
        // The path goes into a filter-graph text unquoted.
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]+\\.png$").match(QFileInfo(path).fileName()).hasMatch());
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.Rect.Width(), c.Rect.Height()));
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), c.Alpha) << c.Opacity;
        EXPECT_EQ(MaxAlpha(image), c.Alpha) << c.Opacity;
    }
}

TEST(WaterMarkFiles, TextIsDrawnInTheFontColourFromTheTopLeft) {
    testsupport::TempDir work;
    TWaterMarkFiles files(work.Path());
    TWaterMarkFont font = DefaultWaterMarkFont();
    font.Color = QColor(255, 0, 0);
    const QSize size = WaterMarkTextSize("Zorbin", font);
    ASSERT_GT(size.width(), 0);
    const QString path =
        files.RenderText("  Zorbin ", font, {10, 10, 10 + size.width(), 10 + size.height()}, 50);
    ASSERT_FALSE(path.isEmpty()) << files.LastError().toStdString();
    EXPECT_TRUE(path.startsWith(QDir(work.Path()).filePath("text/")));
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), size);
    // Anti-aliased edges blend below it; the solid strokes carry the chosen alpha.
    EXPECT_EQ(MaxAlpha(image), 128);
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x) {
            const QRgb p = image.pixel(x, y);
            red = qAlpha(p) == 128 && qRed(p) > 250 && qGreen(p) < 5 && qBlue(p) < 5;
        }
    EXPECT_TRUE(red);
    // Without a chosen font the default one draws.
    EXPECT_FALSE(files.RenderText("Zorbin", std::nullopt, {0, 0, 80, 30}, 100).isEmpty());
}

// An output of another size than the one the text was placed on gets the text stretched with the
// frame, never cut off or lost in an empty corner.
TEST(WaterMarkFiles, TextFollowsTheRectangleOfAnotherOutputSize) {
    testsupport::TempDir work;
    TWaterMarkFiles files(work.Path());
    const TWaterMarkFont font = DefaultWaterMarkFont();
    const QSize size = WaterMarkTextSize("Zorbin", font);
    ASSERT_GT(size.width(), 0);
    // The ink's extent, in parts of the image's width and height.
    auto inkExtent = [](const QImage& image) {
        int right = 0, bottom = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        return QSizeF(double(right) / image.width(), double(bottom) / image.height());
    };
    const QImage natural(files.RenderText("Zorbin", font, {0, 0, size.width(), size.height()}, 100));
    ASSERT_FALSE(natural.isNull());
    for (double scale : {0.5, 2.0}) {
        const QSize scaled = (QSizeF(size) * scale).toSize();
        const QImage image(files.RenderText("Zorbin", font, {0, 0, scaled.width(), scaled.height()}, 100));
        ASSERT_EQ(image.size(), scaled) << scale;
        EXPECT_NEAR(inkExtent(image).width(), inkExtent(natural).width(), 0.1) << scale;
        EXPECT_NEAR(inkExtent(image).height(), inkExtent(natural).height(), 0.15) << scale;
    }
}

TEST(WaterMarkFiles, NothingIsMadeWhenItCannotBe) {
    testsupport::TempDir work;
    TWaterMarkFiles files(work.Path());
    TWaterMarkFont missing = DefaultWaterMarkFont();
    missing.Font.setFamily("No Such Family Zorbin");
    EXPECT_TRUE(files.RenderPicture(Picture(), {10, 10, 10, 50}, 100).isEmpty()) << "empty rectangle";
    EXPECT_TRUE(files.RenderPicture(work.File("missing.png"), {0, 0, 10, 10}, 100).isEmpty());
    EXPECT_TRUE(files.RenderText("Zorbin", DefaultWaterMarkFont(), {}, 100).isEmpty());
    EXPECT_TRUE(files.RenderText("   ", DefaultWaterMarkFont(), {0, 0, 10, 10}, 100).isEmpty());
    EXPECT_TRUE(files.RenderText("Zorbin", missing, {0, 0, 80, 30}, 100).isEmpty());
    EXPECT_FALSE(files.LastError().isEmpty());

    // A folder that cannot be written: no file is reported.
    QFile blocker(work.File("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TWaterMarkFiles blocked(work.File("blocked"));
    EXPECT_TRUE(blocked.RenderPicture(Picture(), {0, 0, 20, 20}, 100).isEmpty());
    EXPECT_TRUE(blocked.LastError().contains("blocked"));

    // No work folder could be made: nothing lands in the current folder.
    TWaterMarkFiles none{QString()};
    EXPECT_TRUE(none.RenderPicture(Picture(), {0, 0, 20, 20}, 100).isEmpty());
    EXPECT_FALSE(QFileInfo::exists("picture"));
}

TEST(WaterMarkFiles, WorkFolderIsPrivateSafeInAGraphAndGoesAway) {
    QString path;
    {
        TWaterMarkWorkFolder folder;
        ASSERT_TRUE(folder.IsValid());
        path = folder.Path();
        EXPECT_TRUE(FilterSafePath(path)) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).fileName().isEmpty() && QDir(path).dirName().startsWith('.')) << "hidden";
        EXPECT_EQ(QFileInfo(path.chopped(1)).permissions() & 0x0077, 0) << "owner only";
        TWaterMarkFiles files(path);
        EXPECT_FALSE(files.RenderPicture(Picture(), {0, 0, 20, 20}, 100).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "removed with its images";

    // A folder whose name would break the graph text is refused rather than written.
    testsupport::TempDir awkward(true);
    TWaterMarkFiles files(awkward.Path());
    EXPECT_TRUE(files.RenderPicture(Picture(), {0, 0, 20, 20}, 100).isEmpty());
    EXPECT_TRUE(files.LastError().contains("filter graph"));
}
