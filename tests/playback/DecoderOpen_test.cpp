// Opening files and reporting what they hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <thread>

#include "DecoderFixtures.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/MainThread.h"
#include "engine/core/UnicodeProtocol.h"
#include "playback/decoder/CodecDescription.h"
#include "playback/decoder/FFDecoder.h"
#include "playback/decoder/MediaDescription.h"

using decoderfixtures::DecoderTest;
using decoderfixtures::Utf8;

namespace {

// Reads one prober value in seconds and returns it as rounded microseconds, so "1.400000" becomes
// 1400000; an empty prober answer parses as 0 and yields 0.
int64_t ProbedMicroseconds(const QString& file, const QString& entry, const QString& selector = QString()) {
    // Transport streams list their streams twice (programs and streams); the values agree.
    const QString first = testsupport::ProbeValue(file, entry, selector).split('\n').value(0);
    return std::llround(first.toDouble() * 1000000.0);
}

// Checks that every field still holds its initial value, empty text or -1. A failing
// GetVideoStreamInfo must leave exactly this, even when the caller filled a field beforehand.
void ExpectInitialVideoInfo(const TVideoStreamInfo& info) {
    EXPECT_TRUE(info.Language.empty());
    EXPECT_TRUE(info.CodecName.empty());
    EXPECT_EQ(info.StartTime, -1);
    EXPECT_EQ(info.StartTimeUs, -1);
    EXPECT_EQ(info.Duration, -1);
    EXPECT_EQ(info.DurationUs, -1);
    EXPECT_EQ(info.BitRate, -1);
    EXPECT_EQ(info.Width, -1);
    EXPECT_EQ(info.Height, -1);
    EXPECT_EQ(info.DisplayAspect, -1.0f);
    EXPECT_EQ(info.PixelFormat, -1);
    EXPECT_EQ(info.FrameRateNum, -1);
    EXPECT_EQ(info.FrameRateDen, -1);
}

// Audio counterpart of ExpectInitialVideoInfo: after a failed GetAudioStreamInfo every field must
// be empty or -1.
void ExpectInitialAudioInfo(const TAudioStreamInfo& info) {
    EXPECT_TRUE(info.Language.empty());
    EXPECT_TRUE(info.CodecName.empty());
    EXPECT_EQ(info.StartTime, -1);
    EXPECT_EQ(info.StartTimeUs, -1);
    EXPECT_EQ(info.Duration, -1);
    EXPECT_EQ(info.DurationUs, -1);
    EXPECT_EQ(info.BitRate, -1);
    EXPECT_EQ(info.Channels, -1);
    EXPECT_EQ(info.SampleRate, -1);
    EXPECT_EQ(info.SampleFormat, -1);
}

// With no file open every counter and first-index reads -1. A loaded file that lacks a stream kind
// reports 0 for that count instead, as the table below expects for subtitles.
void ExpectClosedCounters(const TCustomDecoder& decoder) {
    EXPECT_EQ(decoder.FileSize(), -1);
    EXPECT_EQ(decoder.StreamCount(), -1);
    EXPECT_EQ(decoder.ProgramCount(), -1);
    EXPECT_EQ(decoder.AudioStreamCount(), -1);
    EXPECT_EQ(decoder.VideoStreamCount(), -1);
    EXPECT_EQ(decoder.SubtitleStreamCount(), -1);
    EXPECT_EQ(decoder.FirstAudioStreamIndex(), -1);
    EXPECT_EQ(decoder.FirstVideoStreamIndex(), -1);
    EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), -1);
}

// Codec texts take the form short name, then the long name in parentheses, matching what
// CodecDescriptionText produces for decodable codecs.
const char* const kH264 = "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)";
const char* const kAac = "aac(AAC (Advanced Audio Coding))";

}  // namespace

// One row per fixture: what the decoder must report about it.
struct OpenCase {
    const char* Name;
    // A function rather than a path, so each fixture file is built or reused only when its row
    // runs.
    QString (*File)();
    // Empty lets the library detect the container; "image2" forces the image demuxer for the still
    // pictures.
    const char* Format;
    // FirstVideo and FirstAudio are stream indexes, -1 where the file has no such stream.
    int Streams, Programs, Videos, Audios, FirstVideo, FirstAudio;
    // Audio-only rows put zeros here; these fields are read only when Videos is above zero.
    int Width, Height, RateNum, RateDen;
    const char* VideoCodec;
    // Video-only rows put zeros here; these fields are read only when Audios is above zero.
    int SampleRate, Channels;
    const char* AudioCodec;
};

// Combines the shared fixture, which loads the libraries and captures log lines, with one OpenCase
// row per instance.
class DecoderOpenTable : public DecoderTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DecoderOpenTable, ReportsContainerAndStreams) {
    const OpenCase& c = GetParam();
    const QString file = c.File();
    ASSERT_FALSE(file.isEmpty());
    TFFDecoder decoder;
    // Passing the row's format name exercises both auto-detection (empty) and a forced demuxer.
    ASSERT_TRUE(decoder.LoadFile(Utf8(file), c.Format)) << decoder.LastError();

    EXPECT_EQ(decoder.GetFileName(), Utf8(file));
    EXPECT_EQ(decoder.FormatName(), c.Format);
    // The reported size must equal the size on disk in bytes.
    EXPECT_EQ(decoder.FileSize(), QFileInfo(file).size());
    EXPECT_EQ(decoder.StreamCount(), c.Streams);
    EXPECT_EQ(decoder.ProgramCount(), c.Programs);
    EXPECT_EQ(decoder.VideoStreamCount(), c.Videos);
    EXPECT_EQ(decoder.AudioStreamCount(), c.Audios);
    EXPECT_EQ(decoder.SubtitleStreamCount(), 0);
    EXPECT_EQ(decoder.FirstVideoStreamIndex(), c.FirstVideo);
    EXPECT_EQ(decoder.FirstAudioStreamIndex(), c.FirstAudio);
    EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), -1);

    TFileStreamInfo fileInfo;
    ASSERT_TRUE(decoder.GetFileStreamInfo(fileInfo));
    // Only rows opened with an auto-detected format are checked against the prober's container
    // duration and start; the image2 rows skip this block.
    if (std::string(c.Format).empty()) {
        // Same container facts as the reference prober reports.
        EXPECT_NEAR(fileInfo.Duration, ProbedMicroseconds(file, "format=duration"), 1);
        EXPECT_NEAR(fileInfo.StartTime, ProbedMicroseconds(file, "format=start_time"), 1);
        EXPECT_GT(fileInfo.BitRate, 0);
    }
    // None of the fixtures is written with date, year or track tags, so these stay 0.
    EXPECT_EQ(fileInfo.Timestamp, 0);
    EXPECT_EQ(fileInfo.Year, 0);
    EXPECT_EQ(fileInfo.Track, 0);

    TVideoStreamInfo video;
    if (c.Videos > 0) {
        // Index -1 names no stream directly; the call must still succeed on any file that has
        // video.
        ASSERT_TRUE(decoder.GetVideoStreamInfo(-1, video)) << decoder.LastError();
        EXPECT_EQ(video.Width, c.Width);
        EXPECT_EQ(video.Height, c.Height);
        EXPECT_EQ(video.FrameRateNum, c.RateNum);
        EXPECT_EQ(video.FrameRateDen, c.RateDen);
        EXPECT_EQ(video.CodecName, c.VideoCodec);
        EXPECT_GE(video.PixelFormat, 0);
        // A raw StartTime of AV_NOPTS_VALUE means the stream has no start of its own, so there is
        // nothing to compare with the prober.
        if (video.StartTime != AV_NOPTS_VALUE) {
            EXPECT_NEAR(video.StartTimeUs, ProbedMicroseconds(file, "stream=start_time", "v:0"), 1);
        }
    } else {
        // Without video the call fails, sets LastError, logs the same text at error level and
        // leaves the struct in its initial state.
        EXPECT_FALSE(decoder.GetVideoStreamInfo(-1, video));
        EXPECT_EQ(decoder.LastError(), "no video stream.");
        EXPECT_TRUE(Logged(llError, "no video stream."));
        ExpectInitialVideoInfo(video);
    }

    TAudioStreamInfo audio;
    if (c.Audios > 0) {
        ASSERT_TRUE(decoder.GetAudioStreamInfo(-1, audio)) << decoder.LastError();
        EXPECT_EQ(audio.SampleRate, c.SampleRate);
        EXPECT_EQ(audio.Channels, c.Channels);
        EXPECT_EQ(audio.CodecName, c.AudioCodec);
        EXPECT_GE(audio.SampleFormat, 0);
        EXPECT_NEAR(audio.DurationUs, ProbedMicroseconds(file, "stream=duration", "a:0"), 1);
    } else {
        // The audio failure is checked through LastError and the untouched struct; its log line is
        // not checked here.
        EXPECT_FALSE(decoder.GetAudioStreamInfo(-1, audio));
        EXPECT_EQ(decoder.LastError(), "no audio stream.");
        ExpectInitialAudioInfo(audio);
    }
}

// Each row's Name becomes the test name. The still pictures report 25/1, the image demuxer's
// default rate, not the rate=1 used to generate them. Only the transport stream reports a program.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecoderOpenTable,
    ::testing::Values(OpenCase{"VideoWithAudio", decoderfixtures::VideoWithAudio, "", 2, 0, 1, 1, 0, 1, 320,
                               240, 25, 1, kH264, 44100, 2, kAac},
                      OpenCase{"AudioOnly", decoderfixtures::AudioOnly, "", 1, 0, 0, 1, -1, 0, 0, 0, 0, 0, "",
                               22050, 1, "flac(FLAC (Free Lossless Audio Codec))"},
                      OpenCase{"VideoOnly", decoderfixtures::VideoOnly, "", 1, 0, 1, 0, 0, -1, 176, 144,
                               30000, 1001, "mpeg4(MPEG-4 part 2)", 0, 0, ""},
                      OpenCase{"TransportStream", decoderfixtures::TransportStream, "", 1, 1, 1, 0, 0, -1,
                               160, 120, 25, 1, kH264, 0, 0, ""},
                      OpenCase{"StillPng", decoderfixtures::StillPng, "image2", 1, 0, 1, 0, 0, -1, 64, 48, 25,
                               1, "png(PNG (Portable Network Graphics) image)", 0, 0, ""},
                      OpenCase{"StillJpeg", decoderfixtures::StillJpeg, "image2", 1, 0, 1, 0, 0, -1, 96, 64,
                               25, 1, "mjpeg(MJPEG (Motion JPEG))", 0, 0, ""}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.Name); });

TEST_F(DecoderTest, StreamInfo_VideoStreamReportsTimesAspectAndBitRate) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    TVideoStreamInfo video;
    ASSERT_TRUE(decoder.GetVideoStreamInfo(0, video));
    EXPECT_EQ(video.StartTimeUs, 0);
    EXPECT_NEAR(video.DurationUs, 4000000, 1);
    // 4 s at 12800 ticks per second is 51200 ticks, and 51200 × 1000000 / 12800 gives the 4000000
    // µs checked above.
    EXPECT_EQ(video.Duration, 4 * 12800);  // mp4 keeps 12800 ticks per second at 25 fps
    // Square pixels, so the display aspect is just 320/240.
    EXPECT_FLOAT_EQ(video.DisplayAspect, 320.0f / 240.0f);
    EXPECT_GT(video.BitRate, 0);
    EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
    // The MP4 muxer writes "und" when no language is given, and the decoder passes it through.
    EXPECT_EQ(video.Language, "und");
}

TEST_F(DecoderTest, StreamInfo_TransportStreamStartsAtItsClock) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::TransportStream())));
    TVideoStreamInfo video;
    ASSERT_TRUE(decoder.GetVideoStreamInfo(-1, video));
    EXPECT_NEAR(video.StartTimeUs, 1400000, 1);
    // 126000 ticks / 90000 per second = 1.4 s, which matches the 1400000 µs checked for
    // StartTimeUs.
    EXPECT_EQ(video.StartTime, 126000);  // 90 kHz clock
    TFileStreamInfo fileInfo;
    ASSERT_TRUE(decoder.GetFileStreamInfo(fileInfo));
    EXPECT_NEAR(fileInfo.StartTime, 1400000, 1);
}

TEST_F(DecoderTest, StreamInfo_ReadsContainerMetadata) {
    testsupport::TempDir dir;
    const QString file = dir.File("tagged.mkv");
    int code = -1;
    // Remuxes the FLAC fixture into Matroska with tags added; RunProgram stores the exit status in
    // code, which starts at -1 so a run that never reports fails the next assert.
    testsupport::RunProgram("ffmpeg",
                            {"-hide_banner",
                             "-loglevel",
                             "error",
                             "-i",
                             decoderfixtures::AudioOnly(),
                             "-c",
                             "copy",
                             "-metadata",
                             "title=Night Song",
                             "-metadata",
                             "author=Ann Example",
                             "-metadata",
                             "year=2009",
                             "-metadata",
                             "track=3/12",
                             "-metadata",
                             "album=Demo",
                             "-metadata",
                             "genre=Jazz",
                             "-metadata",
                             "comment=hello",
                             "-metadata",
                             "copyright=none",
                             file},
                            &code);
    ASSERT_EQ(code, 0);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(file)));
    TFileStreamInfo info;
    ASSERT_TRUE(decoder.GetFileStreamInfo(info));
    EXPECT_EQ(info.Title, "Night Song");
    EXPECT_EQ(info.Author, "Ann Example");
    // The year tag text "2009" is parsed into a number.
    EXPECT_EQ(info.Year, 2009);
    EXPECT_EQ(info.Track, 0);  // "3/12" is not a number
    EXPECT_EQ(info.Album, "Demo");
    EXPECT_EQ(info.Genre, "Jazz");
    EXPECT_EQ(info.Comment, "hello");
    EXPECT_EQ(info.Copyright, "none");
}

TEST_F(DecoderTest, StreamInfo_CountsSubtitleStreams) {
    testsupport::TempDir dir;
    QFile srt(dir.File("text.srt"));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    // One cue from 0 to 1 s is enough for the muxer to write a subtitle stream.
    srt.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    srt.close();
    const QString file = dir.File("subtitled.mkv");
    int code = -1;
    // Both -map options keep every stream of each input. Video is copied and the cue is encoded as
    // SRT, so the video stays index 0 and the subtitle becomes index 1.
    testsupport::RunProgram(
        "ffmpeg",
        {"-hide_banner", "-loglevel", "error", "-i", decoderfixtures::VideoOnly(), "-i", dir.File("text.srt"),
         "-map", "0", "-map", "1", "-c:v", "copy", "-c:s", "srt", file},
        &code);
    ASSERT_EQ(code, 0);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(file)));
    EXPECT_EQ(decoder.StreamCount(), 2);
    EXPECT_EQ(decoder.SubtitleStreamCount(), 1);
    EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), 1);
    // A subtitle stream counts as neither video nor audio.
    EXPECT_FALSE(decoder.IsVideoStream(1));
    EXPECT_FALSE(decoder.IsAudioStream(1));
}

TEST_F(DecoderTest, StreamInfo_RejectsWrongIndexesWithTheirTexts) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    struct Case {
        bool Video;
        int Index;
        const char* Text;
    };
    // The file has streams 0 (video) and 1 (audio). Indexes 2 and 7 lie past the end, -3 shows
    // that a negative index other than -1 is rejected, and the last two name a stream of the wrong
    // kind. Each failure has its own text.
    const Case cases[] = {
        {true, 2, "stream index #2 is invalid."},     {false, 7, "stream index #7 is invalid."},
        {true, -3, "stream index #-3 is invalid."},   {true, 1, "stream #1 is not video stream."},
        {false, 0, "stream #0 is not audio stream."},
    };
    // Every case must set LastError, log it at error level and leave the struct in its initial
    // state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        if (c.Video) {
            TVideoStreamInfo info;
            EXPECT_FALSE(decoder.GetVideoStreamInfo(c.Index, info));
            ExpectInitialVideoInfo(info);
        } else {
            TAudioStreamInfo info;
            EXPECT_FALSE(decoder.GetAudioStreamInfo(c.Index, info));
            ExpectInitialAudioInfo(info);
        }
        EXPECT_EQ(decoder.LastError(), c.Text);
        EXPECT_TRUE(Logged(llError, c.Text));
    }
    EXPECT_TRUE(decoder.IsVideoStream(0));
    EXPECT_TRUE(decoder.IsAudioStream(1));
    EXPECT_FALSE(decoder.IsVideoStream(1));
    // An out-of-range index answers false here rather than failing some other way.
    EXPECT_FALSE(decoder.IsAudioStream(5));
}

TEST_F(DecoderTest, ClosedDecoder_EveryCallLeavesInitialValuesAndSaysFileNotLoaded) {
    TFFDecoder decoder;
    ExpectClosedCounters(decoder);

    TFileStreamInfo fileInfo;
    // Prefilled fields prove that a failing call resets the struct and does not merely leave it
    // alone.
    fileInfo.Title = "stale";
    EXPECT_FALSE(decoder.GetFileStreamInfo(fileInfo));
    EXPECT_EQ(fileInfo.Duration, -1);
    EXPECT_EQ(fileInfo.StartTime, -1);
    EXPECT_TRUE(fileInfo.Title.empty());

    TVideoStreamInfo video;
    // 99 must be reset to -1 by the failing call.
    video.Width = 99;
    EXPECT_FALSE(decoder.GetVideoStreamInfo(-1, video));
    ExpectInitialVideoInfo(video);

    TAudioStreamInfo audio;
    EXPECT_FALSE(decoder.GetAudioStreamInfo(0, audio));
    ExpectInitialAudioInfo(audio);

    EXPECT_TRUE(decoder.GetFileName().empty());
    // Seek and Decode also refuse without a file. After them LastError reads "file not loaded.",
    // logged at warning rather than error level.
    EXPECT_FALSE(decoder.Seek(0));
    EXPECT_FALSE(decoder.Decode());
    EXPECT_EQ(decoder.LastError(), "file not loaded.");
    EXPECT_TRUE(Logged(llWarning, "file not loaded."));
    EXPECT_FALSE(decoder.IsVideoStream(0));
}

TEST_F(DecoderTest, CloseFile_ResetsCountersAndIsSafeTwice) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    // Decoding a frame first means CloseFile must also drop picture state, not only the counters.
    ASSERT_TRUE(decoder.Decode());
    decoder.CloseFile();
    ExpectClosedCounters(decoder);
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_FALSE(decoder.PictureReady());
    EXPECT_EQ(decoder.DefaultStreamIndex(), -1);
    EXPECT_EQ(decoder.SelectedStreamIndex(), -1);
    // A second CloseFile on an already closed decoder must leave the same closed state.
    decoder.CloseFile();
    ExpectClosedCounters(decoder);
}

TEST_F(DecoderTest, LoadFile_OpensPathWithBlanksAndNonAsciiCharacters) {
    testsupport::TempDir dir(true);
    // Blanks and an accented letter in the name; Utf8 hands the path over as UTF-8 bytes.
    const QString file = dir.File(QString::fromUtf8("clip été 01.mp4"));
    ASSERT_TRUE(QFile::copy(decoderfixtures::VideoWithAudio(), file));
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(file))) << decoder.LastError();
    EXPECT_EQ(decoder.GetFileName(), Utf8(file));
    EXPECT_EQ(decoder.FileSize(), QFileInfo(file).size());
    EXPECT_EQ(decoder.VideoStreamCount(), 1);
    EXPECT_TRUE(decoder.Decode());
}

TEST_F(DecoderTest, LoadFile_ImageSequenceTakesItsSizeFromTheFileSystem) {
    // The image demuxer reads through its own per-picture I/O and reports no size.
    TFFDecoder decoder;
    const QString file = decoderfixtures::StillPng();
    ASSERT_TRUE(decoder.LoadFile(Utf8(file), "image2"));
    // A null pb shows that the demuxer opened no I/O of its own, so FileSize has to come from the
    // file system.
    ASSERT_EQ(decoder.FormatContext()->pb, nullptr);
    EXPECT_EQ(decoder.FileSize(), QFileInfo(file).size());
}

TEST_F(DecoderTest, LoadFile_NonFileInputKeepsTheDemuxersSize) {
    // A generated source has no file behind it; its size stays what the demuxer says.
    TFFDecoder decoder;
    // The "file name" here is a filter graph description for the lavfi demuxer, not a path.
    ASSERT_TRUE(decoder.LoadFile("testsrc=size=32x32:rate=10:duration=1", "lavfi")) << decoder.LastError();
    // With no file behind the input, FileSize keeps the -1 of a closed decoder instead of probing
    // the disk.
    EXPECT_EQ(decoder.FileSize(), -1);
    EXPECT_EQ(decoder.VideoStreamCount(), 1);
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    EXPECT_EQ(decoder.PictureWidth(), 32);
}

TEST_F(DecoderTest, LoadFile_OpensUnicodeAddresses) {
    testsupport::TempDir dir(true);
    // The name holds a colon as well as a non-ASCII letter, and is opened through UnicodeAddress
    // rather than as a plain path.
    const QString file = dir.File(QString::fromUtf8("vidéo:1.mkv"));
    ASSERT_TRUE(QFile::copy(decoderfixtures::VideoOnly(), file));
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(UnicodeAddress(Utf8(file)))) << decoder.LastError();
    EXPECT_EQ(decoder.FileSize(), QFileInfo(file).size());
    EXPECT_EQ(decoder.VideoStreamCount(), 1);
    EXPECT_TRUE(decoder.Decode());
}

// Bad inputs: each fails with the engine's error text for the file, logged as an error, and
// leaves the decoder closed.
struct BadInputCase {
    const char* Name;
    // Empty text writes a file of zero bytes, as long as Exists is true.
    QByteArray Content;  // written to the file; empty = zero bytes
    bool Truncated;      // cut a real MP4 instead
    // False writes nothing, so LoadFile meets a path that does not exist.
    bool Exists;
};

class DecoderBadInput : public DecoderTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(DecoderBadInput, FailsWithTheFilesErrorText) {
    const BadInputCase& c = GetParam();
    testsupport::TempDir dir(true);
    // Every case is named with an .mp4 extension, so the extension alone never lets the file be
    // opened.
    const QString file = dir.File(QString::fromUtf8(c.Name) + ".mp4");
    if (c.Exists) {
        QByteArray bytes = c.Content;
        if (c.Truncated) {
            // The index sits at the end of a plain MP4, so cutting it loses the index.
            const QString whole = dir.File("whole.mp4");
            int code = -1;
            // Remuxing without +faststart leaves the index at the end of the copy, so keeping the
            // first half drops it.
            testsupport::RunProgram("ffmpeg",
                                    {"-hide_banner", "-loglevel", "error", "-i",
                                     decoderfixtures::VideoWithAudio(), "-c", "copy", whole},
                                    &code);
            ASSERT_EQ(code, 0);
            QFile in(whole);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            // The first half of the remuxed copy replaces the case's Content as the bytes written.
            bytes = in.readAll().left(static_cast<int>(in.size() / 2));
        }
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    TFFDecoder decoder;
    EXPECT_FALSE(decoder.LoadFile(Utf8(file)));
    // Each failure text must start with the path and ": " and carry some error text after it.
    const std::string prefix = Utf8(file) + ": ";
    EXPECT_EQ(decoder.LastError().rfind(prefix, 0), 0u) << decoder.LastError();
    EXPECT_GT(decoder.LastError().size(), prefix.size());
    // The same text must also appear in the log at error level.
    EXPECT_TRUE(Logged(llError, decoder.LastError()));
    EXPECT_FALSE(decoder.IsOpen());
    // A failed LoadFile leaves the decoder in the closed state, counters at -1.
    ExpectClosedCounters(decoder);
}

// Spaces in the case names are replaced by underscores because test parameter names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, DecoderBadInput,
                         ::testing::Values(BadInputCase{"zero bytes", QByteArray(), false, true},
                                           BadInputCase{"text renamed",
                                                        QByteArray("This is a shopping list, not a movie.\n"),
                                                        false, true},
                                           BadInputCase{"truncated", QByteArray(), true, true},
                                           BadInputCase{"missing", QByteArray(), false, false}),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST_F(DecoderTest, LoadFile_MissingFileNamesTheSystemError) {
    TFFDecoder decoder;
    EXPECT_FALSE(decoder.LoadFile("/nonexistent/zorbin/clip.mp4"));
    // The expected text comes from ErrorText with the system's no-such-file code, so it follows
    // the same path-and-message form as the bad-input cases.
    EXPECT_EQ(decoder.LastError(), ErrorText("/nonexistent/zorbin/clip.mp4", AVERROR(ENOENT)));
}

TEST_F(DecoderTest, LoadFile_UnknownFormatIsReportedWithoutLogging) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoOnly())));
    // The first file is closed before the unknown format name is looked up.
    EXPECT_FALSE(decoder.LoadFile(Utf8(decoderfixtures::VideoOnly()), "nosuchformat"));
    // This failure sets LastError but writes nothing to the log.
    EXPECT_EQ(decoder.LastError(), "Unknown input format: nosuchformat");
    EXPECT_FALSE(Logged(llError, "Unknown input format: nosuchformat"));
    // The earlier file was closed first.
    EXPECT_FALSE(decoder.IsOpen());
}

TEST_F(DecoderTest, LoadFile_RefusesWhenALibraryIsMissing) {
    struct Case {
        TLibraryKind Kind;
        const char* Text;
    };
    const Case cases[] = {{lkAVCodec, "LibAVCodec not loaded."},
                          {lkAVFormat, "LibAVFormat not loaded."},
                          {lkAVUtil, "LibAVUtil not loaded."},
                          {lkSwScale, "LibSwScale not loaded."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Unloads one library at a time. LoadFile must then throw EEngineError with that library's
        // text, and AttachContext must throw too.
        TFFLoader::Instance().UnloadLibraries(LibraryBit(c.Kind));
        TFFDecoder decoder;
        try {
            decoder.LoadFile(Utf8(decoderfixtures::VideoOnly()));
            ADD_FAILURE() << "no exception";
        } catch (const EEngineError& error) {
            EXPECT_STREQ(error.what(), c.Text);
        }
        EXPECT_THROW(decoder.AttachContext(nullptr), EEngineError);
        // Every library is reloaded before the next case, so each case misses exactly one library.
        ASSERT_TRUE(TFFLoader::Instance().LoadLibraries(AllLibraries));
    }
}

TEST_F(DecoderTest, TextFileIsDescribedAsAnsiArt) {
    testsupport::TempDir dir;
    QFile text(dir.File("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The text demuxer wants a page of printable text before it claims a file.
    for (int i = 0; i < 30; ++i) text.write("Buy milk, bread and eggs; call the plumber.\n");
    text.close();
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(dir.File("notes.txt"))));
    // The description must name the ansi decoder the text demuxer chose.
    EXPECT_NE(DescribeMedia(decoder).find("ansi(ASCII/ANSI art)"), std::string::npos);
}

TEST_F(DecoderTest, AttachedContext_IsDescribedButNeverReadOrClosed) {
    ff::InputContextPtr context;
    {
        AVFormatContext* raw = nullptr;
        // The context is opened and probed outside the decoder; context takes ownership as soon as
        // the open succeeds.
        ASSERT_EQ(
            avformat_open_input(&raw, Utf8(decoderfixtures::VideoWithAudio()).c_str(), nullptr, nullptr), 0);
        context.reset(raw);
        ASSERT_GE(avformat_find_stream_info(raw, nullptr), 0);
    }
    {
        TFFDecoder decoder;
        decoder.AttachContext(context.get());
        EXPECT_TRUE(decoder.IsOpen());
        // An attached context is used but not owned, so the decoder must neither read from it nor
        // close it.
        EXPECT_FALSE(decoder.OwnsContext());
        EXPECT_EQ(decoder.GetFileName(), Utf8(decoderfixtures::VideoWithAudio()));
        EXPECT_EQ(decoder.StreamCount(), 2);
        TVideoStreamInfo video;
        EXPECT_TRUE(decoder.GetVideoStreamInfo(-1, video));
        EXPECT_EQ(video.Width, 320);

        const std::string readOnly = "file cannot be seeked, handle is readonly.";
        try {
            // Seek throws with the read-only text, and the same text is stored in LastError and
            // logged at warning level. Decode throws as well.
            decoder.Seek(1000000);
            ADD_FAILURE() << "Seek ran on an attached context";
        } catch (const EEngineError& error) {
            EXPECT_EQ(error.what(), readOnly);
        }
        EXPECT_EQ(decoder.LastError(), readOnly);
        EXPECT_TRUE(Logged(llWarning, readOnly));
        EXPECT_THROW(decoder.Decode(), EEngineError);

        // CloseFile detaches, and the context is attached again so that destroying the decoder is
        // tested too.
        decoder.CloseFile();
        ExpectClosedCounters(decoder);
        decoder.AttachContext(context.get());
    }  // destroying the decoder with the context attached must not close it either
    ff::PacketPtr packet = ff::MakePacket();
    // Reading a packet after the decoder is gone proves the context was left open and usable.
    EXPECT_EQ(av_read_frame(context.get(), packet.get()), 0);
}

TEST_F(DecoderTest, BeforeFindStreamInfo_RunsInTheMainThreadWhenAsked) {
    struct Case {
        bool FromWorker;
        bool TriggerInMainThread;
        bool ExpectMainThread;
    };
    // Loading on the main thread runs the callback there. Loading from a worker runs it on the
    // main thread only when SetTriggerEventInMainThread is true.
    const Case cases[] = {{false, true, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "worker " << c.FromWorker << " trigger " << c.TriggerInMainThread);
        TFFDecoder decoder;
        decoder.SetTriggerEventInMainThread(c.TriggerInMainThread);
        int calls = 0;
        bool onMainThread = false;
        int streamsBeforeProbe = -1;
        // The callback records its thread and the stream count seen before stream probing; it must
        // run exactly once per load.
        decoder.OnBeforeFindStreamInfo = [&](TCustomDecoder* sender, AVFormatContext* context) {
            ++calls;
            onMainThread = IsMainThread();
            EXPECT_EQ(sender, &decoder);
            streamsBeforeProbe = static_cast<int>(context->nb_streams);
        };
        const std::string file = Utf8(decoderfixtures::VideoWithAudio());
        bool loaded = false;
        if (c.FromWorker) {
            std::atomic<bool> done{false};
            // The worker writes loaded before setting done, and join comes before loaded is read.
            std::thread worker([&] {
                loaded = decoder.LoadFile(file);
                done = true;
            });
            while (!done) ProcessMessages();
            worker.join();
        } else {
            loaded = decoder.LoadFile(file);
        }
        EXPECT_TRUE(loaded);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(onMainThread, c.ExpectMainThread);
        // The context handed to the callback is already open, so its stream count can be read.
        EXPECT_GE(streamsBeforeProbe, 0);
    }
}

TEST_F(DecoderTest, DescribeMedia_NamesTheLastVideoAndAudioStreams) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::VideoWithAudio())));
    TAudioStreamInfo audio;
    ASSERT_TRUE(decoder.GetAudioStreamInfo(-1, audio));
    // Each line of the description is indented by 23 spaces and lines are joined with CRLF.
    const std::string pad(23, ' ');
    // The frame rate is printed with six decimals, and durations are whole seconds by integer
    // division, so for example 4020000 µs prints as "4".
    const std::string expected = pad + "Video Encoder: [" + kH264 + "]\r\n" + pad +
                                 "[320x240] 25.000000 fps 4 s\r\n" + pad + "Audio Encoder: [" + kAac +
                                 "]\r\n" + pad + "[44100 Hz, 2 Channels] " +
                                 std::to_string(audio.DurationUs / 1000000) + " s";
    EXPECT_EQ(DescribeMedia(decoder), expected);

    ASSERT_TRUE(decoder.LoadFile(Utf8(decoderfixtures::AudioOnly())));
    // With no video the video part is empty, so the description begins with the CRLF that would
    // follow it.
    EXPECT_EQ(DescribeMedia(decoder), "\r\n" + pad +
                                          "Audio Encoder: [flac(FLAC (Free Lossless Audio Codec))]\r\n" +
                                          pad + "[22050 Hz, 1 Channels] 3 s");
}

TEST(CodecDescription, FollowsDecoderPseudoCodecAndTagForms) {
    struct Case {
        int CodecId;
        uint32_t Tag;
        const char* Text;
    };
    // A decodable codec gives "name(long name)". The id expected as "mpeg2ts" and bin_data give
    // only the short name. With no codec, a printable tag prints as its four letters plus hex, and
    // any other tag as hex alone. MKTAG packs 'a','v','c','1' low byte first, giving 0x31637661,
    // and 0x01 is padded to four hex digits.
    const Case cases[] = {
        {AV_CODEC_ID_H264, 0, "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"},
        {0x20000, 0, "mpeg2ts"},
        {AV_CODEC_ID_BIN_DATA, 0, "bin_data"},  // known to the library, but nothing decodes it
        {AV_CODEC_ID_NONE, MKTAG('a', 'v', 'c', '1'), "avc1 / 0x31637661"},
        {AV_CODEC_ID_NONE, 0x01, "0x0001"},
        {AV_CODEC_ID_NONE, MKTAG('a', 'b', 0x07, 'd'), "0x64076261"},
    };
    for (const Case& c : cases) {
        // The parameters are allocated fresh for each case and freed right after use.
        AVCodecParameters* par = avcodec_parameters_alloc();
        par->codec_id = static_cast<AVCodecID>(c.CodecId);
        par->codec_tag = c.Tag;
        EXPECT_EQ(CodecDescriptionText(*par), c.Text);
        avcodec_parameters_free(&par);
    }
}

TEST_F(DecoderTest, StreamInfo_RepairsATimeBaseWithoutDenominator) {
    // A context assembled by hand stands in for a demuxer that reports a broken time base.
    struct FreeContext {
        void operator()(AVFormatContext* p) const { avformat_free_context(p); }
    };
    // A freshly allocated context with no I/O and no file name; FreeContext releases it after the
    // decoder has gone.
    std::unique_ptr<AVFormatContext, FreeContext> context(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->width = 64;
    stream->codecpar->height = 32;
    // A zero denominator is repaired to equal the numerator, making 7/7 one second per tick, so 5
    // ticks of start become 5000000 µs and 10 ticks of duration become 10000000 µs.
    stream->time_base = AVRational{7, 0};
    stream->start_time = 5;
    stream->duration = 10;

    TFFDecoder decoder;
    decoder.AttachContext(context.get());
    // With neither I/O nor a file name there is no size to report.
    EXPECT_EQ(decoder.FileSize(), -1);
    TVideoStreamInfo info;
    ASSERT_TRUE(decoder.GetVideoStreamInfo(0, info));
    EXPECT_EQ(stream->time_base.num, 7);
    EXPECT_EQ(stream->time_base.den, 7);
    EXPECT_EQ(info.StartTime, 5);
    EXPECT_EQ(info.StartTimeUs, 5000000);
    EXPECT_EQ(info.DurationUs, 10000000);
    // No codec id and no tag give the hex form with four zero digits.
    EXPECT_EQ(info.CodecName, "0x0000");
    EXPECT_EQ(info.DisplayAspect, 0.0f);  // no sample aspect known

    // With 0/0 the denominator becomes 1.
    stream->time_base = AVRational{0, 0};
    stream->duration = AV_NOPTS_VALUE;
    ASSERT_TRUE(decoder.GetVideoStreamInfo(-1, info));
    EXPECT_EQ(stream->time_base.den, 1);
    // An unknown duration gives -1 µs, while the raw Duration passes AV_NOPTS_VALUE through
    // unchanged.
    EXPECT_EQ(info.DurationUs, -1);
    EXPECT_EQ(info.Duration, AV_NOPTS_VALUE);
    // Detaches before the context is freed; the decoder never owned it.
    decoder.CloseFile();
}
