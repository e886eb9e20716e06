// The output size the file list shows, read off the output plan, against the size of the output a
// conversion with the same plan writes.
#include "jobs/PlanSize.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "common/AppPaths.h"
#include "jobs/RunTesting.h"
#include "support/TestSupport.h"

namespace {

// One second in the entry's microsecond units, so 10 * kS is the 10 s length of both fixtures.
constexpr int64_t kS = 1'000'000;

// 10 s of a moving picture with busy sound, in a container that gives no stream its own rate.
QString MovingClip() {
    // Generates a 320x240, 25 fps test picture and stereo 44.1 kHz pink noise. The picture is
    // encoded as MPEG-4 at a fixed quantizer and the sound as AAC at 128 kbit/s. -shortest ends
    // the file when the shorter input ends.
    return testsupport::Fixture(
        "plan-size-10s.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi",
                              "-i", "anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=10", "-ac",
                              "2", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "aac", "-b:a", "128k", "-shortest"});
}

QString SoundClip() {
    return testsupport::Fixture(
        "plan-size-10s.wav",
        {"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=10", "-ac", "2",
         "-c:a", "pcm_s16le"});
}

TEST(PlanSize, TheEstimateFollowsTheOutputPlan) {
    // This is set before TBuilderSettings::FromProgram is called below, so paths the program
    // resolves start from the test data directory.
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    testsupport::TempDir out(true);
    // CopyStreams sets both copy switches on the entry, and CopyWhenPossible turns on the plan
    // setting. Quality encodes the sound at quality 50. Refused marks the case expected to get no
    // output and no size.
    const struct {
        const char* Name;
        bool Sound;  // the WAV, else the MKV
        const char* Ext;
        bool CopyStreams, CopyWhenPossible, Quality;
        bool Refused;
    } cases[] = {
        {"remux copy", false, ".mp4", true, false, false, false},
        {"automatic copy", false, ".mkv", false, true, false, false},
        {"refused copy", true, ".mp4", true, false, false, true},
        {"bit rate", false, ".mp4", false, false, false, false},
        {"sound only at a quality", true, ".m4a", false, false, true, false},
    };
    for (const auto& c : cases) {
        const QString source = c.Sound ? SoundClip() : MovingClip();
        // The output is named after the case and its extension, for example "remux copy.mp4" in
        // the temporary directory.
        TFileOption entry = Entry(source, out.File(QStringLiteral("%1%2").arg(c.Name, c.Ext)), 10 * kS);
        entry.FileExt = c.Ext;
        entry.SourceResolution = entry.Resolution = "320x240";
        if (c.Sound) {
            entry.DisableVideo = true;
            entry.IsAudioOnly = true;
        }
        entry.CopyVideo = entry.CopyAudio = c.CopyStreams;
        if (c.CopyWhenPossible) {
            // The source's own codec, picture and rate, as a copy needs them.
            entry.KeepOriginalBitRate = true;
            entry.AudioBitRate = 128;
        }
        // A rate the encoder meets on this picture (at 300 kbit/s it overshoots by a fifth).
        entry.VideoBitRate = 1000;
        if (c.Quality) {
            entry.AudioRateMode = kRateByQuality;
            entry.AudioQuality = 50;
        }
        TBuilderSettings settings = TBuilderSettings::FromProgram();
        settings.Plan.CopyWhenPossible = c.CopyWhenPossible;

        // The estimate is taken before any conversion, from the entry and the settings alone.
        const TPlanSize size = EntryOutputSize(entry, settings);
        if (c.Refused) {
            EXPECT_FALSE(size.Refusal.empty()) << c.Name;
            EXPECT_FALSE(size.Bytes) << c.Name << ": no size for an output that is not made";
            continue;
        }
        EXPECT_TRUE(size.Refusal.empty()) << c.Name << ": " << size.Refusal;
        // Sampled must stay false, because each case here should be sized by arithmetic rather
        // than by encoding a sample.
        EXPECT_FALSE(size.Sampled) << c.Name << ": arithmetic tells this size";
        ASSERT_TRUE(size.Bytes) << c.Name;
        // For the automatic-copy case the plan is rebuilt through SetEncodeParam, with the
        // described source and a PlanOut. This confirms the video really is copied, so the size
        // check below covers a copy. On failure the message shows the encoder the plan chose and
        // its first note.
        if (c.CopyWhenPossible) {
            const TSourceStreams streams = DescribeSourceStreams(source);
            TOutputPlan plan;
            settings.Source = &streams;
            settings.PlanOut = &plan;
            TFileOption planned = entry;
            TOutputOptions options;
            SetEncodeParam(planned, options, settings);
            EXPECT_TRUE(plan.Copies(TStreamKind::Video))
                << c.Name << ": "
                << (plan.First(TStreamKind::Video) ? plan.First(TStreamKind::Video)->Encoder : "") << " "
                << (plan.Notes.empty() ? "" : plan.Notes.front());
            // These are cleared before the run because they point at the local streams and plan,
            // which end with this block.
            settings.Source = nullptr;
            settings.PlanOut = nullptr;
        }

        TRunList list = {{&entry, true, {}}};
        TFFEncoder encoder;
        TConversionRun run(encoder, settings, 1);
        run.Start(list);
        ASSERT_TRUE(WaitForEnd(run, 300000)) << c.Name;
        ASSERT_EQ(run.ResultText(), kResultCompleted) << c.Name;
        // The size is held as a double so that the ratio below keeps its fraction.
        const double real = QFileInfo(entry.OutputFileName).size();
        // Kept in the test report, for the record of how close the estimate comes.
        RecordProperty(QStringLiteral("estimate_to_output_%1").arg(c.Name).replace(' ', '_').toStdString(),
                       QString::number(*size.Bytes / real, 'f', 3).toStdString());
        // The estimate must land within 10% of the written size. An estimate of 1,050,000 bytes
        // for 1,000,000 written gives 1.05 and passes; 1,120,000 gives 1.12 and fails.
        EXPECT_NEAR(*size.Bytes / real, 1.0, 0.10)
            << c.Name << ": " << *size.Bytes << " for " << real << " bytes";
    }
}

TEST(PlanSize, CopiedStreamsShareTheFilesRateWhenTheyHaveNoneOfTheirOwn) {
    TSourceStreams source;
    source.BitRate = 1'000'000;
    // Builds a stream of one kind with its own rate in bit/s, where 0 means unknown, and flags an
    // attached picture when asked.
    const auto stream = [](TStreamKind kind, int64_t rate, bool picture = false) {
        TSourceStream s;
        s.Kind = kind;
        s.BitRate = rate;
        s.AttachedPicture = picture;
        return s;
    };
    // Expected holds one rate per stream, in order. The file's 1,000,000 bit/s minus the known
    // rates is split among the unknown streams, an attached picture gets 0, and a shortfall ends
    // at 0. For example, 1,000,000 − 128,000 leaves 872,000, and 1,000,000 − 2,000,000 gives 0.
    const struct {
        const char* Name;
        std::vector<TSourceStream> Streams;
        std::vector<int64_t> Expected;
    } cases[] = {
        {"own rates",
         {stream(TStreamKind::Video, 700'000), stream(TStreamKind::Audio, 128'000)},
         {700'000, 128'000}},
        {"the picture takes what the sound leaves",
         {stream(TStreamKind::Video, 0), stream(TStreamKind::Audio, 128'000)},
         {872'000, 128'000}},
        {"a cover picture takes nothing",
         {stream(TStreamKind::Audio, 0), stream(TStreamKind::Video, 0, true)},
         {1'000'000, 0}},
        {"two unknown sounds split it",
         {stream(TStreamKind::Audio, 0), stream(TStreamKind::Audio, 0)},
         {500'000, 500'000}},
        {"known rates above the file's leave nothing",
         {stream(TStreamKind::Video, 0), stream(TStreamKind::Audio, 2'000'000)},
         {0, 2'000'000}},
    };
    for (const auto& c : cases) {
        // The same source is reused for every case: only its Streams are replaced, while its
        // BitRate stays at 1,000,000.
        source.Streams = c.Streams;
        for (size_t i = 0; i < c.Streams.size(); ++i)
            EXPECT_EQ(CopiedStreamRate(source, source.Streams[i]), c.Expected[i]) << c.Name << " #" << i;
    }
}

}  // namespace
