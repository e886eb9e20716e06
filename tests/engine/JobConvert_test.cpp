// Options applied through real conversions: what the job configured shows in the output file.

#include <QFileInfo>

#include "JobTestSupport.h"

using jobtest::NewJob;
using jobtest::Utf8;

namespace {

// One parameter set of the conversion test: the option lines handed to the output record, the
// extension that picks the container, and the ffprobe-style probes with the value each must give.
struct TConvertCase {
    const char* Name;
    const char* OutputLines;  // option lines of the output record
    const char* Extension;
    // Each probe is split at '@' into the probe entry and a stream selector; without '@' the
    // selector is empty. A probe that yields several lines is compared with its lines joined by
    // commas, so codec_name,width,height of v:0 reads "mpeg4,96,64".
    std::vector<std::pair<const char*, const char*>> Probes;  // {"entry@selector", expected}
};

// gtest prints a parameter through PrintTo in failure messages; only the case name is shown.
void PrintTo(const TConvertCase& c, std::ostream* os) { *os << c.Name; }

class JobConvertTest : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(JobConvertTest, OutputShowsTheOptions) {
    const TConvertCase& test = GetParam();
    testsupport::TempDir dir;
    const QString out = dir.File(QString("out.") + test.Extension);
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
    TOutputOptions options;
    options.ExtOptions = test.OutputLines;
    // The record is applied with the output name before the output is opened, and its Join flag is
    // passed to OpenOutput; extra streams are added only once OpenOutput has returned 0.
    job->ApplyOutputOptions(options, Utf8(out));
    ASSERT_EQ(job->OpenOutput(Utf8(out), options.Join), 0) << job->LastError();
    job->ApplyExtraStreams(options);
    // A synchronous run: the test goes on only after the job has ended.
    job->Start(false, 3);
    ASSERT_TRUE(job->Finished()) << job->FailureText();
    for (const auto& [probe, expected] : test.Probes) {
        const QString text = probe;
        const QString entry = text.section('@', 0, 0);
        const QString selector = text.section('@', 1, 1);
        // Newlines become commas, so three audio streams read "mp2,mp2,pcm_s16le" and match one
        // expected string.
        EXPECT_EQ(testsupport::ProbeValue(out, entry, selector).replace("\n", ",").toStdString(), expected)
            << probe;
    }
}

// The last argument names each instance after the case, e.g.
// Cases/JobConvertTest.SizeRateAndCodecs.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobConvertTest,
    ::testing::Values(
        TConvertCase{"SizeRateAndCodecs",
                     "vcodec=mpeg4\ns=96x64\nr=10\nacodec=mp2\nar=22050\nac=1",
                     "avi",
                     {{"stream=codec_name,width,height@v:0", "mpeg4,96,64"},
                      {"stream=r_frame_rate@v:0", "10/1"},
                      {"stream=codec_name,sample_rate,channels@a:0", "mp2,22050,1"}}},
        TConvertCase{
            "DurationAndFrameLimit", "vcodec=mpeg4\nan\nvframes=7", "avi", {{"stream=nb_frames@v:0", "7"}}},
        TConvertCase{"AspectOfEncodedVideo",
                     "vcodec=mpeg4\naspect=16:9\nan",
                     "mkv",
                     {{"stream=display_aspect_ratio@v:0", "16:9"}}},
        TConvertCase{"Metadata",
                     "acodec=flac\nvn\nmetadata=title=Zorbin test\nmetadata=comment=a=b",
                     "mkv",
                     {{"format_tags=title", "Zorbin test"}, {"format_tags=comment", "a=b"}}},
        TConvertCase{
            "MapsChooseTheStreams", "map=0:1\nacodec=pcm_s16le", "wav", {{"stream=codec_name", "pcm_s16le"}}},
        TConvertCase{"ExtraAudioStream",
                     // Each extra stream takes the next codec line; the first also served the main stream.
                     "vn\nacodec=mp2\nacodec=pcm_s16le\nnewaudio\nnewaudio",
                     "mkv",
                     {{"stream=codec_name", "mp2,mp2,pcm_s16le"}}},
        TConvertCase{"StreamCopy", "vcodec=copy\nacodec=copy", "mkv", {{"stream=codec_name", "mpeg4,aac"}}},
        TConvertCase{"DeinterlaceKeepsTheFrames",
                     "vcodec=mpeg4\ndeinterlace\nan",
                     "avi",
                     {{"stream=nb_frames@v:0", "50"}}}),
    [](const ::testing::TestParamInfo<TConvertCase>& info) { return std::string(info.param.Name); });

// Record fields marked "always" win over the option line of the same option.
TEST(JobConvert, OutputStartDurationAndLanguage) {
    testsupport::TempDir dir;
    const QString out = dir.File("out.mkv");
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
    TOutputOptions options;
    options.AudioCodec = "flac";
    options.VideoCodec = "mpeg4";
    // Times are in microseconds: start at 0.5 s and keep 1 s, so the output is expected to last
    // about 1.0 s.
    options.StartTime = 500000;
    options.Duration = 1000000;
    // The record asks for "fra" while the option line says "eng"; the probe expects "fra".
    options.AudioLanguage = "fra";
    options.ExtOptions = "alang=eng";
    job->ApplyOutputOptions(options, Utf8(out));
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    // The total duration taken on by the job is the 1 s asked for, not the input's length.
    EXPECT_EQ(job->State().TotalDuration, 1000000);
    job->Start(false, 3);
    ASSERT_TRUE(job->Finished()) << job->FailureText();
    EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), 1.0, 0.06);
    EXPECT_EQ(testsupport::ProbeValue(out, "stream_tags=language", "a:0").toStdString(), "fra");
}

TEST(JobConvert, TwoPassEncodingUsesTheLogFilePrefix) {
    testsupport::TempDir dir;
    const std::string prefix = Utf8(dir.File("passlog"));
    // Each pass is a new job; the two share only the log file prefix.
    for (int pass = 1; pass <= 2; ++pass) {
        const QString out = dir.File(QString("pass%1.avi").arg(pass));
        auto job = NewJob();
        ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
        // Options go in before OpenOutput, as in every test here.
        job->SetOption("pass", std::to_string(pass));
        job->SetOption("passlogfile", prefix);
        job->SetOption("vcodec", "mpeg4");
        job->SetOption("b", "200k");
        job->SetOption("an", "1");
        ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
        job->Start(false, 3);
        ASSERT_TRUE(job->Finished()) << job->FailureText();
        // The log is expected as the prefix followed by "-0.log"; it is checked after each pass,
        // so the first pass must already have written it.
        EXPECT_TRUE(QFileInfo::exists(dir.File("passlog-0.log")));
    }
}

}  // namespace
