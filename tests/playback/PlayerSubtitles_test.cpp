// Subtitles: blending bitmap subtitles into pictures, and files that carry subtitle streams.
#include <QFile>
#include <QImage>
#include <cstring>
#include <vector>

#include "PlayerTestSupport.h"
#include "engine/core/FFPtr.h"
#include "playback/player/SubtitleQueue.h"

extern "C" {
#include <libavutil/mem.h>
}

using namespace playertest;

namespace {

// Makes a 4:2:0 frame with every plane set to 128, mid-grey luma and neutral chroma; rows are
// filled one by one because linesize may exceed the width, and the chroma planes are half as wide
// and half as high.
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

// Where the bitmap subtitle of BitmapSubtitled() sits on its 160x120 canvas, and when it shows.
constexpr int kBoxX = 40, kBoxY = 84, kBoxW = 80, kBoxH = 24;
// Milliseconds, the encoder's and the packet's time unit.
constexpr int64_t kSubtitleStartMs = 400, kSubtitleLengthMs = 1200;

// Writes a Matroska file holding one DVD (bitmap) subtitle: an opaque white box. The ffmpeg
// program cannot make bitmap subtitles from text, so the library's encoder draws it here.
bool WriteBitmapSubtitle(const QString& file) {
    // Without a DVD subtitle encoder in the loaded library this returns false, and the EXPECT in
    // BitmapSubtitled fails.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) return false;
    ff::CodecContextPtr encoder(avcodec_alloc_context3(codec));
    encoder->width = 160;
    encoder->height = 120;
    // A millisecond time base, the unit kSubtitleStartMs and kSubtitleLengthMs are given in.
    encoder->time_base = {1, 1000};
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return false;

    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", file.toUtf8().constData()) < 0)
        return false;
    // raw is handed to OutputContextPtr here; the early returns above it have nothing to release.
    ff::OutputContextPtr output(raw);
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) return false;
    // The muxer may replace this time base in avformat_write_header, which is why the packet times
    // below are rescaled into stream->time_base rather than used as they are.
    stream->time_base = encoder->time_base;
    if (avio_open(&output->pb, file.toUtf8().constData(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(output.get(), nullptr) < 0) return false;

    // Every pixel uses index 1, the opaque white palette entry, so the whole box is white.
    std::vector<uint8_t> indexes(kBoxW * kBoxH, 1);
    uint32_t palette[4] = {0x00000000, 0xffffffff, 0xff000000, 0xff808080};  // ARGB
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = kBoxX;
    rect.y = kBoxY;
    rect.w = kBoxW;
    rect.h = kBoxH;
    rect.nb_colors = 4;
    rect.data[0] = indexes.data();
    rect.linesize[0] = kBoxW;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    // end_display_time is in milliseconds relative to the start, while AVSubtitle::pts is in
    // AV_TIME_BASE units (µs), hence the factor 1000.
    subtitle.end_display_time = kSubtitleLengthMs;
    subtitle.pts = kSubtitleStartMs * 1000;

    std::vector<uint8_t> buffer(64 * 1024);
    // Returns the number of bytes written into buffer, or a negative error; an empty result also
    // counts as failure.
    const int size = avcodec_encode_subtitle(encoder.get(), buffer.data(), int(buffer.size()), &subtitle);
    if (size <= 0) return false;
    ff::PacketPtr packet = ff::MakePacket();
    if (av_new_packet(packet.get(), size) < 0) return false;
    std::memcpy(packet->data, buffer.data(), size);
    packet->stream_index = 0;
    // With the muxer's millisecond base the 400 ms start stays 400; rescaling keeps this right for
    // any other base.
    packet->pts = packet->dts = av_rescale_q(kSubtitleStartMs, {1, 1000}, stream->time_base);
    packet->duration = av_rescale_q(kSubtitleLengthMs, {1, 1000}, stream->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
    if (av_interleaved_write_frame(output.get(), packet.get()) < 0) return false;
    return av_write_trailer(output.get()) >= 0;
}

// The short clip with the bitmap subtitle beside its streams, times kept as written.
QString BitmapSubtitled() {
    // The intermediate file lives in a temporary directory; only the merged fixture is kept by
    // name.
    testsupport::TempDir dir;
    const QString subtitle = dir.File("box.mkv");
    EXPECT_TRUE(WriteBitmapSubtitle(subtitle));
    return testsupport::Fixture("player_bitmap_subtitles.mkv", {"-i", ShortVideo(), "-i", subtitle, "-map",
                                                                "0", "-map", "1", "-c", "copy", "-copyts"});
}

// Share of the box's pixels that are near white in a shown picture.
double WhiteShare(const QImage& picture) {
    // A pixel counts as white when each channel is above 225, which tolerates scaling and colour
    // conversion.
    int white = 0;
    for (int y = kBoxY; y < kBoxY + kBoxH; ++y)
        for (int x = kBoxX; x < kBoxX + kBoxW; ++x) {
            const QColor c = picture.pixelColor(x, y);
            white += c.red() > 225 && c.green() > 225 && c.blue() > 225;
        }
    return double(white) / (kBoxW * kBoxH);
}

}  // namespace

TEST(PlayerSubtitleBlend, PaintsOpaquePixelsOfTheRectangleOnly) {
    ff::FramePtr picture = GreyPicture(64, 48);
    player::QueuedSubtitle subtitle;
    // The picture is 64x48, so each canvas pixel covers 2x2 picture pixels and the 8x4 rectangle
    // at (4,2) lands as 16x8 at (8,4).
    subtitle.Width = 32;  // canvas half the picture's size: the rectangle doubles
    subtitle.Height = 24;
    // Everything is allocated with av_mallocz so that avsubtitle_free at the end can release the
    // rectangle, its planes and the rects array.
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
    // Room for 256 four-byte palette entries, although only two are used.
    rect->data[1] = static_cast<uint8_t*>(av_mallocz(4 * 256));
    uint32_t* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
    palette[0] = 0x00000000;  // transparent
    palette[1] = 0xffffffff;  // opaque white
    subtitle.Subtitle.num_rects = 1;
    subtitle.Subtitle.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    subtitle.Subtitle.rects[0] = rect;

    player::BlendSubtitle(picture.get(), subtitle);
    auto luma = [&](int x, int y) { return picture->data[0][y * picture->linesize[0] + x]; };
    // 235 is white in limited-range luma; (12,6) maps back to canvas pixel (6,3), inside the
    // rectangle.
    EXPECT_EQ(luma(8 + 4, 4 + 2), 235) << "white in limited range";
    // Picture pixel (23,11) maps to canvas (11,5), the rectangle's bottom-right corner.
    EXPECT_EQ(luma(8 + 15, 4 + 7), 235) << "last pixel of the doubled rectangle";
    // Canvas (4,2) has index 0, so the grey beneath shows through.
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
    // A text (ASS) rectangle has no bitmap, so blending must leave every luma sample at 128.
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
    // A two-cue SRT file written to the system temp directory and muxed into a copy of the short
    // clip.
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

TEST_F(PlayerSubtitles, BitmapSubtitlesAreDrawnOnThePicturesOfTheirTime) {
    const QString clip = BitmapSubtitled();
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_TRUE(OpenPaused(clip)) << player.LastError();
    // The file's times start where the source's first picture was; the subtitle's are kept.
    const int64_t start = player.ShownPicturePTS();
    // Picture times are offset by the container's start, so the subtitle window is placed relative
    // to the first picture shown.
    ASSERT_GE(start, 0);
    const int64_t shownFrom = start + kSubtitleStartMs * 1000, shownTo = shownFrom + kSubtitleLengthMs * 1000;
    // Step through the pictures: the box shows from 0.4 s to 1.6 s, and only then. A picture on
    // either side of an edge may go either way.
    int withBox = 0;
    for (int step = 0; step < 50; ++step) {
        const int64_t pts = player.ShownPicturePTS();
        const QImage picture = player.CurrentFrameBitmap();
        ASSERT_EQ(picture.size(), QSize(160, 120));
        const double share = WhiteShare(picture);
        // Pictures within one picture time of either edge are not checked, since rounding can put
        // them on either side.
        if (pts > shownFrom + FixtureFrameUs && pts < shownTo - FixtureFrameUs) {
            EXPECT_GT(share, 0.95) << "no subtitle on the picture at " << pts << " µs";
            ++withBox;
        } else if (pts < shownFrom - FixtureFrameUs || pts > shownTo + FixtureFrameUs) {
            EXPECT_LT(share, 0.5) << "a subtitle on the picture at " << pts << " µs";
        }
        // Stops at 1.9 s, past the 1.6 s end, before stepping off the 2 s clip.
        if (pts >= start + 1900000) break;
        player.StepToNextFrame();
        // Each step must show a later picture and return to paused before the next one is read.
        ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() > pts && player.Paused(); }))
            << "a step after the picture at " << pts << " µs showed nothing";
    }
    // The 1.2 s window holds about 30 pictures; after the edge margins at least 21 must carry the
    // box.
    EXPECT_GT(withBox, 20);
}
