// Copying streams that already fit a format that encodes at a quality: only when the copy is no
// lower quality than the encode (the user chose "best", or the source spends no more bits than
// the encode would at that quality).
#include <gtest/gtest.h>

#include "jobs/OutputPlan.h"
#include "jobs/QualityRate.h"

namespace {

// One H.264 picture and one stereo AAC sound, at the given rates (kbit/s; 0 unknown).
TSourceStreams Source(const char* videoCodec, int videoKbit, int audioKbit) {
    TSourceStreams s;
    TSourceStream video;
    video.Index = 0;
    video.Kind = TStreamKind::Video;
    video.Codec = videoCodec;
    video.Width = 1280;
    video.Height = 720;
    video.FrameRateNum = 25;
    video.FrameRateDen = 1;
    video.BitRate = videoKbit * 1000LL;
    TSourceStream audio;
    audio.Index = 1;
    audio.Kind = TStreamKind::Audio;
    audio.Codec = "aac";
    audio.SampleRate = 44100;
    audio.Channels = 2;
    audio.BitRate = audioKbit * 1000LL;
    s.Streams = {video, audio};
    return s;
}

// An entry of an MP4 format at Keep original size and rate, converting at a quality.
TFileOption QualityEntry(int videoQuality, int audioQuality) {
    TFileOption e;
    e.Reset(false);
    e.FileName = "/media/camera.mkv";
    e.FileExt = ".mp4";
    e.SourceResolution = e.Resolution = "1280x720";
    e.KeepOriginalResolution = true;
    e.FrameRate = kKeepOriginal;
    e.VideoRateMode = kRateByQuality;
    e.VideoQuality = videoQuality;
    e.AudioRateMode = kRateByQuality;
    e.AudioQuality = audioQuality;
    e.SampleRate = 44100;
    e.Channels = 2;
    return e;
}

bool Copies(const TOutputPlan& plan, TStreamKind kind) {
    const TPlannedStream* s = nullptr;
    for (const TPlannedStream& p : plan.Streams)
        if (p.Kind == kind) s = &p;
    return s && s->Action == TStreamAction::Copy;
}

// The model's rates for 1280x720 at 25 fps, for the cases below: H.264 spends about 2304 kbit/s
// at quality 62 (x264's CRF 23), 1629 at 50, 647 at 30; HEVC 0.6 of that.
TEST(QualityCopy, VideoRateAtAQualityFollowsTheCodecAndThePicture) {
    const struct {
        int Quality;
        const char* Codec;
        int Width, Height;
        double Fps;
        int Kbit;
    } cases[] = {
        {62, "h264", 1280, 720, 25, 2304}, {50, "h264", 1280, 720, 25, 1629},
        {30, "h264", 1280, 720, 25, 647},  {62, "h264", 1920, 1080, 25, 5184},
        {62, "h264", 1280, 720, 50, 4608}, {62, "hevc", 1280, 720, 25, 1382},
        {62, "prores", 1280, 720, 25, 0},  {62, "h264", 0, 720, 25, 0},
        {62, "h264", 1280, 720, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QualityVideoKbit(c.Quality, c.Codec, c.Width, c.Height, c.Fps), c.Kbit)
            << c.Quality << " " << c.Codec << " " << c.Width << "x" << c.Height << "@" << c.Fps;
    EXPECT_EQ(QualityAudioKbit(62, 2), 158);
    EXPECT_EQ(QualityAudioKbit(62, 0), 0);
}

TEST(QualityCopy, CopiesOnlyWhatIsNoLowerQualityThanTheEncode) {
    const struct {
        const char* Name;
        const char* Codec;
        const char* Encoder;
        int Quality;
        int SourceKbit;
        bool Copied;
    } cases[] = {
        {"under the quality's rate", "h264", "libx264", 62, 1500, true},
        {"just above, within what encoders aim at", "h264", "libx264", 62, 2400, true},
        {"above the quality's rate", "h264", "libx264", 62, 3000, false},
        {"lower quality asked, small source", "h264", "libx264", 50, 1500, true},
        {"lower quality asked, larger source", "h264", "libx264", 50, 2000, false},
        {"low quality asked", "h264", "libx264", 30, 1500, false},
        {"just below best", "h264", "libx264", 89, 20000, false},
        {"best asked", "h264", "libx264", 90, 20000, true},
        {"best of all", "h264", "libx264", 100, 50000, true},
        {"worst asked, tiny source", "h264", "libx264", 0, 100, true},
        {"rate unknown", "h264", "libx264", 62, 0, false},
        {"HEVC spends less for the same picture", "hevc", "libx265", 62, 1300, true},
        {"HEVC above its rate", "hevc", "libx265", 62, 2000, false},
        {"another codec than the format's", "mpeg4", "libx264", 90, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlanSettings settings;
        settings.CopyWhenPossible = true;
        const TOutputPlan plan = BuildOutputPlan(
            QualityEntry(c.Quality, 62), Source(c.Codec, c.SourceKbit, 128), c.Encoder, "aac", settings);
        EXPECT_TRUE(plan.Refusal.empty()) << plan.Refusal;
        EXPECT_EQ(Copies(plan, TStreamKind::Video), c.Copied);
    }
}

TEST(QualityCopy, SoundCopiedOnlyWhenNoLowerQuality) {
    const struct {
        int Quality;
        int SourceKbit;
        bool Copied;
    } cases[] = {{62, 128, true}, {62, 165, true}, {62, 256, false}, {30, 128, false}, {95, 320, true}};
    for (const auto& c : cases) {
        TPlanSettings settings;
        settings.CopyWhenPossible = true;
        const TOutputPlan plan = BuildOutputPlan(
            QualityEntry(62, c.Quality), Source("h264", 1000, c.SourceKbit), "libx264", "aac", settings);
        EXPECT_EQ(Copies(plan, TStreamKind::Audio), c.Copied) << c.Quality << " " << c.SourceKbit;
    }
}

// A target size is met by encoding to it; the setting off copies nothing.
TEST(QualityCopy, TargetSizeAndTheSettingOffEncode) {
    TPlanSettings on;
    on.CopyWhenPossible = true;
    TFileOption target = QualityEntry(100, 62);
    target.VideoRateMode = kRateByTargetSize;
    target.TargetSizeMB = 5;
    target.Duration = 60'000'000;
    EXPECT_FALSE(
        Copies(BuildOutputPlan(target, Source("h264", 500, 128), "libx264", "aac", on), TStreamKind::Video));
    EXPECT_FALSE(
        Copies(BuildOutputPlan(QualityEntry(100, 100), Source("h264", 500, 128), "libx264", "aac", {}),
               TStreamKind::Video));
}

}  // namespace
