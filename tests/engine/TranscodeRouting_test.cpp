// Several inputs, stream maps, limits, two passes, metadata and the engine log of a run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "engine/TranscodeTestSupport.h"
#include "engine/core/FFLogger.h"
#include "support/TestSupport.h"

using namespace transcodetest;
using testsupport::ProbeValue;

namespace {

// Builds a video-only AVI from a 2-second 160x120 test pattern at 25 fps, so a full transcode of
// it holds 50 pictures; the tests treat an empty returned path as a fixture that could not be
// made.
QString VideoOnlyFixture() {
    return testsupport::Fixture(
        "pipeline-video.avi",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "mpeg4", "-q:v", "5"});
}

// Builds a 1-second, 48000 Hz 16-bit PCM sine. Its rate differs from the 44100 Hz audio of
// AvFixture, so probing the output rate shows which input the audio came from.
QString ShortAudioFixture() {
    return testsupport::Fixture(
        "pipeline-audio1s.wav",
        {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=1", "-c:a", "pcm_s16le"});
}

// Builds a Matroska file with mpeg4 video, ac3 audio and container-level title and artist tags,
// which the metadata test checks are copied or overridden.
QString TaggedFixture() {
    return testsupport::Fixture(
        "pipeline-tagged.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi",
                                "-i", "sine=sample_rate=44100:duration=1", "-c:v", "mpeg4", "-c:a", "ac3",
                                "-metadata", "title=Fixture Title", "-metadata", "artist=Someone"});
}

TEST(TranscodeRouting, StreamsOfTwoInputsAreReadSideBySide) {
    testsupport::TempDir dir;
    const QString video = VideoOnlyFixture(), audio = ShortAudioFixture();
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(audio.isEmpty());
    const QString out = dir.File("both.mkv");
    // Each input is given with an empty option list, so the job reads streams from both files with
    // no map; video is taken from the first input and audio from the second.
    const JobResult r = RunJob({{video, {}}, {audio, {}}}, out, {{"vcodec", "mpeg4"}, {"acodec", "ac3"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    EXPECT_EQ(ProbeValue(out, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(ProbeValue(out, "stream=codec_name", "a:0"), "ac3");
    EXPECT_EQ(ProbeValue(out, "stream=sample_rate", "a:0"), "48000");
    EXPECT_EQ(CountFrames(out, "v:0"), 50);
    // The final report has file index -1; the total is the longest input's duration.
    ASSERT_FALSE(r.Progress.empty());
    EXPECT_EQ(r.Progress.back().FileIndex, -1);
    // TotalDuration is compared after dividing by 1e6, so it is in microseconds. The 2 s video
    // outlasts the 1 s audio, so the total is about 2.0 and not 1.0.
    EXPECT_NEAR(r.Progress.back().TotalDuration / 1e6, 2.0, 0.05);
}

TEST(TranscodeRouting, ShortestEndsWithTheFirstInputThatEnds) {
    testsupport::TempDir dir;
    const QString out = dir.File("shortest.mkv");
    const JobResult r = RunJob({{VideoOnlyFixture(), {}}, {ShortAudioFixture(), {}}}, out,
                               {{"vcodec", "mpeg4"}, {"acodec", "ac3"}, {"shortest", "1"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    const int frames = CountFrames(out, "v:0");
    // The range 20..32 around 25 and the 1.4 s duration ceiling leave room for pictures that are
    // already queued when the audio ends.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 32);
    EXPECT_LT(ProbeDouble(out, "format=duration"), 1.4);
}

TEST(TranscodeRouting, MapsChooseAndCheckTheStreams) {
    testsupport::TempDir dir;
    const QString av = AvFixture(), audio = ShortAudioFixture();
    // Audio of the second input instead of the first input's own.
    const QString out = dir.File("mapped.mkv");
    // Map 0:0 takes the AV fixture's first stream and 1:0 the WAV's only stream. The 48000 Hz rate
    // checked below can only come from the WAV.
    const JobResult r = RunJob({{av, {}}, {audio, {}}}, out,
                               {{"map", "0:0"}, {"map", "1:0"}, {"vcodec", "mpeg4"}, {"acodec", "ac3"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    EXPECT_EQ(ProbeValue(out, "stream=sample_rate", "a:0"), "48000");

    struct Case {
        Options Maps;
        const char* Error;
    } cases[] = {
        {{{"map", "0:0"}}, "Number of stream maps must match number of output streams"},
        {{{"map", "0:0"}, {"map", "0:7"}}, "Could not find input stream #0.7"},
        {{{"map", "0:0"}, {"map", "1:0:3:0"}}, "Could not find sync stream #3.0"},
        {{{"map", "0:1"}, {"map", "0:0"}}, "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
    };
    for (const Case& c : cases) {
        Options settings = c.Maps;
        settings.push_back({"vcodec", "mpeg4"});
        settings.push_back({"acodec", "ac3"});
        // Every failing case reuses the same path, and after each one the path must not exist. A
        // failed setup must leave no output file behind.
        const QString bad = dir.File("bad.mkv");
        const JobResult e = RunJob({{av, {}}, {audio, {}}}, bad, settings);
        EXPECT_TRUE(e.Failed) << c.Error;
        EXPECT_EQ(e.Failure, c.Error);
        EXPECT_FALSE(QFileInfo::exists(bad));
    }
}

TEST(TranscodeRouting, SizeLimitEndsTheOutputEarly) {
    testsupport::TempDir dir;
    const QString out = dir.File("limited.avi");
    // fs caps the output at 60000 bytes. mjpeg makes each picture large, so the cap is reached
    // well before all 50 pictures are written.
    const JobResult r = RunJob(AvFixture(), out, {{"vcodec", "mjpeg"}, {"an", "1"}, {"fs", "60000"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    const qint64 size = QFileInfo(out).size();
    EXPECT_GT(size, 0);
    EXPECT_LT(size, 60000 + 20000);  // one more picture and the index may follow the limit
    EXPECT_LT(CountFrames(out, "v:0"), 50);
}

TEST(TranscodeRouting, TwoPassesUseTheStatisticsOfTheFirst) {
    testsupport::TempDir dir;
    // passlogfile takes a prefix rather than a file name; the first pass writes its statistics to
    // that prefix plus "-0.log".
    const std::string prefix = dir.File("stats").toStdString();
    const JobResult first =
        RunJob(AvFixture(), dir.File("pass1.avi"),
               {{"vcodec", "mpeg4"}, {"b", "150000"}, {"an", "1"}, {"pass", "1"}, {"passlogfile", prefix}});
    ASSERT_TRUE(first.Finished) << first.Failure;
    const QString log = dir.File("stats-0.log");
    ASSERT_TRUE(QFileInfo::exists(log));
    EXPECT_GT(QFileInfo(log).size(), 0);
    const QString out = dir.File("pass2.avi");
    // The second pass must repeat the same codec, bitrate and prefix so that it reads the
    // statistics the first pass wrote.
    const JobResult second =
        RunJob(AvFixture(), out,
               {{"vcodec", "mpeg4"}, {"b", "150000"}, {"an", "1"}, {"pass", "2"}, {"passlogfile", prefix}});
    ASSERT_TRUE(second.Finished) << second.Failure;
    EXPECT_EQ(CountFrames(out, "v:0"), 50);

    // A second pass pointed at a prefix with no log must fail. The message names the file it
    // looked for, which is the prefix plus "-0.log".
    const JobResult missing = RunJob(
        AvFixture(), dir.File("nolog.avi"),
        {{"vcodec", "mpeg4"}, {"an", "1"}, {"pass", "2"}, {"passlogfile", dir.File("none").toStdString()}});
    EXPECT_TRUE(missing.Failed);
    EXPECT_EQ(missing.Failure, "Cannot read file: Error reading log file \"" +
                                   dir.File("none-0.log").toStdString() + "\" for pass-2 encoding");
}

TEST(TranscodeRouting, MetadataIsCopiedUnlessGiven) {
    testsupport::TempDir dir;
    const QString out = dir.File("meta.mkv");
    // Only artist is given on the command line. The title must still arrive from the input's tags
    // while the given artist replaces the input's.
    const JobResult r = RunJob(TaggedFixture(), out,
                               {{"vcodec", "mpeg4"}, {"acodec", "libvorbis"}, {"metadata", "artist=Other"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    EXPECT_EQ(ProbeValue(out, "format_tags=title"), "Fixture Title");
    EXPECT_EQ(ProbeValue(out, "format_tags=artist"), "Other");
    // The video stream's encoder tag is checked to name mpeg4, so stream tags describe the new
    // encoding, not the input's.
    EXPECT_TRUE(ProbeValue(out, "stream_tags=encoder", "v:0").contains("mpeg4"));
}

TEST(TranscodeRouting, RunWithoutProgressHandlerLogsStatusAndSummary) {
    std::mutex lock;
    std::vector<std::pair<TLogLevel, std::string>> lines;
    // The logger is a process-wide singleton. Its callback is replaced here and cleared at the
    // end, so no later test receives lines into this test's local vector.
    TFFLogger& logger = TFFLogger::Instance();
    // With main-thread triggering off, the callback can run on whichever thread logs. The mutex
    // guards the vector against those threads.
    logger.SetTriggerEventInMainThread(false);
    logger.SetOnLog([&](const void*, TThreadID, TLogLevel level, const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        lines.emplace_back(level, text);
    });
    testsupport::TempDir dir;
    const QString out = dir.File("logged.avi");
    {
        TFFmpeg job;
        ASSERT_TRUE(job.OpenInput(AvFixture().toStdString())) << job.LastError();
        job.SetOption("vcodec", "mpeg4");
        job.SetOption("acodec", "libmp3lame");
        ASSERT_GE(job.OpenOutput(out.toStdString(), false), 0) << job.LastError();
        // No progress handler is installed, so status and the final summary are expected to go to
        // the logger at the verbose level instead.
        job.Start(false);
        EXPECT_TRUE(job.Finished()) << job.FailureText();
    }
    logger.SetOnLog(nullptr);
    // rfind(prefix, 0) == 0 is a starts-with test: it only searches at position 0.
    auto has = [&](const std::string& prefix, TLogLevel level) {
        for (const auto& [l, text] : lines)
            if (l == level && text.rfind(prefix, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("Stream mapping:", llVerbose));
    EXPECT_TRUE(has("  Stream #0.0 -> #0.0 (Video)", llVerbose));
    EXPECT_TRUE(has("  Stream #0.1 -> #0.1 (Audio)", llVerbose));
    EXPECT_TRUE(has("frame=   50 fps=", llVerbose));
    EXPECT_TRUE(has("video:", llVerbose));
    bool finalLine = false;
    // The final status line is found by content at any level: it starts with the full count of 50
    // pictures and contains both an "L" and "size=".
    for (const auto& [l, text] : lines)
        finalLine = finalLine || (text.rfind("frame=   50", 0) == 0 && text.find("L") != std::string::npos &&
                                  text.find("size=") != std::string::npos);
    EXPECT_TRUE(finalLine);
}

// A copy of the MPEG-4 fixture with stretches of its middle overwritten.
QString CorruptFixture(const testsupport::TempDir& dir) {
    // The corruption reads the 2 s video fixture, so the undamaged output would hold 50 pictures.
    QFile in(VideoOnlyFixture());
    if (!in.open(QIODevice::ReadOnly)) return QString();
    QByteArray data = in.readAll();
    // A fixed seed and a linear congruential step make the overwritten bytes the same on every
    // run, so the test's outcome is reproducible.
    uint32_t seed = 5;
    // Stretches of at most 400 bytes start every twelfth of the file between its quarter and
    // three-quarter points. For a 12000-byte file they start at 3000, 4000 … 8000, which is six
    // stretches, leaving the header and the end intact.
    for (int start = data.size() / 4; start < data.size() * 3 / 4; start += data.size() / 12)
        for (int i = start; i < start + 400 && i < data.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            data[i] = static_cast<char>(seed >> 16);
        }
    const QString path = dir.File("corrupt.avi");
    QFile out(path);
    // A short write returns an empty path, which the test's isEmpty assertion reports as a failed
    // fixture.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) return QString();
    return path;
}

TEST(TranscodeRouting, DecodingErrorsAreSkippedUnlessXerror) {
    testsupport::TempDir dir;
    const QString input = CorruptFixture(dir);
    ASSERT_FALSE(input.isEmpty());
    const QString out = dir.File("repaired.avi");
    // By default, decoding errors drop or damage pictures but the run finishes. More than 20 of
    // the 50 pictures must still come out.
    const JobResult r = RunJob(input, out, {{"vcodec", "mpeg4"}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    EXPECT_GT(CountFrames(out, "v:0"), 20);

    const QString failing = dir.File("strict.avi");
    // xerror turns the first decoding error into a failure of the whole job. The message names the
    // stream, and no output file may remain.
    const JobResult e = RunJob(input, failing, {{"vcodec", "mpeg4"}, {"xerror", "1"}});
    EXPECT_TRUE(e.Failed);
    EXPECT_EQ(e.Failure.rfind("Error while decoding stream #0.0 (Video)", 0), 0u) << e.Failure;
    EXPECT_FALSE(QFileInfo::exists(failing));
}

TEST(TranscodeRouting, StreamCopyRefusesWhatNeedsDecodedFrames) {
    const QString input = AvFixture();
    testsupport::TempDir dir;
    // Each case turns on one feature that needs decoded samples or pictures while both codecs are
    // copy, and expects the job to fail when started with the matching message.
    struct Case {
        const char* Name;
        void (*Set)(TOutputOptions&);
        bool Preview;
        const char* Error;
    } cases[] = {
        {"vol", [](TOutputOptions& o) { o.AudioVolume = 512; }, false,
         "-acodec copy and -vol are incompatible (frames are not decoded)"},
        {"audio_hook", [](TOutputOptions& o) { o.AudioHook = true; }, false,
         "-acodec copy and AudioHook are incompatible (frames are not decoded)"},
        {"video_hook", [](TOutputOptions& o) { o.VideoOutputHook = true; }, false,
         "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
        {"frame_hook", [](TOutputOptions& o) { o.FrameInputHook = true; }, false,
         "-vcodec copy and FrameHook are incompatible (frames are not decoded)"},
        {"preview", [](TOutputOptions&) {}, true,
         "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
    };
    for (const Case& c : cases) {
        TFFmpeg job;
        ASSERT_TRUE(job.OpenInput(input.toStdString())) << job.LastError();
        TOutputOptions options;
        options.VideoCodec = "copy";
        options.AudioCodec = "copy";
        c.Set(options);
        const std::string out = dir.File(QString("%1.mkv").arg(c.Name)).toStdString();
        job.ApplyOutputOptions(options, out);
        ASSERT_GE(job.OpenOutput(out, false), 0) << job.LastError();
        // The preview case changes no output option; the preview flags are set on the job after
        // the output is opened, and the message names PostHooks.
        if (c.Preview) job.SetPreviewFlags(false, true);
        job.Start(false);
        EXPECT_TRUE(job.Failed()) << c.Name;
        EXPECT_EQ(job.FailureText(), c.Error) << c.Name;
    }
}

TEST(TranscodeRouting, BitstreamFilterForAnotherCodecFails) {
    testsupport::TempDir dir;
    const QString out = dir.File("bsf.mkv");
    // aac_adtstoasc is an AAC audio filter. Applying it to a copied video stream must fail at
    // setup and leave no file.
    const JobResult r =
        RunJob(AvFixture(), out, {{"vcodec", "copy"}, {"vbsf", "aac_adtstoasc"}, {"an", "1"}});
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Failure.rfind("aac_adtstoasc failed for stream 0, codec copy: ", 0), 0u) << r.Failure;
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(TranscodeRouting, StatisticsFileGetsALinePerPicture) {
    testsupport::TempDir dir;
    const QString stats = dir.File("vstats.log");
    const JobResult r = RunJob(AvFixture(), dir.File("stats.avi"),
                               {{"vcodec", "mpeg4"}, {"an", "1"}, {"vstats_file", stats.toStdString()}});
    ASSERT_TRUE(r.Finished) << r.Failure;
    QFile f(stats);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // Exactly one statistics line per encoded picture: 50 for the 2 s fixture. The first picture
    // must be an intra picture.
    ASSERT_EQ(lines.size(), 50);
    EXPECT_TRUE(lines[0].startsWith("frame=     1 q= ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("type= I")) << lines[0].toStdString();

    // A statistics path inside a directory that does not exist makes opening the file fail, and
    // the job fails with a message that starts with the path.
    const JobResult bad = RunJob(
        AvFixture(), dir.File("nostats.avi"),
        {{"vcodec", "mpeg4"}, {"an", "1"}, {"vstats_file", dir.File("no/such/dir/v.log").toStdString()}});
    EXPECT_TRUE(bad.Failed);
    EXPECT_EQ(bad.Failure.rfind("fopen fail: " + dir.File("no/such/dir/v.log").toStdString(), 0), 0u)
        << bad.Failure;
}

TEST(TranscodeRouting, AudioHookSeesInterleavedSamplesBeforeTheVolume) {
    testsupport::TempDir dir;
    struct Call {
        int64_t Pts;
        int Size, Rate, Channels, Format;
        int16_t First;
    };
    std::vector<Call> calls;
    // Two runs: the AV fixture, whose audio is 44100 Hz float, and a WAV at 22050 Hz 16-bit with
    // the volume doubled.
    for (const bool loud : {false, true}) {
        calls.clear();
        TFFmpeg job;
        job.Callbacks().OnAudioHook = [&](TCustomFFmpeg&, int64_t pts, uint8_t* data, int size, int rate,
                                          int channels, int format) {
            int16_t first = 0;
            // Only 16-bit input has its first sample captured; for float data First stays 0 and is
            // never checked.
            if (format == AV_SAMPLE_FMT_S16) memcpy(&first, data, 2);
            calls.push_back({pts, size, rate, channels, format, first});
        };
        // AAC decodes to planar float; the WAV fixture to packed 16-bit.
        const QString input = loud ? LoudWavFixture() : AvFixture();
        ASSERT_TRUE(job.OpenInput(input.toStdString())) << job.LastError();
        TOutputOptions options;
        options.AudioCodec = "pcm_s16le";
        options.DisableVideo = true;
        options.AudioHook = true;
        if (loud) options.AudioVolume = 512;
        const std::string out = dir.File(loud ? "hooked-loud.wav" : "hooked.wav").toStdString();
        job.ApplyOutputOptions(options, out);
        ASSERT_GE(job.OpenOutput(out, false), 0) << job.LastError();
        job.Start(false);
        ASSERT_TRUE(job.Finished()) << job.FailureText();
        ASSERT_FALSE(calls.empty());
        int64_t bytes = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].Channels, 2);
            // The hook always gets packed (interleaved) formats, FLT rather than planar FLTP for
            // the decoded AAC, and two channels per call.
            EXPECT_EQ(calls[i].Format, loud ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT);  // packed
            if (i) {
                EXPECT_GT(calls[i].Pts, calls[i - 1].Pts);
            }
            bytes += calls[i].Size;
        }
        // The summed hook bytes divided by bytes per second must give about 2 s. For 44100 Hz
        // stereo float that is 44100*2*4 = 352800 bytes per second, about 705600 bytes in total;
        // for 22050 Hz stereo 16-bit it is 88200 bytes per second.
        const int rate = loud ? 22050 : 44100;
        const int sampleBytes = loud ? 2 : 4;
        EXPECT_NEAR(static_cast<double>(bytes) / (rate * 2 * sampleBytes), 2.0, 0.05);
        if (loud) {
            // The hook gets the samples as decoded, the output the doubled ones.
            int16_t firstOut = 0;
            QFile f(QString::fromStdString(out));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray all = f.readAll();
            // The first "data" in each file is taken as the WAV data chunk. Skipping 8 bytes
            // passes its tag and size; 2 channels * 2 bytes * 10 then lands on the left sample of
            // frame 10.
            const int at = all.indexOf("data");
            ASSERT_GT(at, 0);
            memcpy(&firstOut, all.constData() + at + 8 + 2 * 2 * 10, 2);  // sample 10 of the left channel
            int16_t firstIn = 0;
            QFile in(input);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray inAll = in.readAll();
            memcpy(&firstIn, inAll.constData() + inAll.indexOf("data") + 8 + 2 * 2 * 10, 2);
            // Volume 512 scales by 512/256 with rounding: an input of 1000 gives (512000+128)>>8 =
            // 2000. An input of 20000 would give 40000, which clamps to 32767.
            EXPECT_EQ(firstOut, std::clamp((firstIn * 512 + 128) >> 8, -32768, 32767));
            EXPECT_EQ(calls[0].First, 0);  // the sine starts at zero, unchanged by the volume
        }
    }
}

TEST(TranscodeRouting, OneJobWritesTwoOutputs) {
    testsupport::TempDir dir;
    TFFmpeg job;
    ASSERT_TRUE(job.OpenInput(AvFixture().toStdString())) << job.LastError();
    const std::string video = dir.File("first.avi").toStdString();
    const std::string audio = dir.File("second.mp3").toStdString();
    job.SetOption("vcodec", "mpeg4");
    job.SetOption("acodec", "libmp3lame");
    // OpenOutput returns the index of the new output, counting from 0. Options set before each
    // call shape that output.
    ASSERT_EQ(job.OpenOutput(video, false), 0) << job.LastError();
    // acodec is set again, with vn added, before the second output; the result is an audio-only
    // MP3 while the first output keeps both streams.
    job.SetOption("acodec", "libmp3lame");
    job.SetOption("vn", "1");
    ASSERT_EQ(job.OpenOutput(audio, false), 1) << job.LastError();
    job.Start(false);
    ASSERT_TRUE(job.Finished()) << job.FailureText();
    const Probe a = ProbeFile(QString::fromStdString(video));
    const Probe b = ProbeFile(QString::fromStdString(audio));
    ASSERT_NE(a.First("video"), nullptr);
    EXPECT_EQ(a.First("video")->Packets, 50);
    ASSERT_NE(a.First("audio"), nullptr);
    EXPECT_EQ(b.First("video"), nullptr);
    ASSERT_NE(b.First("audio"), nullptr);
    EXPECT_NEAR(b.Duration, 2.0, 0.1);
}

TEST(TranscodeRouting, SubtitlesAndChaptersReachTheOutput) {
    testsupport::TempDir dir;
    QFile srt(dir.File("subs.srt"));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    // Two subtitle cues, so the output subtitle stream is expected to hold exactly two packets.
    srt.write("1\n00:00:00,200 --> 00:00:00,800\nHello\n\n2\n00:00:01,000 --> 00:00:01,500\nWorld\n");
    srt.close();
    QFile meta(dir.File("meta.txt"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write(
        ";FFMETADATA1\ntitle=With Chapters\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
    meta.close();
    const QString input = dir.File("subs.mkv");
    int code = -1;
    // The external ffmpeg muxes the test pattern, the subtitles and the chapter metadata into one
    // Matroska input. map_metadata 2 takes the global title and both chapters from the third
    // input.
    testsupport::RunProgram("ffmpeg",
                            {"-v",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc=size=160x120:rate=25:duration=2",
                             "-i",
                             dir.File("subs.srt"),
                             "-i",
                             dir.File("meta.txt"),
                             "-map",
                             "0",
                             "-map",
                             "1",
                             "-map_metadata",
                             "2",
                             "-c:v",
                             "mpeg4",
                             "-c:s",
                             "srt",
                             input},
                            &code);
    ASSERT_EQ(code, 0);

    // Copy must keep the subtitles as subrip, while ass re-encodes them. In both cases the title
    // and the two chapter titles must pass through.
    for (const char* codec : {"copy", "ass"}) {
        const QString out = dir.File(QString("subs-%1.mkv").arg(codec));
        const JobResult r = RunJob(input, out, {{"vcodec", "mpeg4"}, {"scodec", codec}});
        ASSERT_TRUE(r.Finished) << codec << ": " << r.Failure;
        EXPECT_EQ(ProbeValue(out, "stream=codec_name", "s:0"),
                  codec == std::string("copy") ? "subrip" : "ass");
        EXPECT_EQ(CountFrames(out, "s:0"), 2) << codec;
        EXPECT_EQ(ProbeValue(out, "format_tags=title"), "With Chapters");
        // Probing chapter titles yields one title per line, so splitting on newlines and dropping
        // empty parts gives the chapters in order.
        const QStringList titles = ProbeValue(out, "chapter_tags=title").split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(titles, QStringList({"One", "Two"})) << codec;
    }
}

}  // namespace
