// Starting, stopping and ending a job: the terminate report, the flags, and what is left on disk.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <atomic>
#include <thread>

#include "JobTestSupport.h"
#include "engine/encoder/EncoderEvents.h"

using jobtest::NewJob;
using jobtest::Utf8;

namespace {

// Records the terminate reports of a job.
struct TTerminateRecorder {
    // Installs the job's terminate handler, which reads the job's flags and failure text when the
    // report is made and notes the reporting thread. Count is atomic because the report can come
    // from a worker thread while the test reads it; the other fields are read only after the job
    // has ended.
    explicit TTerminateRecorder(TCustomFFmpeg& job) {
        job.Callbacks().OnTerminate = [this](TCustomFFmpeg& ended) {
            Finished = ended.Finished();
            Failed = ended.Failed();
            Text = ended.FailureText();
            Thread = std::this_thread::get_id();
            ++Count;
        };
    }
    std::atomic<int> Count{0};
    bool Finished = false;
    bool Failed = false;
    std::string Text;
    std::thread::id Thread;
};

TEST(JobStart, WithoutOutputReportsFailureAtOnce) {
    auto job = NewJob();
    TTerminateRecorder report(*job);
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::MonoWav())));
    // With no output, Start fails at once: the report is made before Start returns, as failed and
    // not finished, and the inputs are closed.
    EXPECT_FALSE(job->Start(true, 3));
    EXPECT_EQ(report.Count, 1);
    EXPECT_TRUE(report.Failed);
    EXPECT_FALSE(report.Finished);
    EXPECT_EQ(report.Text, "At least one output file must be specified");
    EXPECT_TRUE(job->Terminated());
    EXPECT_EQ(job->InputFilesCount(), 0);  // closed
    // A job runs at most once.
    EXPECT_FALSE(job->Start(false, 3));
    // Stopping a terminated job makes no second report.
    job->Stop(true);
    EXPECT_EQ(report.Count, 1);
}

TEST(JobStart, WithoutInputReportsFailureAndLeavesNoFile) {
    testsupport::TempDir dir;
    auto job = NewJob();
    TTerminateRecorder report(*job);
    job->SetOption("acodec", "pcm_s16le");
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("out.wav")), false), 0) << job->LastError();
    // With no input, the opened output is never created on disk.
    job->Start(false, 3);
    EXPECT_EQ(report.Count, 1);
    EXPECT_EQ(report.Text, "At least one input file must be specified");
    EXPECT_FALSE(QFileInfo::exists(dir.File("out.wav")));
}

TEST(JobStop, NeverStartedJobReportsItsEndBeforeStopReturns) {
    testsupport::TempDir dir;
    auto job = NewJob();
    TTerminateRecorder report(*job);
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::MonoWav())));
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("out.wav")), false), 0);
    // Stop(true) on a job that never ran makes its report before returning, as neither finished
    // nor failed.
    job->Stop(true);
    EXPECT_EQ(report.Count, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.File("out.wav")));
    EXPECT_FALSE(report.Finished);
    EXPECT_FALSE(report.Failed);
    EXPECT_NE(report.Thread, std::this_thread::get_id());  // from a helper thread
    EXPECT_TRUE(job->Terminated());
    job->Stop(true);  // a terminated job: nothing more
    EXPECT_FALSE(job->Start(false, 3));
    EXPECT_EQ(report.Count, 1);
}

TEST(JobRun, SynchronousConversionFinishes) {
    testsupport::TempDir dir(true);
    const QString out = dir.File("sortie.avi");
    auto job = NewJob();
    TTerminateRecorder report(*job);
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
    job->SetOption("vcodec", "mpeg4");
    job->SetOption("acodec", "mp2");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    // A synchronous Start returns false even though the run finished; the report comes on the
    // calling thread.
    EXPECT_FALSE(job->Start(false, 3));
    EXPECT_EQ(report.Count, 1);
    EXPECT_EQ(report.Text, "");
    EXPECT_TRUE(report.Finished);
    EXPECT_EQ(report.Thread, std::this_thread::get_id());
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "a:0"), "mp2");
}

TEST(JobRun, WorkerWaitsForResumeAndRunsToTheEnd) {
    testsupport::TempDir dir;
    const QString out = dir.File("out.mkv");
    auto job = NewJob();
    TTerminateRecorder report(*job);
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::MonoWav())));
    job->SetOption("acodec", "flac");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    // Start(true) returns with the worker created but suspended: no report until ResumeWorker.
    ASSERT_TRUE(job->Start(true, 3));
    EXPECT_TRUE(job->WorkerSuspended());
    EXPECT_EQ(report.Count, 0);
    job->ResumeWorker();
    // Blocks until the worker has ended; the report comes from the worker's thread.
    job->WaitForTermination();
    EXPECT_EQ(report.Count, 1);
    EXPECT_TRUE(report.Finished) << report.Text;
    EXPECT_NE(report.Thread, std::this_thread::get_id());
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "a:0"), "flac");
}

TEST(JobRun, StopBeforeResumeEndsTheRunUnfinished) {
    testsupport::TempDir dir;
    auto job = NewJob();
    TTerminateRecorder report(*job);
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("out.mkv")), false), 0) << job->LastError();
    ASSERT_TRUE(job->Start(true, 3));
    job->Stop(true);  // resumes the waiting worker, which sees the stop at once
    EXPECT_TRUE(job->Terminated());
    EXPECT_EQ(report.Count, 1);
    EXPECT_FALSE(report.Finished);
    EXPECT_FALSE(report.Failed) << report.Text;
}

// A stop from within an event of a synchronous run ends the loop; the output is finalised.
TEST(JobRun, StoppedRunKeepsAPlayableIncompleteOutput) {
    testsupport::TempDir dir;
    const QString out = dir.File("out.mkv");
    auto job = NewJob();
    TTerminateRecorder report(*job);
    // An interval of 0 puts no delay between progress reports, so the third one comes well before
    // the 2 s clip ends.
    job->SetProgressInterval(0);
    int reports = 0;
    job->Callbacks().OnProgress = [&](TCustomFFmpeg& running, const TProgressInfo& info) {
        // Only reports tied to a file are counted. Stop(false) does not wait for the end, which
        // could come only after this callback returns.
        if (info.FileIndex >= 0 && ++reports == 3) running.Stop(false);
    };
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
    job->SetOption("vcodec", "mpeg4");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    job->Start(false, 3);
    EXPECT_GE(reports, 3);
    EXPECT_FALSE(report.Finished);
    EXPECT_FALSE(report.Failed) << report.Text;
    // A stopped output is kept, never under its final name.
    EXPECT_FALSE(QFileInfo::exists(out));
    // The kept file is named after the output, with ".incomplete" before the extension.
    const QString kept = dir.File("out.incomplete.mkv");
    ASSERT_TRUE(QFileInfo::exists(kept));
    const double duration = testsupport::ProbeValue(kept, "format=duration").toDouble();
    EXPECT_GT(duration, 0.0);
    // Some of the 2 s clip was written, but not all of it.
    EXPECT_LT(duration, 1.9);
}

// The worker pauses at its next loop step while suspended and carries on when resumed.
TEST(JobRun, SuspendedWorkerPausesAndResumes) {
    testsupport::TempDir dir;
    const QString out = dir.File("out.mkv");
    auto job = NewJob();
    TTerminateRecorder report(*job);
    job->SetProgressInterval(0);
    // Reports are counted on the worker thread while this thread reads them.
    std::atomic<int> reports{0};
    TManualResetEvent suspended;
    job->Callbacks().OnProgress = [&](TCustomFFmpeg& running, const TProgressInfo&) {
        // On the second report the worker suspends itself, then signals this thread through the
        // event.
        if (++reports == 2) {
            running.SuspendWorker();
            suspended.Set();
        }
    };
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
    job->SetOption("vcodec", "mpeg4");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    ASSERT_TRUE(job->Start(true, 3));
    // This first resume starts the suspended worker; the one further down ends the suspension made
    // mid-run.
    job->ResumeWorker();
    ASSERT_TRUE(suspended.WaitFor(std::chrono::seconds(60)));
    // While suspended the run makes no progress and does not end.
    const int seen = reports;
    EXPECT_FALSE(job->Terminated());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(reports - seen, 1);  // at most the report made before the check point
    EXPECT_FALSE(job->Terminated());
    job->ResumeWorker();
    job->WaitForTermination();
    EXPECT_TRUE(report.Finished) << report.Text;
    // After resuming, the whole 2 s clip is converted.
    EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), 2.0, 0.1);
}

// A clip whose pictures are blanked from half way on, so decoding fails in the middle of the run.
QString DamagedClip(const testsupport::TempDir& dir) {
    // A 2 s MJPEG AVI. Any failure to read or write gives an empty string, which the caller
    // asserts against.
    const QString clip = testsupport::Fixture(
        "job_mjpeg.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "mjpeg"});
    QFile source(clip);
    if (!source.open(QIODevice::ReadOnly)) return QString();
    QByteArray content = source.readAll();
    // Zero the JPEG data of the picture chunks of the second half; chunk headers and index stay.
    const qsizetype indexStart = content.lastIndexOf("idx1");
    // From the middle of the file, each "00dc" video data chunk is found in turn; the next search
    // starts 8 bytes after the tag.
    for (qsizetype at = content.indexOf("00dc", content.size() / 2); at >= 0 && at + 8 < indexStart;
         at = content.indexOf("00dc", at + 8)) {
        // A chunk header is the 4-byte tag, then a 4-byte little-endian payload size; the payload
        // starts 8 bytes after the tag.
        const quint32 size = qFromLittleEndian<quint32>(content.constData() + at + 4);
        // Only a payload that ends before the index is zeroed: a chunk at 5000 with size 3000
        // clears bytes 5008 to 8007.
        if (at + 8 + size <= indexStart)
            std::fill(content.begin() + at + 8, content.begin() + at + 8 + size, '\0');
    }
    const QString damaged = dir.File("damaged.avi");
    QFile file(damaged);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(content);
    return damaged;
}

// A failure never touches an earlier result of the same name; what was written is kept under a
// name that says it is incomplete, and the failure text names it.
TEST(JobRun, FailedRunKeepsTheOldResultAndTheIncompleteOutput) {
    testsupport::TempDir dir;
    const QString damaged = DamagedClip(dir);
    ASSERT_FALSE(damaged.isEmpty());
    const QString out = dir.File("out.avi");
    ASSERT_TRUE(jobtest::WriteText(out, "earlier result"));
    auto job = NewJob();
    TTerminateRecorder report(*job);
    // With xerror set, the decoding errors of the blanked pictures are expected to end the run as
    // failed.
    job->SetOption("xerror", "1");
    ASSERT_TRUE(job->OpenInput(Utf8(damaged))) << job->LastError();
    job->SetOption("vcodec", "mpeg4");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    job->Start(false, 3);
    EXPECT_TRUE(report.Failed);
    EXPECT_FALSE(report.Finished);
    EXPECT_EQ(jobtest::ReadText(out), "earlier result");
    const QString kept = dir.File("out.incomplete.avi");
    EXPECT_GT(QFileInfo(kept).size(), 0);
    // The failure text must give the path under which the partial output was kept.
    EXPECT_NE(report.Text.find("the incomplete output is kept as " + Utf8(kept)), std::string::npos)
        << report.Text;
    // No hidden temporary part is left behind.
    EXPECT_TRUE(QDir(dir.Path()).entryList({".*.part"}, QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace

namespace {

// A target preset, the extension of the output, and the codecs, picture size, frame rate and
// sample rate its result must show.
struct TTargetCase {
    const char* Target;
    const char* Extension;
    const char* VideoCodec;
    const char* Size;
    const char* Rate;
    const char* AudioCodec;
    const char* SampleRate;
};

class JobTargetTest : public ::testing::TestWithParam<TTargetCase> {};

// Every target's settings together make a file its muxer accepts.
TEST_P(JobTargetTest, ConvertsToTheTargetsFormat) {
    const TTargetCase& target = GetParam();
    testsupport::TempDir dir;
    const QString out = dir.File(QString("out.") + target.Extension);
    auto job = NewJob();
    TTerminateRecorder report(*job);
    ASSERT_TRUE(job->OpenInput(Utf8(jobtest::PalClip())));
    job->SetOption("target", target.Target);
    // Half a second keeps each conversion short.
    job->SetOption("t", "0.5");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    job->Start(false, 3);
    ASSERT_TRUE(report.Finished) << report.Text;
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "v:0"), target.VideoCodec);
    // Width and height come back on two lines and are joined with 'x', e.g. "352x288".
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=width,height", "v:0").replace("\n", "x"), target.Size);
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=r_frame_rate", "v:0"), target.Rate);
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "a:0"), target.AudioCodec);
    EXPECT_EQ(testsupport::ProbeValue(out, "stream=sample_rate", "a:0"), target.SampleRate);
}

// PAL presets give 25/1, the NTSC one gives 30000/1001.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobTargetTest,
    ::testing::Values(TTargetCase{"pal-vcd", "mpg", "mpeg1video", "352x288", "25/1", "mp2", "44100"},
                      TTargetCase{"ntsc-svcd", "mpg", "mpeg2video", "480x480", "30000/1001", "mp2", "44100"},
                      TTargetCase{"dvd", "vob", "mpeg2video", "720x576", "25/1", "ac3", "48000"},
                      TTargetCase{"pal-dv", "dv", "dvvideo", "720x576", "25/1", "pcm_s16le", "48000"}));

}  // namespace
