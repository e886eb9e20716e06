// Opening inputs and outputs: failures come back as the job's last error, outputs are checked
// at once but created only by the run, and nothing is left behind by an abandoned output.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "JobTestSupport.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FFLogger.h"

using jobtest::NewJob;
using jobtest::Utf8;

namespace {

// A missing file: OpenInput returns false, LastError is the same text ErrorText builds for the
// name and ENOENT, and no input is counted.
TEST(JobOpenInput, MissingFileFailsWithTheLibraryText) {
    auto job = NewJob();
    const std::string name = "/nonexistent/folder/clip.mp4";
    EXPECT_FALSE(job->OpenInput(name));
    EXPECT_EQ(job->LastError(), ErrorText(name, AVERROR(ENOENT)));
    EXPECT_EQ(job->InputFilesCount(), 0);
}

// The file has a .mp4 name but holds plain text, so only probing its content can reject it.
TEST(JobOpenInput, UnknownFormatAndNonMediaFilesFail) {
    testsupport::TempDir dir;
    const QString text = dir.File("notes.mp4");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a media file at all, just some words\n");
    file.close();

    auto job = NewJob();
    // The forced format applies to the next OpenInput; an unknown name fails with the name quoted.
    job->SetOption("f", "nosuchformat");
    EXPECT_FALSE(job->OpenInput(Utf8(text)));
    EXPECT_EQ(job->LastError(), "Unknown input format: \"nosuchformat\"");
    EXPECT_FALSE(job->OpenInput(Utf8(text)));  // the forced format was reset by the failure
    // Without a forced format the content is probed and refused as invalid data.
    EXPECT_EQ(job->LastError(), ErrorText(Utf8(text), AVERROR_INVALIDDATA));
}

// The copy's name holds a space and a non-ASCII letter, so the UTF-8 conversion of paths is
// exercised.
TEST(JobOpenInput, AwkwardPathsAndTotalDurationOfTheLongestInput) {
    testsupport::TempDir dir(true);
    const QString copy = dir.File("clip vidéo.mp4");
    ASSERT_TRUE(QFile::copy(jobtest::PalClip(), copy));
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::NtscClip()))) << job->LastError();
    ASSERT_TRUE(job->OpenInput(Utf8(copy))) << job->LastError();
    EXPECT_EQ(job->InputFilesCount(), 2);
    // Microseconds. The PAL clip lasts 2 s (the ss test below reads 1.5 s from 0.5 s), and the
    // total follows the longest input.
    EXPECT_NEAR(job->State().TotalDuration, 2000000, 100000);
    // InputStreams is one list for all files. With 3 streams in all, and the PAL clip carrying
    // video and audio, the first clip gives one stream, so the second file's streams begin at
    // index 1.
    EXPECT_EQ(job->State().InputFiles[1]->IstIndex, 1);
    EXPECT_EQ(job->State().InputStreams.size(), 3u);
}

TEST(JobOpenInput, DisabledKindsAreDiscardedAndScalesKept) {
    auto job = NewJob();
    // "an" marks the input's audio stream as discarded; the video stream stays.
    job->SetOption("an", "1");
    // "0:2" sets the timestamp scale of stream 0 to 2.
    job->SetOption("itsscale", "0:2");
    job->SetOption("itsoffset", "1.5");
    job->SetOption("ss", "0.5");
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip()))) << job->LastError();
    const auto& streams = job->State().InputStreams;
    EXPECT_FALSE(streams[0]->Discard);
    EXPECT_DOUBLE_EQ(streams[0]->TsScale, 2.0);
    EXPECT_TRUE(streams[1]->Discard);
    EXPECT_EQ(job->State().InputFiles[0]->TsOffset, 1000000);  // itsoffset - ss (the clip starts at 0)
    EXPECT_NEAR(job->State().TotalDuration, 1500000, 100000);  // read from 0.5 s to the end
}

TEST(JobOpenInput, BeforeStreamProbeCallbackSeesTheOpenedFileWhichIsThenParked) {
    auto job = NewJob();
    unsigned streams = 0;
    // The callback receives the job itself (checked by address) and the format context while it is
    // still open; nb_streams is copied out because that context is gone afterwards.
    job->Callbacks().OnBeforeFindStreamInfo = [&](TCustomFFmpeg& opening, AVFormatContext* context) {
        EXPECT_EQ(&opening, job.get());
        streams = context->nb_streams;
    };
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::MonoWav())));
    EXPECT_EQ(streams, 1u);
    // A queued task keeps what it learnt, not the open file.
    EXPECT_EQ(job->State().InputFiles[0]->Context, nullptr);
    EXPECT_EQ(job->State().InputStreams[0]->Type, AVMEDIA_TYPE_AUDIO);
}

TEST(JobOpenInput, LimitOfInputs) {
    auto job = NewJob();
    // With a limit of one, a second OpenInput fails and names the limit in LastError.
    job->SetMaxInputFiles(1);
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::MonoWav())));
    EXPECT_FALSE(job->OpenInput(Utf8(jobtest::MonoWav())));
    EXPECT_EQ(job->LastError(), "max input files 1 reached");
}

TEST(JobOpenInput, SilentServerTimesOut) {
    jobtest::SilentServer server;
    std::vector<std::string> lines;
    TFFLogger& log = TFFLogger::Instance();
    // With main-thread delivery off, the handler runs as lines are logged, so they are collected
    // while OpenInput blocks this thread without an event loop.
    log.SetTriggerEventInMainThread(false);
    log.SetOnLog([&](const void*, TThreadID, TLogLevel, const std::string& text) { lines.push_back(text); });

    auto job = NewJob();
    // The server never answers, so only the 300 ms timeout can end the open; the elapsed time is
    // expected between 250 ms and 5 s.
    job->SetIOTimeout(300);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(job->OpenInput("http://127.0.0.1:" + std::to_string(server.Port()) + "/clip.mp4"));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_GE(timer.elapsed(), 250);
    // The logger is a process-wide instance and the handler refers to the local lines, so it is
    // removed before the test leaves.
    log.SetOnLog(nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "connecting/reading/writing timeout"), lines.end());
}

// Each test gets a job with the PAL clip already open. dir_ is declared before job_, so the job is
// destroyed before the temporary folder is removed.
class JobOpenOutput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(job_->OpenInput(Utf8(jobtest::PalClip()))) << job_->LastError(); }
    testsupport::TempDir dir_{true};
    std::unique_ptr<TFFmpeg> job_ = NewJob();
};

TEST_F(JobOpenOutput, BadFolderFailsAtOnce) {
    const std::string name = Utf8(dir_.File("missing folder/out.mp4"));
    // An output in a missing folder is refused by OpenOutput itself, before any run, with ENOENT.
    EXPECT_EQ(job_->OpenOutput(name, false), -1);
    EXPECT_EQ(job_->LastError(), ErrorText(name, AVERROR(ENOENT)));
    EXPECT_EQ(job_->OutputFilesCount(), 0);
}

TEST_F(JobOpenOutput, UnknownFormatOrExtensionFails) {
    const std::string name = Utf8(dir_.File("out.nosuchextension"));
    // No muxer matches the extension: EINVAL. A forced unknown muxer fails too, and no file is
    // created.
    EXPECT_EQ(job_->OpenOutput(name, false), -1);
    EXPECT_EQ(job_->LastError(), ErrorText(name, AVERROR(EINVAL)));
    job_->SetOption("f", "nosuchmuxer");
    EXPECT_EQ(job_->OpenOutput(Utf8(dir_.File("out.mp4")), false), -1);
    EXPECT_FALSE(QFile::exists(dir_.File("out.mp4")));
}

TEST_F(JobOpenOutput, ImageSequenceNeedsANumberPattern) {
    const std::string name = Utf8(dir_.File("picture.png"));
    // An image muxer needs a number pattern in the name; with one the output opens as index 0.
    // With vframes=1 the plain name is taken for a single picture and opens as the second output,
    // index 1.
    EXPECT_EQ(job_->OpenOutput(name, false), -1);
    EXPECT_EQ(job_->LastError(), ErrorText(name, AVERROR(EINVAL)));
    EXPECT_EQ(job_->OpenOutput(Utf8(dir_.File("picture%03d.png")), false), 0) << job_->LastError();
    job_->SetOption("vframes", "1");
    EXPECT_EQ(job_->OpenOutput(name, false), 1) << job_->LastError();  // a single picture
}

TEST_F(JobOpenOutput, LimitOfOutputs) {
    // The second output beyond the limit fails and leaves nothing on disk.
    job_->SetMaxOutputFiles(1);
    EXPECT_EQ(job_->OpenOutput(Utf8(dir_.File("a.avi")), false), 0);
    EXPECT_EQ(job_->OpenOutput(Utf8(dir_.File("b.avi")), false), -1);
    EXPECT_EQ(job_->LastError(), "Too many output files.");
    EXPECT_FALSE(QFile::exists(dir_.File("b.avi")));
}

TEST_F(JobOpenOutput, NoFileIsCreatedBeforeTheRun) {
    const QString path = dir_.File("résultat final.mkv");
    ASSERT_EQ(job_->OpenOutput(Utf8(path), false), 0) << job_->LastError();
    const auto& streams = job_->State().OutputFiles[0]->Streams;
    ASSERT_EQ(streams.size(), 2u);  // video and audio, as the input has both
    job_.reset();                   // abandoned before it ran: nothing was ever written
    // Hidden entries are listed too, so a dot-named temporary part would also fail the check.
    EXPECT_TRUE(QDir(dir_.Path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(JobOpenOutput, KindsFollowTheInputsAndDisableOptions) {
    auto audioOnly = NewJob();
    ASSERT_TRUE(audioOnly->OpenInput(Utf8(jobtest::MonoWav())));
    ASSERT_EQ(audioOnly->OpenOutput(Utf8(dir_.File("a.mp4")), false), 0) << audioOnly->LastError();
    ASSERT_EQ(audioOnly->State().OutputFiles[0]->Streams.size(), 1u);
    EXPECT_EQ(audioOnly->State().OutputFiles[0]->Streams[0]->Type, AVMEDIA_TYPE_AUDIO);

    // A muxer that takes pictures only as cover art gets no video from a film.
    ASSERT_EQ(audioOnly->OpenInput(Utf8(jobtest::PalClip())), true);
    // The same job now has two inputs; this output gets index 1 and carries audio only.
    ASSERT_EQ(audioOnly->OpenOutput(Utf8(dir_.File("a.mp3")), false), 1) << audioOnly->LastError();
    ASSERT_EQ(audioOnly->State().OutputFiles[1]->Streams.size(), 1u);
    EXPECT_EQ(audioOnly->State().OutputFiles[1]->Streams[0]->Type, AVMEDIA_TYPE_AUDIO);

    // "vn" on the fixture job leaves only the audio stream in b.mp4.
    job_->SetOption("vn", "1");
    ASSERT_EQ(job_->OpenOutput(Utf8(dir_.File("b.mp4")), false), 0);
    ASSERT_EQ(job_->State().OutputFiles[0]->Streams.size(), 1u);
    EXPECT_EQ(job_->State().OutputFiles[0]->Streams[0]->Type, AVMEDIA_TYPE_AUDIO);
    job_->SetOption("dcodec", "mpeg4");
    job_->SetOption("an", "1");
    // Returns index 1, the fixture job's second output.
    ASSERT_EQ(job_->OpenOutput(Utf8(dir_.File("c.mkv")), false), 1);  // no data stream in the input
    EXPECT_EQ(job_->State().OutputFiles[1]->Streams.size(), 1u);
}

TEST(JobOpenOutputData, DataStreamsCanOnlyBeCopied) {
    // The timecode option makes the MOV muxer write a data track beside the video, the data stream
    // checked below.
    const QString clip = testsupport::Fixture(
        "job_timecode.mov", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg4",
                             "-timecode", "00:00:00:00"});
    testsupport::TempDir dir;
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(clip))) << job->LastError();
    job->SetOption("dcodec", "mpeg4");
    // Encoding a data stream is refused with the text below, and no file appears.
    EXPECT_EQ(job->OpenOutput(Utf8(dir.File("a.mov")), false), -1);
    EXPECT_EQ(job->LastError(),
              "new_data_stream fail: Data stream encoding not supported yet (only streamcopy)");
    EXPECT_FALSE(QFileInfo::exists(dir.File("a.mov")));
    job->SetOption("dcodec", "copy");
    // With "copy" the data stream is accepted, as the second output stream, marked as copied.
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("a.mov")), false), 0) << job->LastError();
    const auto& streams = job->State().OutputFiles[0]->Streams;
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1]->Type, AVMEDIA_TYPE_DATA);
    EXPECT_TRUE(streams[1]->StreamCopy);
}

// Copied video is not rescaled, so the display aspect is reached through the sample aspect: the
// DAR divided by the picture's width to height ratio.
TEST_F(JobOpenOutput, CopiedVideoTakesTheAspectAsSampleAspect) {
    job_->SetOption("vcodec", "copy");
    job_->SetOption("aspect", "16:9");
    ASSERT_EQ(job_->OpenOutput(Utf8(dir_.File("a.mkv")), false), 0) << job_->LastError();
    const TOutputStream& video = jobtest::OutputStream(*job_, 0, 0);
    EXPECT_TRUE(video.StreamCopy);
    EXPECT_EQ(av_cmp_q(video.Stream->sample_aspect_ratio, AVRational{4, 3}), 0);  // 16/9 * 3/4
}

}  // namespace
