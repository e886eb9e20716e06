// Seeking and decoding pictures one at a time, and turning them into bitmaps.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "DecoderFixtures.h"
#include "NumberedMedia.h"
#include "engine/core/EngineUtils.h"
#include "playback/decoder/FFDecoder.h"

using decoderfixtures::DecoderTest;
using decoderfixtures::Utf8;

namespace {

constexpr int64_t kFrame25 = 40000;  // one picture at 25 fps, µs

// Decodes to the end and returns the picture times in order.
std::vector<int64_t> DecodeAll(TFFDecoder& decoder) {
    std::vector<int64_t> times;
    while (decoder.Decode()) times.push_back(decoder.FramePTS());
    return times;
}

bool AllBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0)) return false;
    return true;
}

// Mean absolute difference per colour component of two pictures of the same size.
double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

}  // namespace

TEST_F(DecoderTest, Decode_FirstPictureIsTheKeyFrameAtZero) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    EXPECT_EQ(decoder.FramePTS(), 0);
    EXPECT_TRUE(decoder.KeyFrame());
    EXPECT_EQ(decoder.PictureType(), AV_PICTURE_TYPE_I);
    EXPECT_EQ(decoder.PictureWidth(), 320);
    EXPECT_EQ(decoder.PictureHeight(), 240);
    EXPECT_EQ(decoder.SelectedStreamIndex(), 0);
    EXPECT_EQ(decoder.PacketStreamIndex(), 0);
    ASSERT_TRUE(decoder.Decode());
    EXPECT_EQ(decoder.FramePTS(), kFrame25);
    EXPECT_FALSE(decoder.KeyFrame());
}

TEST_F(DecoderTest, Decode_DrainsEveryDelayedPictureThenReportsEndOfStream) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    const std::vector<int64_t> times = DecodeAll(decoder);
    // 4 s at 25 fps; the codec's held-back pictures all come out at the end, in order.
    ASSERT_EQ(times.size(), 100u);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], static_cast<int64_t>(i) * kFrame25) << i;
    EXPECT_TRUE(decoder.ReadingEnded());
    EXPECT_TRUE(decoder.EndOfStream());
    EXPECT_EQ(decoder.LastError(), "stream eof reached.");
    EXPECT_TRUE(Logged(llInfo, "stream eof reached."));

    // Every later call says the same until a seek.
    EXPECT_FALSE(decoder.Decode());
    EXPECT_EQ(decoder.LastError(), "stream eof reached.");
    ASSERT_TRUE(decoder.Seek(0));
    EXPECT_FALSE(decoder.EndOfStream());
    ASSERT_TRUE(decoder.Decode());
    EXPECT_EQ(decoder.FramePTS(), 0);
}

TEST_F(DecoderTest, Decode_PictureTimesAreRelativeToTheStreamStart) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::TransportStream())));
    TVideoStreamInfo video;
    ASSERT_TRUE(decoder.GetVideoStreamInfo(-1, video));
    ASSERT_NEAR(video.StartTimeUs, 1400000, 1);
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    EXPECT_NEAR(decoder.FramePTS(), 0, kFrame25 / 2);
    const std::vector<int64_t> times = DecodeAll(decoder);
    EXPECT_EQ(times.size(), 74u);  // 3 s at 25 fps, the first one taken above
    EXPECT_NEAR(times.back(), 75 * kFrame25 - kFrame25, kFrame25 / 2);
}

// Seeks: table of targets and the picture that must come next.
struct SeekCase {
    const char* Name;
    QString (*File)();
    int64_t Target;  // µs
    uint8_t Flags;
    int64_t Earliest;  // the next picture lies in [Earliest, Latest]
    int64_t Latest;
};

class DecoderSeekTable : public DecoderTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(DecoderSeekTable, NextPictureIsAtOrJustAfterTheTarget) {
    const SeekCase& c = GetParam();
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(c.File())));
    // Start from somewhere else so the seek has to move.
    ASSERT_TRUE(decoder.Decode());
    ASSERT_TRUE(decoder.Decode());
    ASSERT_TRUE(decoder.Seek(c.Target, c.Flags)) << decoder.LastError();
    EXPECT_FALSE(decoder.PictureReady());
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    EXPECT_GE(decoder.FramePTS(), c.Earliest);
    EXPECT_LE(decoder.FramePTS(), c.Latest);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DecoderSeekTable,
    ::testing::Values(
        SeekCase{"Mp4Zero", decoderfixtures::VideoWithAudio, 0, 0, 0, 0},
        SeekCase{"Mp4Negative", decoderfixtures::VideoWithAudio, -5000000, 0, 0, 0},
        // Key frames every second: a backward seek lands on the one before the target.
        SeekCase{"Mp4Middle", decoderfixtures::VideoWithAudio, 2200000, AVSEEK_FLAG_BACKWARD, 2000000,
                 2200000},
        SeekCase{"Mp4OnKeyFrame", decoderfixtures::VideoWithAudio, 3000000, AVSEEK_FLAG_BACKWARD, 3000000,
                 3000000},
        // 30000/1001 fps in millisecond time stamps: the first picture at or after 1.5 s is 1.502 s.
        SeekCase{"MkvMiddle", decoderfixtures::VideoOnly, 1500000, AVSEEK_FLAG_BACKWARD, 1500000, 1502000},
        SeekCase{"TsZero", decoderfixtures::TransportStream, 0, 0, 0, kFrame25 / 2},
        SeekCase{"TsNegative", decoderfixtures::TransportStream, -1, 0, 0, kFrame25 / 2},
        // Without an index the demuxer bisects by time stamps and the codec starts at the next key
        // frame it meets (every 12 pictures, 0.48 s), so the picture is near the target, not before it.
        SeekCase{"TsMiddle", decoderfixtures::TransportStream, 1000000, AVSEEK_FLAG_BACKWARD,
                 1000000 - 480000, 1000000 + 480000}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.Name); });

// Containers without an index land a seek by time stamps, often after the target or, in the last
// GOP, with no picture left; the picture handed out must still be the one at the target.
TEST_F(DecoderTest, Seek_InUnindexedContainersGivesThePictureAtTheTarget) {
    using namespace numberedmedia;
    // Forward, backward to just before a key frame, onto a key frame, into the last GOP, into the
    // middle of the first GOP, the start.
    const std::vector<int64_t> targets{8000000, 3999000, 2000000, 9520000, 500000, 0};
    // Program streams still hand out the picture one before the target after a forward seek into
    // an open GOP, so they are not in this table yet.
    for (const Container& c : {TransportStream}) {
        SCOPED_TRACE(c.Name);
        TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(Utf8(NumberedVideo(c)))) << decoder.LastError();
        for (const int64_t target : targets) {
            const int expected = int((target + FrameUs - 1) / FrameUs);
            ASSERT_TRUE(decoder.Seek(target)) << decoder.LastError();
            EXPECT_FALSE(decoder.PictureReady());
            ASSERT_TRUE(decoder.Decode()) << "seek to " << target << " µs: " << decoder.LastError();
            QImage picture;
            ASSERT_TRUE(decoder.CopyToBitmap(picture)) << decoder.LastError();
            EXPECT_EQ(PictureNumber(picture), expected) << "seek to " << target << " µs";
            EXPECT_EQ(decoder.FramePTS(), expected * FrameUs) << "seek to " << target << " µs";
            // Decoding goes on from there.
            if (expected < 249) {
                ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
                ASSERT_TRUE(decoder.CopyToBitmap(picture));
                EXPECT_EQ(PictureNumber(picture), expected + 1) << "after the seek to " << target << " µs";
            }
        }
    }
}

TEST_F(DecoderTest, Seek_ByBytesRepositionsTheInput) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::TransportStream())));
    ASSERT_TRUE(decoder.Seek(decoder.FileSize() / 2, AVSEEK_FLAG_BYTE)) << decoder.LastError();
    ASSERT_TRUE(decoder.Decode());
    EXPECT_GT(decoder.FramePTS(), 1000000);
    EXPECT_GT(decoder.BytePosition(), decoder.FileSize() / 3);
    ASSERT_TRUE(decoder.Seek(0, AVSEEK_FLAG_BYTE));
    ASSERT_TRUE(decoder.Decode());
    EXPECT_LT(decoder.FramePTS(), 500000);
}

TEST_F(DecoderTest, Seek_FailureNamesThePositionInSeconds) {
    // No key frame lies at or after an hour into a 4 s file.
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    EXPECT_FALSE(decoder.Seek(3600000000LL));
    EXPECT_EQ(decoder.LastError(), "could not seek to position 3600.000 seconds");
    EXPECT_TRUE(Logged(llError, decoder.LastError()));
    // The decoder is still usable.
    ASSERT_TRUE(decoder.Seek(0));
    EXPECT_TRUE(decoder.Decode());
}

TEST_F(DecoderTest, StillImage_DecodesOnceAndRefusesToSeek) {
    for (QString (*file)() : {decoderfixtures::StillPng, decoderfixtures::StillJpeg}) {
        TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(Utf8(file()), "image2"));
        ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
        const int width = decoder.PictureWidth();
        EXPECT_GT(width, 0);
        // Later calls reuse the picture instead of running into the end of the input.
        EXPECT_TRUE(decoder.Decode());
        EXPECT_TRUE(decoder.Decode());
        EXPECT_FALSE(decoder.EndOfStream());
        EXPECT_FALSE(decoder.Seek(0));
        EXPECT_EQ(decoder.LastError(), "\"image2\" format cannot to be seeked.");
        EXPECT_TRUE(Logged(llInfo, "\"image2\" format cannot to be seeked."));
        QImage bitmap;
        EXPECT_TRUE(decoder.CopyToBitmap(bitmap));
        EXPECT_EQ(bitmap.width(), width);
    }
}

TEST_F(DecoderTest, Decode_RefusesStreamsThatAreNotVideo) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::AudioOnly())));
    EXPECT_FALSE(decoder.Decode());
    EXPECT_EQ(decoder.LastError(), "no video stream.");
    EXPECT_TRUE(Logged(llError, "no video stream."));

    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    EXPECT_FALSE(decoder.Decode(1));
    EXPECT_EQ(decoder.LastError(), "stream #1 is not video stream.");
    EXPECT_FALSE(decoder.Decode(4));
    EXPECT_EQ(decoder.LastError(), "stream index #4 is invalid.");
    EXPECT_TRUE(decoder.Decode(0));
}

TEST_F(DecoderTest, Decode_TruncatedFileEndsCleanly) {
    // The index is at the front, so half a file still opens; its pictures end early.
    testsupport::TempDir dir;
    QFile in(decoderfixtures::VideoWithAudio());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(dir.File("half.mp4"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll().left(static_cast<int>(in.size() / 2)));
    out.close();

    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(dir.File("half.mp4")))) << decoder.LastError();
    const std::vector<int64_t> times = DecodeAll(decoder);
    EXPECT_GT(times.size(), 10u);
    EXPECT_LT(times.size(), 100u);
    EXPECT_EQ(decoder.LastError(), "stream eof reached.");
}

TEST_F(DecoderTest, CopyToBitmap_NeedsAPictureFirst) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    QImage bitmap;
    EXPECT_FALSE(decoder.CopyToBitmap(bitmap));
    EXPECT_EQ(decoder.LastError(), "picture not ready, please decode first");
    EXPECT_TRUE(Logged(llError, "picture not ready, please decode first"));
    EXPECT_TRUE(bitmap.isNull());
}

TEST_F(DecoderTest, CopyToBitmap_GivesTheDecodedPictureIn24Bits) {
    // The reference decoder's first picture of the same file.
    const QString referenceFile = testsupport::Fixture(
        "decoder_av_first.png",
        {"-i", decoderfixtures::VideoWithAudio(), "-frames:v", "1", "-pix_fmt", "rgb24"});
    const QImage reference = QImage(referenceFile).convertToFormat(QImage::Format_BGR888);
    ASSERT_FALSE(reference.isNull());

    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    ASSERT_TRUE(decoder.Decode());
    QImage bitmap;
    ASSERT_TRUE(decoder.CopyToBitmap(bitmap)) << decoder.LastError();
    EXPECT_EQ(bitmap.format(), QImage::Format_BGR888);
    ASSERT_EQ(bitmap.size(), QSize(320, 240));
    EXPECT_LT(MeanDifference(bitmap, reference), 3.0);
    // A second call converts again into a bitmap of its own.
    QImage again;
    ASSERT_TRUE(decoder.CopyToBitmap(again));
    EXPECT_EQ(again, bitmap);
}

TEST_F(DecoderTest, CopyToBitmap_ConversionFailureGivesBlackPictureOfTheRightSize) {
    // Packed 4-bit BGR decodes fine but the scaler cannot read it.
    const QString file =
        testsupport::Fixture("decoder_bgr4.nut", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1",
                                                  "-pix_fmt", "bgr4", "-c:v", "rawvideo"});
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(file)));
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    ASSERT_EQ(decoder.PicturePixelFormat(), AV_PIX_FMT_BGR4);
    QImage bitmap(8, 8, QImage::Format_BGR888);
    bitmap.fill(Qt::white);
    EXPECT_FALSE(decoder.CopyToBitmap(bitmap));
    EXPECT_EQ(bitmap.size(), QSize(64, 48));
    EXPECT_TRUE(AllBlack(bitmap));
    EXPECT_EQ(decoder.LastError(), "Cannot initialize the toRGB conversion context");
}

TEST_F(DecoderTest, Deinterlace_KeepsPictureSizeAndTimes) {
    TFFDecoder decoder;
    decoder.SetDeinterlace(true);
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
        EXPECT_EQ(decoder.FramePTS(), i * kFrame25);
    }
    EXPECT_TRUE(decoder.Deinterlace());
    QImage bitmap;
    ASSERT_TRUE(decoder.CopyToBitmap(bitmap));
    EXPECT_EQ(bitmap.size(), QSize(320, 240));
    EXPECT_FALSE(AllBlack(bitmap));
}

TEST_F(DecoderTest, Deinterlace_FailureSwitchesItselfOffAndKeepsThePicture) {
    // The deinterlacer needs at least 3 lines.
    const QString file = testsupport::Fixture(
        "decoder_tiny.png", {"-f", "lavfi", "-i", "color=c=red:size=4x2", "-frames:v", "1"});
    TFFDecoder decoder;
    decoder.SetDeinterlace(true);
    ASSERT_TRUE(decoder.LoadFile(Utf8(file), "image2"));
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    EXPECT_FALSE(decoder.Deinterlace());
    EXPECT_TRUE(Logged(llError, "deinterlacing failed."));
    QImage bitmap;
    ASSERT_TRUE(decoder.CopyToBitmap(bitmap));
    EXPECT_EQ(bitmap.size(), QSize(4, 2));
    EXPECT_GT(qRed(bitmap.pixel(0, 0)), 240);
    EXPECT_LT(qGreen(bitmap.pixel(0, 0)), 15);
}

// Also guards against a codec worker thread logging into the main thread while the main thread
// waits on that codec, which would hang.
TEST_F(DecoderTest, DebugLog_TracesSeeksAndPictures) {
    TFFLogger::Instance().SetLogLevel(llDebug);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    ASSERT_TRUE(decoder.Seek(0));
    ASSERT_TRUE(decoder.Decode());
    TFFLogger::Instance().SetLogLevel(llInfo);
    EXPECT_TRUE(Logged(llDebug, "decode PTS: 0.000"));
    bool seekLogged = false;
    bool pictureLogged = false;
    for (const auto& [level, line] : lines_) {
        if (level != llDebug) continue;
        seekLogged |= line.rfind("current position ", 0) == 0;
        pictureLogged |=
            line.rfind("pkt.st_idx=0, ", 0) == 0 && line.find("pict_type=1(Intra)") != std::string::npos;
    }
    EXPECT_TRUE(seekLogged);
    EXPECT_TRUE(pictureLogged);
}
