#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

#include "jobs/ConversionRun.h"
#include "jobs/OutputPlan.h"
#include "jobs/QualityTable.h"
#include "jobs/RatePlan.h"
#include "jobs/RunTesting.h"
#include "jobs/filelist/FileListModel.h"
#include "support/TestSupport.h"

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

TSourceStreams Source(int64_t videoBits, int64_t audioBits, int channels = 2,
                      int64_t durationUs = 60'000'000) {
    TSourceStreams s;
    s.DurationUs = durationUs;
    TSourceStream video;
    video.Index = 0;
    video.Kind = TStreamKind::Video;
    video.Width = 640;
    video.Height = 360;
    video.BitRate = videoBits;
    TSourceStream audio;
    audio.Index = 1;
    audio.Kind = TStreamKind::Audio;
    audio.Channels = channels;
    audio.BitRate = audioBits;
    s.Streams = {video, audio};
    return s;
}

TFileOption PlanEntry() {
    TFileOption e;
    e.Reset(false);
    e.FileExt = ".mp4";
    e.SourceResolution = e.Resolution = "640x360";
    e.VideoBitRate = 2000;
    e.AudioBitRate = 192;
    e.Channels = 2;
    return e;
}

// Each quality control reaches its encoder as that encoder's own option; an encoder without one
// keeps the format's bit rate and the plan says so.
TEST(OutputPlanRate, QualityBecomesEachEncodersOwnControl) {
    struct Case {
        const char* Video;
        const char* Audio;
        int Quality;
        Options VideoOptions;
        int VideoKbit;  // the planned bit rate
        Options AudioOptions;
        int AudioKbit;
        size_t Notes;
    } cases[] = {
        {"libx264", "aac", 62, {{"crf", "23"}, {"vb", "0"}}, 0, {}, 158, 0},
        {"libx265", "libmp3lame", 62, {{"crf", "28"}, {"vb", "0"}}, 0, {{"aq", "4"}}, 0, 0},
        {"libvpx-vp9", "libopus", 100, {{"crf", "15"}, {"vb", "0"}}, 0, {}, 192, 0},
        {"libvpx", "libvorbis", 0, {{"crf", "56"}, {"vb", "20000000"}}, 20000, {{"aq", "0"}}, 0, 0},
        {"mpeg4", "libvorbis", 50, {{"qscale", "7"}}, 0, {{"aq", "4"}}, 0, 0},
        {"libtheora", "libvorbis", 100, {{"qscale", "10"}}, 0, {{"aq", "8"}}, 0, 0},
        // No quality control: the format's rates, each with a note.
        {"dvvideo", "pcm_s16le", 80, {}, 2000, {}, 192, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Video);
        TFileOption e = PlanEntry();
        e.VideoRateMode = e.AudioRateMode = kRateByQuality;
        e.VideoQuality = e.AudioQuality = c.Quality;
        TPlanSettings settings;
        settings.NotLargerInQualityMode = false;
        const TOutputPlan plan = BuildOutputPlan(e, {}, c.Video, c.Audio, settings);
        const TPlannedStream* video = plan.First(TStreamKind::Video);
        const TPlannedStream* audio = plan.First(TStreamKind::Audio);
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->Rate.EncoderOptions, c.VideoOptions);
        EXPECT_EQ(video->Rate.BitRateKbit, c.VideoKbit);
        EXPECT_EQ(audio->Rate.EncoderOptions, c.AudioOptions);
        EXPECT_EQ(audio->Rate.BitRateKbit, c.AudioKbit);
        EXPECT_EQ(plan.Notes.size(), c.Notes);
        EXPECT_TRUE(plan.Refusal.empty());
    }
}

// The cap at the source's rate (less what a full buffer may add over the length): by default only in quality
// mode, in every mode when asked, never when the output has more pixels than the source; the sound is never
// raised either.
TEST(OutputPlanRate, NeverLargerCapsAtTheSourcesOwnRates) {
    struct Case {
        const char* Name;
        int Mode;
        const char* Resolution;
        bool NotLarger, InQuality;
        int MaxRate, VideoKbit, AudioKbit;
    } cases[] = {
        // Over the source's 60 s less the one second of buffer the encoder may spend at once.
        {"quality, default", kRateByQuality, "640x360", false, true, 295, 0, 96},
        {"quality, bigger picture", kRateByQuality, "1280x720", false, true, -1, 0, 96},
        {"quality, turned off", kRateByQuality, "640x360", false, false, -1, 0, 158},
        {"bit rate, default", kRateByBitRate, "640x360", false, true, -1, 2000, 192},
        {"bit rate, asked", kRateByBitRate, "640x360", true, true, -1, 300, 96},
        {"bit rate, asked, smaller picture", kRateByBitRate, "320x180", true, true, -1, 300, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFileOption e = PlanEntry();
        e.Resolution = c.Resolution;
        e.VideoRateMode = c.Mode;
        e.AudioRateMode = c.Mode == kRateByQuality ? kRateByQuality : kRateByBitRate;
        TPlanSettings settings;
        settings.NotLarger = c.NotLarger;
        settings.NotLargerInQualityMode = c.InQuality;
        const TOutputPlan plan = BuildOutputPlan(e, Source(300'000, 96'000), "libx264", "aac", settings);
        const TRateControl& video = plan.First(TStreamKind::Video)->Rate;
        EXPECT_EQ(video.MaxRateKbit, c.MaxRate);
        if (c.MaxRate > 0) {
            EXPECT_EQ(video.BufSizeKbit, c.MaxRate);
        }
        EXPECT_EQ(video.BitRateKbit, c.VideoKbit);
        EXPECT_EQ(plan.First(TStreamKind::Audio)->Rate.BitRateKbit, c.AudioKbit);
    }
}

// A target size leaves the picture what the sound and the container do not take, runs two
// passes where the encoder can, and is refused, naming the least size that works, when too small.
TEST(OutputPlanRate, TargetSizeGivesThePictureWhatIsLeft) {
    TFileOption e = PlanEntry();
    e.VideoRateMode = kRateByTargetSize;
    e.TargetSizeMB = 20;
    e.Duration = 60'000'000;
    const TOutputPlan plan = BuildOutputPlan(e, {}, "libx264", "aac", {});
    const TRateControl& video = plan.First(TStreamKind::Video)->Rate;
    EXPECT_EQ(video.Mode, TRateMode::TargetSize);
    const double expected = 20.0 * 1024 * 1024 * 8 / (1 + ContainerOverhead(".mp4")) / 60 / 1000 - 192;
    EXPECT_NEAR(video.BitRateKbit, expected, 1.0);
    EXPECT_TRUE(video.TwoPass);
    EXPECT_FALSE(BuildOutputPlan(e, {}, "libsvtav1", "aac", {}).First(TStreamKind::Video)->Rate.TwoPass);

    // The trimmed length counts, not the file's.
    e.Duration = kNoTime;
    EXPECT_NEAR(BuildOutputPlan(e, Source(0, 0, 2, 120'000'000), "libx264", "aac", {})
                    .First(TStreamKind::Video)
                    ->Rate.BitRateKbit,
                (expected + 192) / 2 - 192, 1.0);

    for (int64_t seconds : {10, 95, 600, 7200}) {
        SCOPED_TRACE(seconds);
        const int64_t us = seconds * 1'000'000;
        const int least = SmallestSensibleTargetMB(us, 192, ".mkv");
        EXPECT_GE(TargetVideoKbit(least, us, 192, ".mkv"), kLeastTargetVideoKbit);
        if (least > 1) {
            EXPECT_LT(TargetVideoKbit(least - 1, us, 192, ".mkv"), kLeastTargetVideoKbit);
        }
        e.FileExt = ".mkv";
        e.Duration = us;
        e.TargetSizeMB = least - 1;
        const TOutputPlan refused = BuildOutputPlan(e, {}, "libx264", "aac", {});
        if (least > 1) {
            const QString named = QString(" %1 MB").arg(least);
            EXPECT_TRUE(QString::fromStdString(refused.Refusal).contains(named)) << refused.Refusal;
        }
    }
    e.Duration = kNoTime;
    EXPECT_FALSE(BuildOutputPlan(e, {}, "libx264", "aac", {}).Refusal.empty()) << "no length, no target";
}

// The file list's size column shows a target size as it is, whatever the rates say.
TEST(OutputPlanRate, TargetSizeIsTheListsEstimate) {
    TFileOption e = PlanEntry();
    e.Duration = 600'000'000;
    e.VideoRateMode = kRateByTargetSize;
    e.TargetSizeMB = 20;
    EXPECT_EQ(TFileListModel::EstimatedSizeText(e), "20.0 M");
    e.DisableVideo = true;  // a format without picture converts its sound at its bit rate
    EXPECT_EQ(TFileListModel::EstimatedSizeText(e), "14.1 M");
}

TEST(OutputPlanRate, QualityWords) {
    EXPECT_EQ(QualityText(62), "Quality: 62 (good)");
    EXPECT_EQ(QualityText(0), "Quality: 0 (low)");
    EXPECT_EQ(QualityText(100), "Quality: 100 (best)");
    EXPECT_EQ(QualityText(150), "Quality: 100 (best)");
}

// A 300 kbit/s source converted at quality 90 comes out no faster than the source.
TEST(OutputPlanRate, QualityNinetyOfALowRateSourceStaysUnderItsRate) {
    const QString source = testsupport::Fixture(
        "quality-300k.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-c:v", "libx264", "-b:v", "300k",
         "-maxrate", "300k", "-bufsize", "300k", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(source.isEmpty());
    testsupport::TempDir dir(true);
    TFileOption e = Entry(source, dir.File("capped.mp4"), 4'000'000);
    e.VideoCodec = "h.264";
    e.SourceResolution = e.Resolution = "320x240";
    e.DisableAudio = true;
    e.VideoRateMode = kRateByQuality;
    e.VideoQuality = 90;
    const TSourceStreams streams = DescribeSourceStreams(source);
    const int64_t sourceBits = streams.Main(TStreamKind::Video)->BitRate;
    ASSERT_GT(sourceBits, 0);
    TBuilderSettings settings;
    settings.ExeDir = testsupport::SourceDir() + "/data/ship/";
    settings.Source = &streams;
    TRunList list = {{&e, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, settings, 1);
    run.Start(list);
    ASSERT_TRUE(WaitForEnd(run, 300000));
    ASSERT_EQ(run.ResultText(), kResultCompleted);
    const QString output = run.TaskList().front().OutputFile;
    const double outputBits = testsupport::ProbeValue(output, "stream=bit_rate", "v:0").toDouble();
    ASSERT_GT(outputBits, 0);
    EXPECT_LE(outputBits, sourceBits * 1.02) << "source " << sourceBits;
}

}  // namespace
