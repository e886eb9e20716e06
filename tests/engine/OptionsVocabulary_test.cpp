// The job's option vocabulary: which values fail with which text, and what the accepted ones
// configure in the streams of the next output.

#include "JobTestSupport.h"

extern "C" {
#include <libavutil/opt.h>
}

using jobtest::ErrorOf;
using jobtest::NewJob;

namespace {

struct TFailingOption {
    const char* Name;
    const char* Value;
    const char* Message;
};

class OptionFailureTest : public ::testing::TestWithParam<TFailingOption> {};

// Each case starts from a fresh job, so no option set by an earlier case can change the outcome.
// ErrorOf yields the text of the error raised inside the lambda, and the accepted-values test
// shows it yields an empty string when nothing is raised.
TEST_P(OptionFailureTest, RaisesTheOptionsMessage) {
    auto job = NewJob();
    EXPECT_EQ(ErrorOf([&] { job->SetOption(GetParam().Name, GetParam().Value); }), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionFailureTest,
    ::testing::Values(
        TFailingOption{"metadata", "title", "Missing ="},
        TFailingOption{"metadata", "=x", "wrong parameter of metadata"},
        TFailingOption{"itsscale", "1024:2", "stream index over MAX_STREAMS(1024)"},
        TFailingOption{"qscale", "0", "qscale must be > 0.0 and <= 255"},
        TFailingOption{"qscale", "256", "qscale must be > 0.0 and <= 255"},
        TFailingOption{"pass", "3", "pass number can be only 1 or 2"},
        TFailingOption{"croptop", "10", "Removed, use the crop filter instead"},
        TFailingOption{"cropright", "10", "Removed, use the crop filter instead"},
        TFailingOption{"padleft", "10", "Removed, use the pad filter instead"},
        TFailingOption{"padcolor", "000000", "Removed, use the pad filter instead"},
        TFailingOption{"foo", "1", "Unrecognized option \"foo\""},
        TFailingOption{"", "", "Unrecognized option \"\""},
        TFailingOption{"crf", "abc", "Invalid value \"abc\" for option \"crf\""},
        TFailingOption{"astrict", "nonsense", "Invalid value \"nonsense\" for option \"astrict\""},
        TFailingOption{"pix_fmt", "nope", "Unknown pixel format requested: nope"},
        TFailingOption{"sample_fmt", "nope", "Invalid sample format \"nope\""},
        TFailingOption{"r", "fast", "Incorrect frame rate"},
        TFailingOption{"s", "big", "Incorrect frame size"},
        TFailingOption{"aspect", "0", "Incorrect aspect ratio specification."},
        TFailingOption{"aspect", "4:0", "Incorrect aspect ratio specification."},
        TFailingOption{"vbsf", " nosuch=x", "Unknown bitstream filter nosuch=x"},
        TFailingOption{"streamid", "1-2",
                       "Invalid value \"1-2\" for option \"streamid\", required syntax is \"index:value\""},
        TFailingOption{"map_metadata", "0,x:0", "Invalid metadata type x."},
        TFailingOption{"t", "soon", "Invalid duration specification for t: soon"},
        TFailingOption{"t", "-1",
                       "Invalid duration specification for t: -1 (a recording time must be positive)"},
        TFailingOption{"t", "0",
                       "Invalid duration specification for t: 0 (a recording time must be positive)"},
        TFailingOption{"timestamp", "someday", "Invalid date specification for timestamp: someday"},
        TFailingOption{"intra_matrix", "1,2", "Syntax error in matrix \"1,2\" at coeff 2"},
        TFailingOption{"inter_matrix", "8,0", "Syntax error in matrix \"8,0\" at coeff 1"},
        TFailingOption{"itsscale", "0:0", "Invalid value \"0:0\" for option \"itsscale\""},
        TFailingOption{"aq", "nan", "Expected number for aq but found: nan"},
        TFailingOption{"threads", "-1", "The value for threads was -1 which is not within 0 - 2147483647"},
        TFailingOption{"target", "pal-bluray", "Unknown target type"},
        TFailingOption{"fpre", "/nonexistent/x.ffpreset",
                       "Preset file \"/nonexistent/x.ffpreset\" not found"},
        TFailingOption{"vhook", "/nonexistent/hook.so",
                       "Failed to add video hook function: /nonexistent/hook.so"}));

// All values go to one job in order, so the checks after the loop see the combined result of every
// option, not one at a time.
TEST(OptionVocabulary, AcceptsTheEdgeValuesAndLibraryOptions) {
    auto job = NewJob();
    const std::pair<const char*, const char*> accepted[] = {{"itsscale", "1023:2"},
                                                            {"qscale", "255"},
                                                            {"pass", "2"},
                                                            {"vn", "0"},
                                                            {"astrict", "experimental"},
                                                            {"vstrict", "unofficial"},
                                                            {"preset", "fast"},
                                                            {"crf", "23"},
                                                            {"movflags", "+faststart"},
                                                            {"sws_flags", "bilinear"},
                                                            {"b", "800k"},
                                                            {"maxrate", "1M"},
                                                            {"absf", "aac_adtstoasc"},
                                                            {"vbsf", "=ignored"},
                                                            {"map", "0:1"},
                                                            {"map", "0.0:1.0"},
                                                            {"map_metadata", "0,s0:0,g"},
                                                            {"map_chapters", "0:0"},
                                                            {"streamid", "0:33"},
                                                            {"metadata", "comment=a=b"},
                                                            {"t", "00:00:01.5"},
                                                            {"timestamp", "now"},
                                                            {"target", "film-dvd"},
                                                            {"loglevel", "info"},
                                                            {"y", ""},
                                                            {"benchmark", "1"},
                                                            {"timelimit", "10"},
                                                            {"threads", "2"},
                                                            {"vol", "512"}};
    // Each pair must raise nothing; the streamed name=value names the pair that broke.
    for (const auto& [name, value] : accepted)
        EXPECT_EQ(ErrorOf([&] { job->SetOption(name, value); }), "") << name << "=" << value;

    // The settings are read after the whole list, so each field holds what the last option writing
    // it left there.
    const TJobSettings& settings = job->State().Settings;
    // Each of the two "map" options above adds one entry, in the order given.
    ASSERT_EQ(settings.StreamMaps.size(), 2u);
    EXPECT_EQ(settings.StreamMaps[0].File, 0);
    EXPECT_EQ(settings.StreamMaps[0].Stream, 1);
    EXPECT_EQ(settings.StreamMaps[0].SyncFile, 0);  // without a sync part: its own sync stream
    EXPECT_EQ(settings.StreamMaps[0].SyncStream, 1);
    // "0.0:1.0" names input 0 stream 0 and, after the colon, sync input 1 stream 0, so its sync
    // part replaces the default seen for the first map.
    EXPECT_EQ(settings.StreamMaps[1].SyncFile, 1);
    EXPECT_EQ(settings.StreamMaps[1].SyncStream, 0);
    ASSERT_EQ(settings.MetadataMaps.size(), 1u);
    // "0,s0:0,g" fills a single entry, with output side stream 0 ('s', index 0) and input side
    // global ('g'). Setting it marks stream and global metadata as manual, while the
    // "map_chapters" option given earlier leaves the chapters flag unset.
    EXPECT_EQ(settings.MetadataMaps[0].OutType, 's');
    EXPECT_EQ(settings.MetadataMaps[0].OutIndex, 0);
    EXPECT_EQ(settings.MetadataMaps[0].InType, 'g');
    EXPECT_TRUE(settings.MetadataStreamsManual);
    EXPECT_TRUE(settings.MetadataGlobalManual);
    EXPECT_FALSE(settings.MetadataChaptersManual);
    EXPECT_EQ(settings.Pass, 2);
    // qscale is stored as a float; 255 is the top of its accepted range.
    EXPECT_EQ(settings.VideoQScale, 255.0f);
    // "00:00:01.5" becomes 1,500,000 microseconds, and the same figure also appears as the job
    // state's total duration.
    EXPECT_EQ(settings.RecordingTime, 1500000);
    EXPECT_EQ(job->State().TotalDuration, 1500000);
    EXPECT_EQ(settings.ThreadCount, 2);
    EXPECT_EQ(settings.AudioVolume, 512);
}

// With unknown options not treated as errors, both an unknown name and a bad value for a
// library-level option such as crf pass without an error.
TEST(OptionVocabulary, UnknownOptionIsIgnoredWhenTheSwitchIsOff) {
    auto job = NewJob();
    job->SetUnrecognizedOptionIsError(false);
    EXPECT_EQ(ErrorOf([&] { job->SetOption("foo", "1"); }), "");
    EXPECT_EQ(ErrorOf([&] { job->SetOption("crf", "abc"); }), "");
    // Options of the job itself still check their values.
    EXPECT_EQ(ErrorOf([&] { job->SetOption("pass", "3"); }), "pass number can be only 1 or 2");
}

// The settings of the options before an output reach the streams that output creates.
TEST(OptionVocabulary, ConfiguresTheStreamsOfTheNextOutput) {
    // The input is opened first so that every option set below applies to the output created
    // afterwards, not to the input.
    const QString clip = jobtest::PalClip();
    testsupport::TempDir dir;
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(jobtest::Utf8(clip))) << job->LastError();

    // Video options come first, then audio ones; "streamid" "1:66" targets output stream index 1,
    // which is the audio stream here.
    const std::pair<const char*, const char*> options[] = {{"vcodec", "mpeg4"},
                                                           {"s", "320x240"},
                                                           {"r", "30000/1001"},
                                                           {"b", "800k"},
                                                           {"g", "12"},
                                                           {"qscale", "4"},
                                                           {"pix_fmt", "yuv420p"},
                                                           {"vf", "hflip"},
                                                           {"aspect", "16:9"},
                                                           {"vbsf", "dump_extra=a"},
                                                           {"acodec", "mp2"},
                                                           {"ar", "48000"},
                                                           {"ac", "1"},
                                                           {"ab", "128000"},
                                                           {"alang", "fra"},
                                                           {"vol", "512"},
                                                           {"sample_fmt", "s16"},
                                                           {"metadata", "title=Zorbin"},
                                                           {"vframes", "7"},
                                                           {"streamid", "1:66"},
                                                           {"crf", "20"}};
    // Return values are not checked here; a rejected option would show up as a wrong field below.
    for (const auto& [name, value] : options) job->SetOption(name, value);
    // 0 is the index of the first output file; a failed open returns -1, as the experimental codec
    // test shows.
    ASSERT_EQ(job->OpenOutput(jobtest::Utf8(dir.File("out.avi")), false), 0) << job->LastError();

    // In file 0, stream 0 is the video stream and stream 1 the audio stream, the order in which
    // the job creates them.
    const TOutputStream& video = jobtest::OutputStream(*job, 0, 0);
    EXPECT_EQ(video.Type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(jobtest::EncoderName(video), "mpeg4");
    EXPECT_EQ(video.EncoderContext->width, 320);
    EXPECT_EQ(video.EncoderContext->height, 240);
    EXPECT_EQ(video.EncoderContext->pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(av_cmp_q(video.FrameRate, AVRational{30000, 1001}), 0);
    EXPECT_TRUE(video.EncoderContext->flags & AV_CODEC_FLAG_QSCALE);
    // qscale 4 is stored as a fixed quality in lambda units, 4 × FF_QP2LAMBDA, together with the
    // QSCALE flag on the encoder context.
    EXPECT_EQ(video.EncoderContext->global_quality, 4 * FF_QP2LAMBDA);
    // "b" and "g" are kept as their original strings in the encoder's option dictionary rather
    // than written into the context fields.
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "b"), "800k");
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "g"), "12");
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "crf"), "");  // mpeg4 has no "crf"
    EXPECT_EQ(video.Filters, "hflip");
    EXPECT_NEAR(video.Aspect, 16.0 / 9, 1e-9);
    // Only the filter name before "=" is kept in the list; the "a" argument does not appear in it.
    EXPECT_EQ(video.BitstreamFilters, std::vector<std::string>{"dump_extra"});
    EXPECT_EQ(video.MaxFrames, 7);

    const TOutputStream& audio = jobtest::OutputStream(*job, 0, 1);
    EXPECT_EQ(jobtest::EncoderName(audio), "mp2");
    EXPECT_EQ(audio.EncoderContext->sample_rate, 48000);
    EXPECT_EQ(audio.EncoderContext->ch_layout.nb_channels, 1);
    EXPECT_EQ(audio.EncoderContext->sample_fmt, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(audio.AudioVolume, 512);
    // The id from "streamid" lands on the muxer stream, not on the encoder context.
    EXPECT_EQ(audio.Stream->id, 66);
    // "ab" is the audio rate only, "b" the video rate only.
    EXPECT_EQ(jobtest::DictValue(audio.EncoderOptions.get(), "b"), "128000");
    EXPECT_EQ(jobtest::DictValue(audio.Stream->metadata, "language"), "fra");
    // "metadata" writes to the output file's container, not to one of its streams.
    EXPECT_EQ(jobtest::DictValue(job->State().OutputFiles[0]->Context->metadata, "title"), "Zorbin");
}

// Per-file options return to their defaults once a file is added; job-wide ones persist.
TEST(OptionVocabulary, FileOptionsResetAfterEachFile) {
    const QString clip = jobtest::PalClip();
    testsupport::TempDir dir;
    auto job = NewJob();
    // These four options are set before OpenInput. "s" and "vcodec" are reset once the input is
    // added, while both "map" entries persist for the whole job.
    job->SetOption("s", "320x240");
    job->SetOption("vcodec", "mpeg4");
    job->SetOption("map", "0:0");
    job->SetOption("map", "0:1");
    ASSERT_TRUE(job->OpenInput(jobtest::Utf8(clip))) << job->LastError();
    // These are set after the input, so they apply to a.avi only and are reset before b.avi is
    // opened.
    job->SetOption("vcodec", "mjpeg");
    job->SetOption("acodec", "pcm_s16le");
    ASSERT_EQ(job->OpenOutput(jobtest::Utf8(dir.File("a.avi")), false), 0) << job->LastError();
    // The second output gets index 1 and is opened with no codec options set.
    ASSERT_EQ(job->OpenOutput(jobtest::Utf8(dir.File("b.avi")), false), 1) << job->LastError();

    const TOutputStream& first = jobtest::OutputStream(*job, 0, 0);
    EXPECT_EQ(jobtest::EncoderName(first), "mjpeg");
    EXPECT_EQ(first.EncoderContext->width, 0);  // the input's "s" did not leak into the output
    const TOutputStream& second = jobtest::OutputStream(*job, 1, 0);
    // The reset after a.avi means b.avi falls back to another encoder; the test only requires that
    // it is not mjpeg.
    EXPECT_NE(jobtest::EncoderName(second), "mjpeg");
    // The maps are job-wide: the two entries remain after both outputs, neither duplicated nor
    // cleared.
    EXPECT_EQ(job->State().Settings.StreamMaps.size(), 2u);
}

// Holds the option name, the codec name and the full error text expected from OpenOutput when that
// codec is experimental.
struct TExperimentalCase {
    const char* Option;
    const char* Codec;
    const char* Message;
};

class ExperimentalCodecTest : public ::testing::TestWithParam<TExperimentalCase> {};

TEST_P(ExperimentalCodecTest, FailsUnlessStrictnessAllowsIt) {
    const QString clip = jobtest::PalClip();
    testsupport::TempDir dir;
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(jobtest::Utf8(clip)));
    job->SetOption(GetParam().Option, GetParam().Codec);
    // The first attempt fails with -1 and must not leave an output file behind.
    EXPECT_EQ(job->OpenOutput(jobtest::Utf8(dir.File("out.mkv")), false), -1);
    EXPECT_EQ(job->LastError(), GetParam().Message);
    EXPECT_FALSE(QFile::exists(dir.File("out.mkv")));

    // With "astrict=experimental" the same codec is accepted.
    job->SetOption(GetParam().Option, GetParam().Codec);
    // The codec option is given again before "astrict" so that the retry does not depend on what
    // the failed call kept. The same file name is then opened with success.
    job->SetOption("astrict", "experimental");
    EXPECT_EQ(job->OpenOutput(jobtest::Utf8(dir.File("out.mkv")), false), 0) << job->LastError();
}

// The messages use \r\n between lines. The vorbis case adds a third line naming the
// non-experimental encoder, which the sonic case lacks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExperimentalCodecTest,
    ::testing::Values(
        TExperimentalCase{
            "acodec", "vorbis",
            "new_audio_stream fail: encoder 'vorbis' is experimental and might produce bad results.\r\n"
            "Add '-strict experimental' if you want to use it.\r\n"
            "Or use the non experimental encoder 'libvorbis'."},
        TExperimentalCase{
            "acodec", "sonic",
            "new_audio_stream fail: encoder 'sonic' is experimental and might produce bad results.\r\n"
            "Add '-strict experimental' if you want to use it."}));

// A "vcodec" set before OpenInput picks the decoder. An unknown name fails with "Unknown decoder",
// and an audio codec name used for video fails with "Invalid decoder type".
TEST(OptionVocabulary, CodecNamesAreCheckedAgainstTheStreamKind) {
    const QString clip = jobtest::PalClip();
    testsupport::TempDir dir;
    auto job = NewJob();
    job->SetOption("vcodec", "nosuchdecoder");
    EXPECT_FALSE(job->OpenInput(jobtest::Utf8(clip)));
    EXPECT_EQ(job->LastError(), "Unknown decoder 'nosuchdecoder'");
    job->SetOption("vcodec", "aac");
    EXPECT_FALSE(job->OpenInput(jobtest::Utf8(clip)));
    EXPECT_EQ(job->LastError(), "Invalid decoder type 'aac'");
    // This open succeeds without vcodec being set again, so the failed opens above did not leave
    // "aac" in force.
    ASSERT_TRUE(job->OpenInput(jobtest::Utf8(clip))) << job->LastError();
    job->SetOption("vcodec", "nosuchencoder");
    // For outputs, the message is prefixed with the kind of stream being built: new_video_stream
    // or new_audio_stream.
    EXPECT_EQ(job->OpenOutput(jobtest::Utf8(dir.File("out.avi")), false), -1);
    EXPECT_EQ(job->LastError(), "new_video_stream fail: Unknown encoder 'nosuchencoder'");
    job->SetOption("acodec", "mpeg4");
    EXPECT_EQ(job->OpenOutput(jobtest::Utf8(dir.File("out.avi")), false), -1);
    // An audio encoder request that names a video codec fails by type, matching the decoder check
    // above.
    EXPECT_EQ(job->LastError(), "new_audio_stream fail: Invalid encoder type 'mpeg4'");
    // Neither failed OpenOutput created the file.
    EXPECT_FALSE(QFile::exists(dir.File("out.avi")));
}

}  // namespace
