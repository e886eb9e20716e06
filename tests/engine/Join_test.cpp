// Joining inputs into one output: continuous timestamps, the summed duration, stream kinds
// every input has, inputs of different picture sizes and sample rates, a single input.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "TranscodeTestSupport.h"
#include "engine/core/FFPtr.h"
#include "engine/encoder/FFEncoder.h"
#include "engine/job/FFmpeg.h"
#include "support/TestSupport.h"

using transcodetest::ProbeFile;

namespace {

// Tiny pictures at a low rate keep 90 s of media quick to make and to convert.
QString Dark60() {
    return testsupport::Fixture(
        "join-dark60.mp4",
        {"-f", "lavfi", "-i", "color=c=black:size=32x24:rate=4:duration=60", "-f", "lavfi", "-i",
         "sine=frequency=300:sample_rate=8000:duration=60", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
}
QString Bright30() {
    return testsupport::Fixture(
        "join-bright30.mp4",
        {"-f", "lavfi", "-i", "color=c=white:size=32x24:rate=4:duration=30", "-f", "lavfi", "-i",
         "sine=frequency=500:sample_rate=8000:duration=30", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
}
QString AudioOnly5() {
    return testsupport::Fixture(
        "join-audio5.wav",
        {"-f", "lavfi", "-i", "sine=frequency=400:sample_rate=8000:duration=5", "-ac", "1"});
}
QString Small4() {
    return testsupport::Fixture(
        "join-small4.mp4", {"-f", "lavfi", "-i", "testsrc=size=48x32:rate=8:duration=4", "-f", "lavfi", "-i",
                            "sine=frequency=300:sample_rate=16000:duration=4", "-ac", "2", "-c:v", "mpeg4",
                            "-c:a", "aac", "-shortest"});
}
QString Other3() {
    return testsupport::Fixture(
        "join-other3.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=700:sample_rate=8000:duration=3", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
}

// 10 s at 10 fps whose picture brightness is twice the frame number, so a picture tells where in
// the source it came from; a key frame every 25 pictures, so a start lands between key frames.
QString Counter10() {
    return testsupport::Fixture(
        "join-counter10.mp4",
        {"-f", "lavfi", "-i", "nullsrc=size=32x24:rate=10:duration=10,geq=lum='2*N':cb=128:cr=128", "-f",
         "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=10", "-c:v", "mpeg4", "-q:v", "2", "-g",
         "25", "-c:a", "aac", "-shortest"});
}

// What the encoder's callbacks reported for one run: Finished and Failure come only from task 0's
// terminate event, and Progress keeps a copy of every progress report in the order they arrived.
struct TJoinRun {
    bool Finished = false;
    std::string Failure;
    std::vector<TProgressInfo> Progress;
};

// A part of an input: from Start on for Length (µs; NoTime: the whole input).
struct TSegment {
    // Both fields are in microseconds, so {6000000, 2000000} means from 6 s on for 2 s; an input
    // with no segment, or a NoTime field, uses the whole input.
    int64_t Start = NoTime, Length = NoTime;
};

// Builds one encoder task whose first input is inputs[0] and whose other inputs follow in order,
// then sets one output and starts task 0. inputs must not be empty. Segments beyond the number of
// inputs are ignored. lines goes into ExtOptions unchanged, as with kCodecs. If SetOutputFile
// fails, the task is never started: Finished stays false and Failure holds LastError.
TJoinRun RunJoin(const std::vector<QString>& inputs, const QString& output, const std::string& lines,
                 bool join = true, const std::vector<TSegment>& segments = {}, int64_t duration = NoTime,
                 bool fill = false) {
    TJoinRun run;
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    encoder.SetOnProgress([&](TFFBaseComponent*, PProgressInfo info) { run.Progress.push_back(*info); });
    encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& info) {
        // Only task 0 is recorded, the one this function creates; the comma sets both fields in
        // the one statement.
        if (info.TaskIndex == 0) run.Finished = info.Finished, run.Failure = info.ExceptionMsg;
    });
    // One options entry per input, made before any pointer to it is handed out and never resized
    // afterwards, so &parts[i] stays valid while the task runs.
    std::vector<TInputOptions> parts(inputs.size());
    for (size_t i = 0; i < segments.size() && i < parts.size(); ++i) {
        parts[i].StartTime = segments[i].Start;
        parts[i].Duration = segments[i].Length;
    }
    // The terminate filter and StartTask(0) both assume the first task gets index 0; this check
    // shows at once when it does not.
    const int task = encoder.AddTask(inputs[0].toStdString(), &parts[0]);
    EXPECT_EQ(task, 0) << encoder.LastError();
    for (size_t i = 1; i < inputs.size(); ++i)
        EXPECT_TRUE(encoder.AddInputFile(task, inputs[i].toStdString(), &parts[i])) << encoder.LastError();
    TOutputOptions options;
    options.Join = join;
    options.JoinFill = fill;
    options.Duration = duration;
    options.ExtOptions = lines;
    if (!encoder.SetOutputFile(task, output.toStdString(), &options)) {
        run.Failure = encoder.LastError();
        return run;
    }
    encoder.StartTask(0);
    return run;
}

// Time (s) and mean luma of every decoded picture.
std::vector<std::pair<double, double>> PictureLumas(const QString& file) {
    // Returns an empty list when the file cannot be opened, has no video stream, or its decoder
    // does not open. Callers assert on emptiness or size to catch these cases.
    std::vector<std::pair<double, double>> result;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.toUtf8().constData(), nullptr, nullptr) < 0) return result;
    ff::InputContextPtr ic(raw);
    avformat_find_stream_info(ic.get(), nullptr);
    const int index = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return result;
    const AVStream* st = ic->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    ff::CodecContextPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), st->codecpar);
    if (avcodec_open2(dec.get(), codec, nullptr) < 0) return result;
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    // Takes every frame the decoder has ready; the loop stops on any nonzero return, which covers
    // both "needs more input" and end of stream. Only plane 0 is summed, with linesize as the row
    // stride, so padding bytes are skipped. The mean is over width*height, e.g. 32x24 averages 768
    // samples.
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            double sum = 0;
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
            result.emplace_back(frame->best_effort_timestamp * av_q2d(st->time_base),
                                sum / (frame->width * frame->height));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        // Packets of other streams, such as audio, are dropped without decoding.
        if (pkt->stream_index == index) avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        // Draining after every packet keeps the decoder from filling up and refusing the next
        // packet.
        drain();
    }
    // A null packet puts the decoder into flush mode, so the pictures it still holds are returned
    // by the last drain; without it the final pictures would be missing from the count.
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    return result;
}

// One key=value per line, separated by a newline: MPEG-4 video and AAC audio for every joined
// output here.
const std::string kCodecs = "vcodec=mpeg4\nacodec=aac";

}  // namespace

TEST(Join, SingleInputBehavesAsNormalOutput) {
    testsupport::TempDir dir;
    TFFmpeg job;
    ASSERT_TRUE(job.OpenInput(Bright30().toStdString()));
    TOutputOptions options;
    options.Join = true;
    job.ApplyOutputOptions(options, dir.File("single.mp4").toStdString());
    ASSERT_EQ(job.OpenOutput(dir.File("single.mp4").toStdString(), true), 0) << job.LastError();
    EXPECT_EQ(job.OutputFilesCount(), 1);
    // With only one input there is nothing to join, so the output's Join flag stays false and the
    // duration is just the 30 s of that input.
    EXPECT_FALSE(job.State().OutputFiles[0]->Join);
    EXPECT_NEAR(job.State().TotalDuration / 1e6, 30, 0.2);
    // Not joining, so a second output is an ordinary one.
    job.ApplyOutputOptions(options, dir.File("second.mp4").toStdString());
    // Because this output is not a join, a second output is accepted and gets index 1.
    EXPECT_EQ(job.OpenOutput(dir.File("second.mp4").toStdString(), true), 1) << job.LastError();
}

TEST(Join, SixtyAndThirtySecondsMakeNinety) {
    testsupport::TempDir dir(true);
    const QString out = dir.File("joined.mp4");
    const TJoinRun run = RunJoin({Dark60(), Bright30()}, out, kCodecs);
    ASSERT_TRUE(run.Finished) << run.Failure;

    ASSERT_FALSE(run.Progress.empty());
    // 60 s + 30 s: the total counts both inputs from the start. The current position is allowed a
    // wider margin than the total.
    EXPECT_NEAR(run.Progress.back().TotalDuration / 1e6, 90, 0.3);
    EXPECT_NEAR(run.Progress.back().CurrentDuration / 1e6, 90, 0.6);
    bool secondInputReported = false;
    // Some report must name FileIndex 1, which shows that progress went on into the second input.
    for (const TProgressInfo& p : run.Progress) secondInputReported = secondInputReported || p.FileIndex == 1;
    EXPECT_TRUE(secondInputReported);

    const auto probe = ProbeFile(out);
    EXPECT_NEAR(probe.Duration, 90, 0.5);
    ASSERT_NE(probe.First("video"), nullptr);
    ASSERT_NE(probe.First("audio"), nullptr);
    EXPECT_NEAR(probe.First("audio")->Duration, 90, 0.5);

    // The first bright picture is the second input's first: at about 60 s, and the pictures are
    // continuous (no gap, no overlap) across the join.
    const auto pictures = PictureLumas(out);
    // At 4 fps the full result has 60*4 + 30*4 = 360 pictures; 300 is a lower bound with some
    // slack.
    ASSERT_GT(pictures.size(), 300u);
    size_t firstBright = 0;
    while (firstBright < pictures.size() && pictures[firstBright].second < 128) ++firstBright;
    ASSERT_LT(firstBright, pictures.size());
    EXPECT_NEAR(pictures[firstBright].first, 60, 0.3);
    // At 4 fps consecutive pictures are 0.25 s apart. A step outside 0.2 to 0.3 s means a gap or
    // an overlap, most likely at the join.
    for (size_t i = 1; i < pictures.size(); ++i) {
        const double step = pictures[i].first - pictures[i - 1].first;
        EXPECT_GT(step, 0.2) << "at " << pictures[i].first;
        EXPECT_LT(step, 0.3) << "at " << pictures[i].first;
    }
}

TEST(Join, SecondOutputIsRefused) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    const int task = encoder.AddTask(Bright30().toStdString());
    ASSERT_TRUE(encoder.AddInputFile(task, AudioOnly5().toStdString()));
    TOutputOptions options;
    options.Join = true;
    ASSERT_TRUE(encoder.SetOutputFile(task, dir.File("a.mp4").toStdString(), &options))
        << encoder.LastError();
    EXPECT_FALSE(encoder.SetOutputFile(task, dir.File("b.mp4").toStdString(), &options));
    // The refusal must come with exactly this message.
    EXPECT_EQ(encoder.LastError(), "Cannot join more than one output file.");
}

TEST(Join, OnlyKindsEveryInputHasAreJoined) {
    testsupport::TempDir dir;
    const QString out = dir.File("audio only.mp4");
    const TJoinRun run = RunJoin({Bright30(), AudioOnly5()}, out, kCodecs);
    ASSERT_TRUE(run.Finished) << run.Failure;
    const auto probe = ProbeFile(out);
    // Bright30 has video and audio while AudioOnly5 has only audio, so only audio is kept; 30 s +
    // 5 s gives 35.
    EXPECT_EQ(probe.First("video"), nullptr);
    ASSERT_NE(probe.First("audio"), nullptr);
    EXPECT_NEAR(probe.Duration, 35, 0.5);
    // The last report's FrameNumber is expected to be -1 when the output has no picture stream.
    EXPECT_EQ(run.Progress.back().FrameNumber, -1);
}

TEST(Join, DifferentSizesAndRatesAreAdapted) {
    testsupport::TempDir dir;
    const QString out = dir.File("mixed.mkv");
    const TJoinRun run = RunJoin({Small4(), Other3()}, out, kCodecs);
    ASSERT_TRUE(run.Finished) << run.Failure;
    const auto probe = ProbeFile(out);
    const auto* video = probe.First("video");
    const auto* audio = probe.First("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    // The first input decides the output's format; the second is scaled and resampled to it.
    EXPECT_EQ(video->Width, 48);
    EXPECT_EQ(video->Height, 32);
    EXPECT_EQ(audio->SampleRate, 16000);
    EXPECT_EQ(audio->Channels, 2);
    EXPECT_NEAR(probe.Duration, 7, 0.3);
    // Matroska keeps each picture's own time: 4 s at 8 fps, then 3 s at 5 fps.
    const auto pictures = PictureLumas(out);
    // 4 s at 8 fps plus 3 s at 5 fps is 32 + 15 = 47 pictures; 2 are allowed either way.
    EXPECT_NEAR(static_cast<double>(pictures.size()), 4 * 8 + 3 * 5, 2);
    ASSERT_FALSE(pictures.empty());
    EXPECT_NEAR(pictures.back().first, 7, 0.3);
}

TEST(Join, TrimmedSegmentsKeepTheirOwnStartAndLength) {
    // 6 s to 8 s, then 2 s to 3 s of one source: 3 s, as ffmpeg cuts the same parts.
    testsupport::TempDir dir(true);
    const QString source = Counter10();
    // Key frames fall every 25 pictures, at 0, 2.5, 5 and 7.5 s, so both the 6 s start and the 2 s
    // start lie between key frames.
    const std::vector<TSegment> segments = {{6000000, 2000000}, {2000000, 1000000}};
    const QString out = dir.File("segments.mp4");
    // The output duration of 3000000 µs equals the 2 s + 1 s of the two segments.
    const TJoinRun run = RunJoin({source, source}, out, kCodecs, true, segments, 3000000);
    ASSERT_TRUE(run.Finished) << run.Failure;
    EXPECT_NEAR(run.Progress.back().TotalDuration / 1e6, 3, 0.1);

    std::vector<std::pair<double, double>> expected;
    for (const TSegment& s : segments) {
        // The name uses the pictures collected so far: cut0.mkv first, then, after the 20 pictures
        // of the 2 s segment, cut20.mkv. The names stay distinct because each cut is asserted to
        // be non-empty.
        const QString cut = dir.File(QString("cut%1.mkv").arg(expected.size()));
        testsupport::RunProgram("ffmpeg",
                                {"-v", "error", "-y", "-ss", QString::number(s.Start / 1e6), "-t",
                                 QString::number(s.Length / 1e6), "-i", source, "-an", "-c:v", "ffv1", cut});
        const auto pictures = PictureLumas(cut);
        ASSERT_FALSE(pictures.empty());
        expected.insert(expected.end(), pictures.begin(), pictures.end());
    }
    const auto pictures = PictureLumas(out);
    ASSERT_EQ(pictures.size(), expected.size());
    // 3 s at 10 fps.
    ASSERT_EQ(pictures.size(), 30u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Brightness steps by 2 a picture: within 1 the pictures are the same.
        EXPECT_NEAR(pictures[i].second, expected[i].second, 1.0) << "picture " << i;
        // Picture i sits at i*0.1 s, so the second segment's pictures follow straight after 2 s
        // with no gap and keep no time of their own from the source.
        EXPECT_NEAR(pictures[i].first, i * 0.1, 0.01) << "picture " << i;
    }
    const auto probe = ProbeFile(out);
    ASSERT_NE(probe.First("audio"), nullptr);
    EXPECT_NEAR(probe.First("audio")->Duration, 3, 0.1);
    EXPECT_NEAR(probe.Duration, 3, 0.15);
}

TEST(Join, WithFill_AnInputWithoutPictureGetsBlackPicturesForItsLength) {
    testsupport::TempDir dir;
    const QString out = dir.File("filled.mp4");
    // fill is true: the 5 s audio-only input comes first, then Small4's 4 s with picture, so the
    // result is 9 s.
    const TJoinRun run = RunJoin({AudioOnly5(), Small4()}, out, kCodecs, true, {}, NoTime, true);
    ASSERT_TRUE(run.Finished) << run.Failure;
    const auto probe = ProbeFile(out);
    ASSERT_NE(probe.First("video"), nullptr);
    ASSERT_NE(probe.First("audio"), nullptr);
    EXPECT_NEAR(probe.Duration, 9, 0.3);
    EXPECT_NEAR(probe.First("video")->Duration, 9, 0.3);
    EXPECT_NEAR(probe.First("audio")->Duration, 9, 0.3);
    // The picture the second input sets the output up with, black for the first 5 s, then its own.
    EXPECT_EQ(probe.First("video")->Width, 48);
    const auto pictures = PictureLumas(out);
    ASSERT_FALSE(pictures.empty());
    for (const auto& [time, luma] : pictures) {
        // The 0.2 s around the 5 s join is not checked. Before it the pictures must be near black;
        // after it Small4's test pattern must average clearly above black.
        if (time < 4.9) {
            EXPECT_LT(luma, 20) << "at " << time;
        } else if (time > 5.1) {
            EXPECT_GT(luma, 40) << "at " << time;
        }
    }
}
