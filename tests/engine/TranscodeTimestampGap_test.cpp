// Sources whose timestamps jump: a jump of days keeps the pictures, not the jump, and the run
// ends as soon as the source does; a hole in the sound is kept, filled with silence.

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <ostream>

#include "engine/TranscodeTestSupport.h"
#include "engine/job/FFmpeg.h"
#include "support/TestSupport.h"

using namespace transcodetest;

namespace {

// 2 s of 64x48 at 25 fps in Matroska; the second second is stamped 100 hours later.
QString GapFixture() {
    return testsupport::Fixture("pipeline-gap.mkv",
                                {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2", "-vf",
                                 "setpts='PTS+if(gte(T,1),360000/TB,0)'", "-c:v", "libx264", "-preset",
                                 "ultrafast", "-fps_mode", "vfr"});
}

struct GapCase {
    const char* Output;
    const char* Codec;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.Output; }

class TranscodeTimestampGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(TranscodeTimestampGap, OutputKeepsThePicturesNotTheJump) {
    const QString input = GapFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File(GetParam().Output);
    // Without the guard the output grows without end: stop it once it is far past any sane length.
    std::atomic<bool> runaway{false};
    const JobResult r = RunJob({{input, {}}}, out, {{"vcodec", GetParam().Codec}}, true,
                               [&](TCustomFFmpeg& job, const TProgressInfo& info) {
                                   if (info.CurrentDuration > 60 * 1000000LL && !runaway.exchange(true))
                                       job.Stop(false);
                               });
    EXPECT_FALSE(runaway);
    ASSERT_TRUE(r.Finished) << r.Failure;
    const Probe probe = ProbeFile(out);
    EXPECT_NEAR(probe.Duration, 2.0, 0.2);
    EXPECT_EQ(CountFrames(out, "v:0"), 50);
}

INSTANTIATE_TEST_SUITE_P(Outputs, TranscodeTimestampGap,
                         ::testing::Values(GapCase{"gap.mp4", "mpeg4"}, GapCase{"gap.mkv", "libx264"},
                                           GapCase{"gap.avi", "mpeg4"}),
                         [](const ::testing::TestParamInfo<GapCase>& info) {
                             return QString(info.param.Output).replace('.', '_').toStdString();
                         });

}  // namespace

namespace {

// 2 s of a 440 Hz tone in FLAC/Matroska with the sound from 1.0 s on stamped 0.5 s later: the
// hole a damaged or dropped packet leaves.
QString SoundHoleFixture() {
    return testsupport::Fixture("pipeline-sound-hole.mkv",
                                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                 "-af", "asetpts='PTS+if(gte(T,1),0.5/TB,0)'", "-c:a", "flac"});
}

// Peak level in dB of the decoded sound between two times of the output (-inf for silence).
double PeakLevel(const QString& file, double from, double to) {
    const QString text = testsupport::RunProgram(
        "ffmpeg", {"-v", "error", "-i", file, "-af",
                   QString("atrim=start=%1:end=%2,astats=metadata=1:reset=0,ametadata=mode=print:key="
                           "lavfi.astats.Overall.Peak_level:file=-")
                       .arg(from)
                       .arg(to),
                   "-f", "null", "-"});
    const qsizetype at = text.lastIndexOf("Peak_level=");
    if (at < 0) return 0;
    const QString value = text.mid(at + 11).trimmed();
    return value.startsWith("-inf") ? -1000 : value.toDouble();
}

struct SoundHoleCase {
    const char* Output;
    Options Settings;
};

void PrintTo(const SoundHoleCase& c, std::ostream* os) { *os << c.Output; }

class TranscodeSoundHole : public ::testing::TestWithParam<SoundHoleCase> {};

TEST_P(TranscodeSoundHole, LostSoundBecomesSilenceAndTheRestKeepsItsTime) {
    const QString input = SoundHoleFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString out = dir.File(GetParam().Output);
    const JobResult r = RunJob(input, out, GetParam().Settings);
    ASSERT_TRUE(r.Finished) << r.Failure;
    EXPECT_NEAR(ProbeFile(out).Duration, 2.5, 0.1);
    EXPECT_LT(PeakLevel(out, 1.1, 1.4), -60) << "the hole should be silent";
    EXPECT_GT(PeakLevel(out, 1.6, 2.4), -30) << "the sound after the hole should be at its own time";
}

INSTANTIATE_TEST_SUITE_P(Outputs, TranscodeSoundHole,
                         ::testing::Values(SoundHoleCase{"hole.mp3",
                                                         {{"acodec", "libmp3lame"}, {"ar", "44100"}}},
                                           SoundHoleCase{"hole.m4a", {{"acodec", "aac"}, {"ar", "48000"}}},
                                           SoundHoleCase{"hole.wav", {{"acodec", "pcm_s16le"}}}),
                         [](const ::testing::TestParamInfo<SoundHoleCase>& info) {
                             return QString(info.param.Output).replace('.', '_').toStdString();
                         });

}  // namespace
