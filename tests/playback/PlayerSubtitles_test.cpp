// Subtitles: blending bitmap subtitles into pictures, and files that carry subtitle streams.
#include <QFile>

#include "PlayerTestSupport.h"
#include "playback/player/SubtitleQueue.h"

extern "C" {
#include <libavutil/mem.h>
}

using namespace playertest;

namespace {

ff::FramePtr GreyPicture(int width, int height) {
    ff::FramePtr frame = ff::MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? height / 2 : height); ++y)
            std::memset(frame->data[p] + y * frame->linesize[p], 128, p ? width / 2 : width);
    return frame;
}

}  // namespace

TEST(PlayerSubtitleBlend, PaintsOpaquePixelsOfTheRectangleOnly) {
    ff::FramePtr picture = GreyPicture(64, 48);
    player::QueuedSubtitle subtitle;
    subtitle.Width = 32;  // canvas half the picture's size: the rectangle doubles
    subtitle.Height = 24;
    AVSubtitleRect* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = SUBTITLE_BITMAP;
    rect->x = 4;
    rect->y = 2;
    rect->w = 8;
    rect->h = 4;
    rect->nb_colors = 2;
    rect->linesize[0] = 8;
    rect->data[0] = static_cast<uint8_t*>(av_mallocz(8 * 4));
    std::memset(rect->data[0], 1, 8 * 4);
    rect->data[0][0] = 0;  // one transparent pixel in the corner
    rect->data[1] = static_cast<uint8_t*>(av_mallocz(4 * 256));
    uint32_t* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
    palette[0] = 0x00000000;  // transparent
    palette[1] = 0xffffffff;  // opaque white
    subtitle.Subtitle.num_rects = 1;
    subtitle.Subtitle.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    subtitle.Subtitle.rects[0] = rect;

    player::BlendSubtitle(picture.get(), subtitle);
    auto luma = [&](int x, int y) { return picture->data[0][y * picture->linesize[0] + x]; };
    EXPECT_EQ(luma(8 + 4, 4 + 2), 235) << "white in limited range";
    EXPECT_EQ(luma(8 + 15, 4 + 7), 235) << "last pixel of the doubled rectangle";
    EXPECT_EQ(luma(8, 4), 128) << "transparent pixel";
    EXPECT_EQ(luma(7, 4), 128) << "left of the rectangle";
    EXPECT_EQ(luma(8 + 16, 4), 128) << "right of it";
    EXPECT_EQ(luma(10, 4 + 8), 128) << "below it";
    avsubtitle_free(&subtitle.Subtitle);
}

TEST(PlayerSubtitleBlend, IgnoresTextAndOtherPictureFormats) {
    ff::FramePtr picture = GreyPicture(16, 16);
    player::QueuedSubtitle subtitle;
    AVSubtitleRect* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = SUBTITLE_ASS;
    rect->ass = av_strdup("Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,Hello");
    subtitle.Subtitle.num_rects = 1;
    subtitle.Subtitle.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    subtitle.Subtitle.rects[0] = rect;
    player::BlendSubtitle(picture.get(), subtitle);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(picture->data[0][y * picture->linesize[0] + x], 128);
    avsubtitle_free(&subtitle.Subtitle);
}

class PlayerSubtitles : public PlayerTest {};

TEST_F(PlayerSubtitles, AFileWithASubtitleStreamPlaysToItsEnd) {
    const QString srt = QDir::temp().filePath("zorbin_player_subtitles.srt");
    {
        QFile file(srt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,200 --> 00:00:01,800\nWorld\n");
    }
    const QString clip = testsupport::Fixture(
        "player_subtitles.mkv",
        {"-i", ShortVideo(), "-i", srt, "-map", "0", "-map", "1", "-c", "copy", "-c:s", "srt"});
    ASSERT_TRUE(player.Open(clip.toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psEnd); }, 15000));
    // Matroska keeps milliseconds and its own start offset.
    EXPECT_NEAR(player.ShownPicturePTS(), 1960000, 40000);
}
