// The edit window's output preview with a burned subtitle: the cue shown at a picture's time is
// drawn over the output area through the conversion's own filter, and nothing outside the cue.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QThreadPool>
#include <cstring>

#include "base/media/MediaLibraries.h"
#include "common/AppPaths.h"
#include "editing/edit/EditPreview.h"
#include "engine/core/FFPtr.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/SourceStreams.h"
#include "profiles/ApplyOptions.h"
#include "support/BitmapSubtitleFilm.h"
#include "support/TrackFixtures.h"

namespace {

// A black 320x240 picture as the player hands it over.
ff::FramePtr BlackPicture() {
    ff::FramePtr frame = ff::MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 320;
    frame->height = 240;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    std::memset(frame->data[0], 16, static_cast<size_t>(frame->linesize[0]) * 240);
    std::memset(frame->data[1], 128, static_cast<size_t>(frame->linesize[1]) * 120);
    std::memset(frame->data[2], 128, static_cast<size_t>(frame->linesize[2]) * 120);
    return frame;
}

// Pixels of the output area bright enough to be the white letters of a cue.
int BrightPixels(const QImage& image, const TRect& area) {
    int bright = 0;
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            if (qGray(image.pixel(x, y)) > 180) ++bright;
    return bright;
}

}  // namespace

TEST(EditPreviewSubtitles, TheChosenCueIsDrawnAtItsTimeOnly) {
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    ASSERT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), nullptr));
    TFileOption entry;
    entry.Reset(false);
    entry.FileName = testsupport::Film();
    entry.SourceResolution = entry.Resolution = "320x240";
    entry.SubtitleMode = smBurn;
    entry.SubtitleTrack = "2";  // "B" from 1.5 to 2 s; "A" of the first track shows from 0.5 to 1 s

    TEditPreview preview(QSize(kPreviewBoxWidth, kPreviewBoxHeight));
    TPreviewSettings settings;
    const TRect box{0, 0, kPreviewBoxWidth, kPreviewBoxHeight};
    settings.InputPicture = settings.OutputArea = FitRect(320, 240, box);
    preview.SetSettings(settings);
    auto subtitles = std::make_unique<TPreviewSubtitles>(entry);
    TPreviewSubtitles& drawn = *subtitles;
    preview.SetSubtitles(std::move(subtitles));
    const ff::FramePtr picture = BlackPicture();
    ASSERT_TRUE(picture);
    // The first picture starts reading the file's subtitles on a pool thread.
    EXPECT_TRUE(preview.TakePicture(*picture, 0));
    QDeadlineTimer deadline(30000);
    while (!drawn.Prepare(settings.OutputArea.ToQRect().size()) && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(drawn.Prepare(settings.OutputArea.ToQRect().size()));

    const struct {
        int64_t Pts;  // µs
        bool Shown;
    } cases[] = {{1750000, true}, {750000, false}, {2500000, false}, {1600000, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(preview.TakePicture(*picture, c.Pts));
        const int bright = BrightPixels(preview.OutputImage(), settings.OutputArea);
        if (c.Shown)
            EXPECT_GT(bright, 10) << c.Pts;
        else
            EXPECT_EQ(bright, 0) << c.Pts;
    }
    // The conversion's own filter: the second subtitle stream of the source.
    EXPECT_NE(drawn.Filter().find("subtitles="), std::string::npos) << drawn.Filter();
    EXPECT_NE(drawn.Filter().find(":si=1"), std::string::npos) << drawn.Filter();

    // Kept as a track of its own, nothing is drawn on the picture.
    entry.SubtitleMode = smKeep;
    EXPECT_EQ(BurnFilterOf(entry, DescribeSourceStreams(entry.FileName)), "");
}

// A picture subtitle is rendered into a work folder of the preview's own and laid over the
// output area at the output's scale; the folder goes with the preview.
TEST(EditPreviewSubtitles, APictureSubtitleIsLaidOverAtItsTimeOnly) {
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    ASSERT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), nullptr));
    testsupport::TempDir dir, work;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", work.Path().toUtf8());
    const QStringList workFolders = {QStringLiteral("zorbin-subpictures-*")};
    TFileOption entry;
    entry.Reset(false);
    entry.FileName = testsupport::BitmapFilm(dir);
    ASSERT_FALSE(entry.FileName.isEmpty());
    entry.SourceResolution = entry.Resolution = "320x240";
    entry.SubtitleMode = smBurn;

    TPreviewSettings settings;
    const TRect box{0, 0, kPreviewBoxWidth, kPreviewBoxHeight};
    settings.InputPicture = settings.OutputArea = FitRect(320, 240, box);
    const QRect area = settings.OutputArea.ToQRect();
    {
        TEditPreview preview(QSize(kPreviewBoxWidth, kPreviewBoxHeight));
        preview.SetSettings(settings);
        auto subtitles = std::make_unique<TPreviewSubtitles>(entry);
        TPreviewSubtitles& drawn = *subtitles;
        preview.SetSubtitles(std::move(subtitles));
        const ff::FramePtr picture = BlackPicture();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(preview.TakePicture(*picture, 0));
        QDeadlineTimer deadline(30000);
        while (!drawn.Prepare(area.size()) && !deadline.hasExpired()) QThread::msleep(10);
        ASSERT_TRUE(drawn.Prepare(area.size()));
        EXPECT_NE(drawn.Filter().find("overlay"), std::string::npos) << drawn.Filter();
        EXPECT_EQ(QDir(work.Path()).entryList(workFolders, QDir::Dirs).size(), 1);

        // The box in the output area's scale, a margin off its edges for the scaler's blur.
        const double scale = area.width() / 320.0;
        const auto at = [&](int x, int y, int w, int h) {
            return TRect{area.x() + static_cast<int>(x * scale), area.y() + static_cast<int>(y * scale),
                         area.x() + static_cast<int>((x + w) * scale),
                         area.y() + static_cast<int>((y + h) * scale)};
        };
        const TRect inside = at(testsupport::kBoxX + 4, testsupport::kBoxY + 4, testsupport::kBoxW - 8,
                                testsupport::kBoxH - 8);
        const TRect left = at(0, 0, testsupport::kBoxX - 4, 240);
        const int insidePixels = (inside.Right - inside.Left) * (inside.Bottom - inside.Top);
        const struct {
            int64_t Pts;  // µs; the box shows from 1 to 2 s
            bool Shown;
        } cases[] = {{1500000, true}, {500000, false}, {3000000, false}, {1200000, true}, {1200000, true}};
        for (const auto& c : cases) {
            ASSERT_TRUE(preview.TakePicture(*picture, c.Pts));
            const QImage image = preview.OutputImage();
            EXPECT_EQ(BrightPixels(image, inside), c.Shown ? insidePixels : 0) << c.Pts;
            EXPECT_EQ(BrightPixels(image, left), 0) << c.Pts;
        }
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(QDir(work.Path()).entryList(workFolders, QDir::Dirs).isEmpty());
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}
