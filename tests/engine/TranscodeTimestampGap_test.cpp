// A source whose timestamps jump by days: the output keeps the pictures, not the jump, and the
// run ends as soon as the source does.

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
