// Real conversions through the transcoding job, checked with ffprobe.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/TranscodeTestSupport.h"
#include "engine/job/FFmpeg.h"
#include "support/TestSupport.h"

using namespace transcodetest;
using testsupport::ProbeValue;

namespace {

// Describes one conversion: the output file name, the options, and what ffprobe must report.
// Width, Height, FrameRate and Frames are only checked when VideoCodec is set, and SampleRate and
// Channels only when AudioCodec is set. FrameRate is a "num/den" string compared with ffprobe's
// text.
struct ConversionCase {
    const char* Name;
    const char* Output;
    Options Settings;
    const char* VideoCodec;  // nullptr: no video stream expected
    int Width, Height;
    const char* FrameRate;
    const char* AudioCodec;  // nullptr: no audio stream expected
    int SampleRate, Channels;
    int Frames;             // expected video frames, 0 = not checked
    const char* Container;  // ffprobe's format_name
};

class TranscodeConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TranscodeConversion, OutputHasTheRequestedStreams) {
    const ConversionCase& c = GetParam();
    const QString input = AvFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir(true);
    const QString out = dir.File(c.Output);
    const JobResult r = RunJob(input, out, c.Settings);
    // Opened, Finished and Failed are checked in turn, so the failure text shown comes from the
    // first stage that went wrong.
    ASSERT_TRUE(r.Opened) << r.Failure;
    ASSERT_TRUE(r.Finished) << r.Failure;
    ASSERT_FALSE(r.Failed) << r.Failure;
    ASSERT_TRUE(QFileInfo::exists(out));

    const Probe probe = ProbeFile(out);
    EXPECT_EQ(probe.Format, c.Container);
    // A null pointer here means the file has no stream of that kind, which the cases without a
    // codec require.
    const ProbedStream* v = probe.First("video");
    const ProbedStream* a = probe.First("audio");
    if (c.VideoCodec) {
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Codec, c.VideoCodec);
        EXPECT_EQ(v->Width, c.Width);
        EXPECT_EQ(v->Height, c.Height);
        EXPECT_EQ(v->FrameRate, c.FrameRate);
        if (c.Frames) {
            EXPECT_EQ(v->Packets, c.Frames);
        }
    } else {
        EXPECT_EQ(v, nullptr);
    }
    if (c.AudioCodec) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Codec, c.AudioCodec);
        EXPECT_EQ(a->SampleRate, c.SampleRate);
        EXPECT_EQ(a->Channels, c.Channels);
    } else {
        EXPECT_EQ(a, nullptr);
    }
    // The whole input (2 s) arrives, within one video frame plus the audio encoder's padding
    // (MP3 adds up to two frames; the ffmpeg program gives the same figures).
    double frame = 0.0;
    if (c.VideoCodec) {
        const QStringList rate = QString(c.FrameRate).split('/');
        // The frame length is den/num of the rate string: "25/1" gives 0.04 s, so the allowed
        // drift becomes 0.14 s. Audio-only cases keep the bare 0.1 s.
        frame = rate[1].toDouble() / rate[0].toDouble();
    }
    EXPECT_NEAR(probe.Duration, 2.0, frame + 0.1) << c.Name;
    if (v && a) {
        // Audio and video start together and end together.
        EXPECT_NEAR(v->Start, a->Start, 0.05) << c.Name;
        // A duration of zero or less is taken as not reported, and the end check is skipped.
        if (v->Duration > 0 && a->Duration > 0) {
            EXPECT_NEAR(v->Start + v->Duration, a->Start + a->Duration, 0.1) << c.Name;
        }
    }
}

// The Container values are ffprobe's full format_name, which for MP4 and Matroska lists several
// names separated by commas.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TranscodeConversion,
    ::testing::Values(
        ConversionCase{"mp4_h264_aac",
                       "out.mp4",
                       {{"vcodec", "libx264"}, {"acodec", "aac"}, {"preset", "ultrafast"}},
                       "h264",
                       160,
                       120,
                       "25/1",
                       "aac",
                       44100,
                       2,
                       50,
                       "mov,mp4,m4a,3gp,3g2,mj2"},
        ConversionCase{
            "avi_mpeg4_mp3_scaled",
            "out.avi",
            {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"s", "80x60"}, {"ar", "22050"}, {"ac", "1"}},
            "mpeg4",
            80,
            60,
            "25/1",
            "mp3",
            22050,
            1,
            50,
            "avi"},
        ConversionCase{"mkv_rate_change",
                       "out.mkv",
                       {{"vcodec", "mpeg4"}, {"r", "10"}, {"acodec", "ac3"}},
                       "mpeg4",
                       160,
                       120,
                       "10/1",
                       "ac3",
                       44100,
                       2,
                       21,
                       "matroska,webm"},
        ConversionCase{"video_only",
                       "vn.mp4",
                       {{"vcodec", "libx264"}, {"an", "1"}, {"preset", "ultrafast"}},
                       "h264",
                       160,
                       120,
                       "25/1",
                       nullptr,
                       0,
                       0,
                       50,
                       "mov,mp4,m4a,3gp,3g2,mj2"},
        ConversionCase{"audio_only",
                       "an.mp3",
                       {{"acodec", "libmp3lame"}, {"vn", "1"}},
                       nullptr,
                       0,
                       0,
                       nullptr,
                       "mp3",
                       44100,
                       2,
                       0,
                       "mp3"},
        ConversionCase{"flv_filter_graph",
                       "out.flv",
                       {{"vcodec", "flv"}, {"vf", "hflip,crop=80:60:0:0"}, {"ar", "22050"}},
                       "flv1",
                       80,
                       60,
                       "25/1",
                       "mp3",
                       22050,
                       2,
                       50,
                       "flv"}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.Name); });

// Each case appends its output options after the fixed codec options. Its input options are passed
// with the input file, so "ss" there applies to the input rather than to the output.
TEST(TranscodeLimits, DurationAndStartCutTheOutput) {
    const QString input = AvFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    // Duration and Frames are what the probe must find. "ss" 0.8 on the output leaves 2.0 − 0.8 =
    // 1.2 s, which is 30 pictures at 25 fps; "t" 1 gives 25.
    struct Case {
        const char* Name;
        Options InputOptions;
        Options OutputOptions;
        double Duration;
        int Frames;
    } cases[] = {
        {"t", {}, {{"t", "1"}}, 1.0, 25},
        {"output_ss", {}, {{"ss", "0.8"}}, 1.2, 30},
        {"input_ss_and_t", {{"ss", "0.4"}}, {{"t", "1"}}, 1.0, 25},
    };
    for (const Case& c : cases) {
        const QString out = dir.File(QString("%1.mp4").arg(c.Name));
        Options settings{{"vcodec", "libx264"}, {"preset", "ultrafast"}, {"acodec", "aac"}};
        settings.insert(settings.end(), c.OutputOptions.begin(), c.OutputOptions.end());
        const JobResult r = RunJob({{input, c.InputOptions}}, out, settings);
        ASSERT_TRUE(r.Finished) << c.Name << ": " << r.Failure;
        const Probe probe = ProbeFile(out);
        ASSERT_NE(probe.First("video"), nullptr);
        // The tolerance is 70 ms. The video must start at 0 even when the output skips its first
        // 0.8 s.
        EXPECT_NEAR(probe.Duration, c.Duration, 0.07) << c.Name;
        EXPECT_EQ(probe.First("video")->Packets, c.Frames) << c.Name;
        EXPECT_NEAR(probe.First("video")->Start, 0.0, 0.05) << c.Name;
        // The last report covers the limited duration.
        ASSERT_FALSE(r.Progress.empty()) << c.Name;
        // The final report carries FileIndex -1, while the stop test waits for reports that carry
        // a file index. CurrentDuration is in microseconds.
        EXPECT_EQ(r.Progress.back().FileIndex, -1);
        EXPECT_NEAR(r.Progress.back().CurrentDuration / 1e6, c.Duration, 0.1) << c.Name;
    }
}

TEST(TranscodeLimits, DurationKeepsReorderedPicturesBeforeTheEnd) {
    // B-pictures arrive after a later picture; those shown before the end must not be lost.
    const QString input = testsupport::Fixture(
        "pipeline-bframes.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v",
                                 "libx264", "-bf", "3", "-g", "50"});
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File("cut.mkv");
    const JobResult r = RunJob(input, out, {{"vcodec", "mpeg4"}, {"t", "1.05"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    // The pictures with a time under 1.05 s at 25 fps are 0, 0.04, …, 1.04 s, 27 in all. Pictures
    // decoded after a later one must still be kept if their time falls before the cut.
    EXPECT_EQ(CountFrames(out, "v:0"), 27);
}

TEST(TranscodeLimits, LastPictureKeepsItsLength) {
    // Two pictures a second apart: the second shows for a second too, whatever the output's rate.
    const QString input = testsupport::Fixture(
        "pipeline-two-pictures-1fps.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=1:duration=2", "-c:v", "mpeg4"});
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const struct {
        const char* name;
        const char* ext;
        Options options;
    } cases[] = {
        {"own rate", "mp4", {{"vcodec", "mpeg4"}}},
        {"25 fps", "mp4", {{"vcodec", "mpeg4"}, {"r", "25"}}},
        {"25 fps scaled", "mp4", {{"vcodec", "mpeg4"}, {"r", "25"}, {"vf", "scale=320:240"}}},
        {"25 fps matroska", "mkv", {{"vcodec", "mpeg4"}, {"r", "25"}, {"vf", "scale=320:240"}}},
        {"25 fps avi", "avi", {{"vcodec", "mpeg4"}, {"r", "25"}, {"vf", "scale=320:240"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.File(QString("%1.%2").arg(c.name, c.ext));
        const JobResult r = RunJob(input, out, c.options);
        ASSERT_TRUE(r.Finished) << r.Failure;
        // Two pictures at 1 fps must give 2.0 s within 0.1 for every rate, filter and container,
        // so the last picture keeps its full second rather than one output frame.
        EXPECT_NEAR(ProbeFile(out).Duration, 2.0, 0.1);
    }
}

TEST(TranscodeLimits, FrameLimitStopsTheJob) {
    const QString input = AvFixture();
    testsupport::TempDir dir;
    const QString out = dir.File("frames.avi");
    const JobResult r = RunJob(input, out, {{"vcodec", "mpeg4"}, {"vframes", "7"}, {"an", "1"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    // vframes 7 must give exactly 7 encoded pictures; with audio off, the limited video stream is
    // the only stream.
    EXPECT_EQ(CountFrames(out, "v:0"), 7);
}

// The 16-bit samples of a WAV file after its header.
std::vector<int16_t> WavSamples(const QString& path) {
    // Finds the first "data" bytes in the file and skips them plus the four size bytes after them
    // (8 in all). The rest is copied as 16-bit values in the machine's byte order, and the halving
    // drops an odd last byte. A file that cannot be opened or has no "data" gives an empty vector.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    const int data = all.indexOf("data");
    if (data < 0) return {};
    std::vector<int16_t> samples((all.size() - data - 8) / 2);
    memcpy(samples.data(), all.constData() + data + 8, samples.size() * 2);
    return samples;
}

TEST(TranscodeAudio, Volume512DoublesAndClips) {
    const QString input = LoudWavFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File("loud.wav");
    const JobResult r = RunJob(input, out, {{"acodec", "pcm_s16le"}, {"vol", "512"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    const std::vector<int16_t> in = WavSamples(input);
    const std::vector<int16_t> res = WavSamples(out);
    ASSERT_EQ(in.size(), res.size());
    bool clippedHigh = false, clippedLow = false;
    for (size_t i = 0; i < in.size(); ++i) {
        // 512/256 doubles each sample, and the +128 rounds before the shift. For example, 1000
        // gives (512000 + 128) >> 8 = 2000, while 20000 gives 40000, which clamps to 32767.
        const int expected = std::clamp((in[i] * 512 + 128) >> 8, -32768, 32767);
        ASSERT_EQ(res[i], expected) << "sample " << i;
        clippedHigh = clippedHigh || res[i] == 32767;
        clippedLow = clippedLow || res[i] == -32768;
    }
    // Both limits must be hit, so the fixture has to reach beyond half range in both directions.
    EXPECT_TRUE(clippedHigh);
    EXPECT_TRUE(clippedLow);
}

TEST(TranscodeAudio, VolumeWorksOnFloatDecodersToo) {
    // AAC decodes to float; the volume still scales the 16-bit form instead of the raw bytes.
    const QString input = AvFixture();
    testsupport::TempDir dir;
    const QString plain = dir.File("plain.wav");
    const QString half = dir.File("half.wav");
    ASSERT_TRUE(RunJob(input, plain, {{"acodec", "pcm_s16le"}, {"vn", "1"}}).Finished);
    ASSERT_TRUE(RunJob(input, half, {{"acodec", "pcm_s16le"}, {"vn", "1"}, {"vol", "128"}}).Finished);
    const std::vector<int16_t> a = WavSamples(plain);
    const std::vector<int16_t> b = WavSamples(half);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    // 128/256 halves each sample: 3 gives (384 + 128) >> 8 = 2, and -3 gives -256 >> 8 = -1. Only
    // every 97th sample is compared.
    for (size_t i = 0; i < a.size(); i += 97) ASSERT_EQ(b[i], (a[i] * 128 + 128) >> 8) << "sample " << i;
}

TEST(TranscodeProgress, FiguresFollowTheFirstEncodedVideoStream) {
    const QString input = AvFixture();
    testsupport::TempDir dir;
    const QString video = dir.File("p.mp4");
    const JobResult v = RunJob(input, video, {{"vcodec", "mpeg4"}, {"acodec", "aac"}});
    ASSERT_TRUE(v.Finished) << v.Failure;
    ASSERT_FALSE(v.Progress.empty());
    for (const TProgressInfo& p : v.Progress) {
        EXPECT_GT(p.FrameNumber, 0);  // never reported before the first encoded picture
        EXPECT_GE(p.FPS, 0);
    }
    const TProgressInfo& last = v.Progress.back();
    EXPECT_EQ(last.FileIndex, -1);
    // 50 pictures is 2 s at 25 fps. The final size must equal the file on disk, so the last report
    // reflects the finished file.
    EXPECT_EQ(last.FrameNumber, 50);
    EXPECT_GT(last.CurrentSize, 0);
    EXPECT_EQ(last.CurrentSize, QFileInfo(video).size());
    EXPECT_NEAR(last.TotalDuration / 1e6, 2.0, 0.1);
    EXPECT_GT(last.BitRate, 0);

    const QString audio = dir.File("p.mp3");
    const JobResult a = RunJob(input, audio, {{"acodec", "libmp3lame"}, {"vn", "1"}});
    ASSERT_TRUE(a.Finished) << a.Failure;
    ASSERT_FALSE(a.Progress.empty());
    // Without an encoded video stream, the frame number and FPS are reported as -1, while the
    // duration still follows the audio.
    EXPECT_EQ(a.Progress.back().FrameNumber, -1);
    EXPECT_EQ(a.Progress.back().FPS, -1);
    EXPECT_NEAR(a.Progress.back().CurrentDuration / 1e6, 2.0, 0.1);
}

TEST(TranscodeFailures, CopyWithProcessingIsRefused) {
    const QString input = AvFixture();
    testsupport::TempDir dir;
    const JobResult r =
        RunJob(input, dir.File("c.mp4"), {{"vcodec", "copy"}, {"acodec", "copy"}, {"vol", "300"}});
    EXPECT_TRUE(r.Failed);
    // The exact text is compared, and no output file may remain after the refusal.
    EXPECT_EQ(r.Failure, "-acodec copy and -vol are incompatible (frames are not decoded)");
    EXPECT_FALSE(QFileInfo::exists(dir.File("c.mp4")));
}

TEST(TranscodeFailures, EncoderThatCannotOpenLeavesNoFile) {
    const QString input = AvFixture();
    testsupport::TempDir dir;
    const QString out = dir.File("bad.3gp");
    // H.263 only knows a few picture sizes.
    const JobResult r = RunJob(input, out, {{"vcodec", "h263"}, {"s", "50x50"}, {"an", "1"}});
    EXPECT_TRUE(r.Failed);
    EXPECT_FALSE(r.Finished);
    EXPECT_EQ(r.Failure,
              "Error while opening encoder for output stream #0.0 (Video) - maybe incorrect parameters "
              "such as bit_rate, rate, width or height. Please check error log message to find out more "
              "detail information.");
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(TranscodeStop, StoppedTaskLeavesAPlayableIncompleteFile) {
    // A longer input so that the stop arrives in the middle.
    const QString input = testsupport::Fixture(
        "pipeline-long.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=30", "-f", "lavfi", "-i",
         "sine=sample_rate=44100:duration=30", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File("stopped.mp4");
    // exchange(true) returns the old value, so only the first report with a file index calls Stop,
    // even if more reports arrive before the job halts.
    std::atomic<bool> stopped{false};
    const JobResult r = RunJob({{input, {}}}, out, {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"re", "1"}},
                               true, [&](TCustomFFmpeg& job, const TProgressInfo& info) {
                                   if (info.FileIndex >= 0 && !stopped.exchange(true)) job.Stop(false);
                               });
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(r.Finished);
    EXPECT_FALSE(r.Failed) << r.Failure;
    // Never under the final name: it is kept as incomplete.
    EXPECT_FALSE(QFileInfo::exists(out));
    // A stopped output is saved with ".incomplete" before its extension instead of under the
    // requested name.
    const QString kept = dir.File("stopped.incomplete.mp4");
    ASSERT_TRUE(QFileInfo::exists(kept));
    // The trailer was written: the file probes with streams and a duration short of the input's.
    const double duration = ProbeDouble(kept, "format=duration");
    EXPECT_GT(duration, 0.0);
    // A duration under 10 s of the 30 s input shows the stop came part way through.
    EXPECT_LT(duration, 10.0);
    EXPECT_EQ(ProbeValue(kept, "stream=codec_name", "v:0"), "mpeg4");
    int code = -1;
    // "-xerror" makes ffmpeg exit on the first error, so exit code 0 means the kept file decoded
    // to the end without one.
    testsupport::RunProgram("ffmpeg", {"-v", "error", "-xerror", "-i", kept, "-f", "null", "-"}, &code);
    EXPECT_EQ(code, 0);
}

}  // namespace
