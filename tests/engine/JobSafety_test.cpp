// What a task may do to files: never write a source, never replace an earlier result unless asked
// and only with a checked one, keep no files open while queued, and refuse inputs it cannot read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <cstdio>
#include <string>

#include "JobTestSupport.h"
#include "engine/core/EngineError.h"
#include "engine/encoder/FFEncoder.h"
#include "engine/job/OutputCheck.h"
#include "engine/job/OutputTarget.h"

using jobtest::NewJob;
using jobtest::Utf8;

namespace {

// 2 s of 128x96 video with sound, quick to convert.
QString SmallClip() {
    return testsupport::Fixture(
        "safety_av.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=128x96:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=22050:duration=2", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
}

QStringList HiddenParts(const testsupport::TempDir& dir) {
    return QDir(dir.Path()).entryList({".*.part"}, QDir::Files | QDir::Hidden);
}

// The result of one synchronous run of a prepared job.
struct TRun {
    bool Finished = false;
    bool Failed = false;
    std::string Text;
};

TRun RunNow(TCustomFFmpeg& job) {
    job.Start(false, 3);
    return {job.Finished(), job.Failed(), job.FailureText()};
}

// ---- an output is never one of the sources ----

enum class TAlias { SamePath, SymbolicLink, HardLink, FileAddress };

struct TAliasCase {
    const char* Name;
    TAlias Alias;
};

class OutputIsInputTest : public ::testing::TestWithParam<TAliasCase> {};

TEST_P(OutputIsInputTest, IsRefusedAndTheSourceStaysIntact) {
    testsupport::TempDir dir;
    const QString source = dir.File("clip.mkv");
    ASSERT_TRUE(QFile::copy(SmallClip(), source));
    const QByteArray before = jobtest::ReadText(source);
    QString output = source;
    switch (GetParam().Alias) {
        case TAlias::SamePath:
            break;
        case TAlias::SymbolicLink:
            output = dir.File("link.mkv");
            ASSERT_EQ(::symlink(Utf8(source).c_str(), Utf8(output).c_str()), 0);
            break;
        case TAlias::HardLink:
            output = dir.File("hard.mkv");
            ASSERT_EQ(::link(Utf8(source).c_str(), Utf8(output).c_str()), 0);
            break;
        case TAlias::FileAddress:
            output = "file:" + source;
            break;
    }
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(source))) << job->LastError();
    EXPECT_EQ(job->OpenOutput(Utf8(output), false), -1);  // overwrite is on by default
    EXPECT_NE(job->LastError().find("the output is the same file as the input"), std::string::npos)
        << job->LastError();
    EXPECT_EQ(jobtest::ReadText(source), before);
}

INSTANTIATE_TEST_SUITE_P(Aliases, OutputIsInputTest,
                         ::testing::Values(TAliasCase{"SamePath", TAlias::SamePath},
                                           TAliasCase{"SymbolicLink", TAlias::SymbolicLink},
                                           TAliasCase{"HardLink", TAlias::HardLink},
                                           TAliasCase{"FileAddress", TAlias::FileAddress}),
                         [](const auto& info) { return std::string(info.param.Name); });

// In a batch, a.mkv -> a.mp4 must not overwrite the neighbour a.mp4 that is itself a source.
TEST(EncoderSafety, OutputThatIsAnotherTasksSourceIsRefused) {
    testsupport::TempDir dir;
    const QString neighbour = dir.File("a.mp4");
    ASSERT_TRUE(QFile::copy(SmallClip(), neighbour));
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(Utf8(SmallClip())), 0) << encoder.LastError();
    ASSERT_EQ(encoder.AddTask(Utf8(neighbour)), 1) << encoder.LastError();
    EXPECT_FALSE(encoder.SetOutputFile(0, Utf8(neighbour)));
    EXPECT_NE(encoder.LastError().find("an input of task 1"), std::string::npos) << encoder.LastError();
    // Two tasks never write one name either.
    ASSERT_TRUE(encoder.SetOutputFile(0, Utf8(dir.File("out.mkv")))) << encoder.LastError();
    EXPECT_FALSE(encoder.SetOutputFile(1, Utf8(dir.File("./out.mkv"))));
    EXPECT_NE(encoder.LastError().find("task 0 writes a file of that name already"), std::string::npos)
        << encoder.LastError();
}

// ---- outputs take their final names only when the task ends ----

TEST(JobSafety, OutputIsWrittenUnderAHiddenNameUntilTheTaskEnds) {
    testsupport::TempDir dir;
    const QString out = dir.File("out.mkv");
    ASSERT_TRUE(jobtest::WriteText(out, "earlier result"));
    auto job = NewJob();
    bool sawHiddenOnly = false;
    job->Callbacks().OnProgress = [&](TCustomFFmpeg&, const TProgressInfo&) {
        sawHiddenOnly = jobtest::ReadText(out) == "earlier result" && HiddenParts(dir).size() == 1;
    };
    job->SetProgressInterval(1);
    ASSERT_TRUE(job->OpenInput(Utf8(SmallClip())));
    job->SetOption("vcodec", "mpeg4");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    const TRun run = RunNow(*job);
    ASSERT_TRUE(run.Finished) << run.Text;
    EXPECT_TRUE(sawHiddenOnly);
    EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), 2.0, 0.2);
    EXPECT_TRUE(HiddenParts(dir).isEmpty());
}

TEST(JobSafety, WithoutOverwriteATakenNameIsNeverReplaced) {
    testsupport::TempDir dir;
    const QString out = dir.File("out.mkv");
    ASSERT_TRUE(jobtest::WriteText(out, "earlier result"));
    TOutputOptions record;
    record.OverWrite = false;
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(SmallClip())));
    job->ApplyOutputOptions(record, Utf8(out));
    EXPECT_EQ(job->OpenOutput(Utf8(out), false), -1);
    EXPECT_EQ(job->LastError(), Utf8(out) + ": File exists");

    // Free at set-up, taken while the task runs: the other file stays, the result takes the next
    // free number and says where it went.
    const QString later = dir.File("later.mkv");
    job->ApplyOutputOptions(record, Utf8(later));
    ASSERT_EQ(job->OpenOutput(Utf8(later), false), 0) << job->LastError();
    ASSERT_TRUE(jobtest::WriteText(later, "someone else's"));
    ASSERT_TRUE(jobtest::WriteText(dir.File("later(1).mkv"), "another one"));
    const TRun run = RunNow(*job);
    EXPECT_TRUE(run.Finished) << run.Text;
    EXPECT_EQ(jobtest::ReadText(later), "someone else's");
    EXPECT_EQ(jobtest::ReadText(dir.File("later(1).mkv")), "another one");
    const QString placed = dir.File("later(2).mkv");
    EXPECT_NEAR(testsupport::ProbeValue(placed, "format=duration").toDouble(), 2.0, 0.2);
    EXPECT_EQ(job->PlacedOutputs(), std::vector<std::string>{Utf8(placed)});
    EXPECT_TRUE(HiddenParts(dir).isEmpty());
}

// With overwrite the result takes the name whatever held it: a file or a link (the link's target
// is left as it is); a folder of that name is never replaced, and the result is kept beside it.
TEST(OutputTarget, OverwriteReplacesFilesAndLinksButNeverAFolder) {
    enum class THeld { Nothing, File, Link, Folder };
    const struct {
        const char* Name;
        THeld Held;
    } cases[] = {
        {"nothing", THeld::Nothing}, {"file", THeld::File}, {"link", THeld::Link}, {"folder", THeld::Folder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        const QString final = dir.File("out.mp4");
        const QString other = dir.File("other.txt");
        ASSERT_TRUE(jobtest::WriteText(other, "other file"));
        bool held = true;
        if (c.Held == THeld::File) held = jobtest::WriteText(final, "earlier result");
        if (c.Held == THeld::Link) held = QFile::link(other, final);
        if (c.Held == THeld::Folder) held = QDir().mkpath(final);
        ASSERT_TRUE(held);
        TOutputTarget target(Utf8(final));
        target.Create("out.mp4");
        ASSERT_TRUE(jobtest::WriteText(QString::fromStdString(target.TempPath()), "new result"));
        if (c.Held == THeld::Folder) {
            EXPECT_THROW(target.Commit(true), EEngineError);
            EXPECT_TRUE(QFileInfo(final).isDir());
            EXPECT_EQ(jobtest::ReadText(dir.File("out.new.mp4")), "new result");
        } else {
            target.Commit(true);
            EXPECT_FALSE(QFileInfo(final).isSymLink());
            EXPECT_EQ(jobtest::ReadText(final), "new result");
        }
        EXPECT_EQ(jobtest::ReadText(other), "other file");
        EXPECT_TRUE(HiddenParts(dir).isEmpty()) << HiddenParts(dir).join(' ').toStdString();
    }
}

// The output folder is moved (or renamed) while the task writes: the result lands in the folder
// where it is now, under its visible name, and the task says where that is.
TEST(JobSafety, OutputFolderMovedDuringTheRun_ResultIsPlacedWhereTheFolderIsNow) {
    testsupport::TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.File("before")));
    auto job = NewJob();
    bool moved = false;
    job->Callbacks().OnProgress = [&](TCustomFFmpeg&, const TProgressInfo&) {
        if (!moved) moved = QDir().rename(dir.File("before"), dir.File("after"));
    };
    job->SetProgressInterval(1);
    ASSERT_TRUE(job->OpenInput(Utf8(SmallClip())));
    job->SetOption("vcodec", "mpeg4");
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("before/out.mkv")), false), 0) << job->LastError();
    const TRun run = RunNow(*job);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(run.Finished) << run.Text;
    const QString placed = dir.File("after/out.mkv");
    EXPECT_NEAR(testsupport::ProbeValue(placed, "format=duration").toDouble(), 2.0, 0.2);
    EXPECT_NE(job->WarningText().find(Utf8(placed)), std::string::npos) << job->WarningText();
    EXPECT_TRUE(QDir(dir.File("after")).entryList({".*.part"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Hidden names stay within the folder's limit however long the final name is, never cut a
// character in two, and tell whose they are.
TEST(OutputTarget, TempNamesFitAndNameTheirProcess) {
    const std::string umlaut = "\xc3\xbc";
    const struct {
        std::string Name;
        pid_t Pid;
    } cases[] = {
        {"a.mp4", 1},
        {std::string(236, 'a') + ".mp4", 4194304},
        {std::string(251, 'a') + ".mp4", 123},
        {[&] {
             std::string s;
             while (s.size() < 250) s += umlaut;
             return s + ".mkv";
         }(),
         99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.size());
        const std::string temp = TOutputTarget::TempName(c.Name, c.Pid, 0xdeadbeefu, 255);
        EXPECT_LE(temp.size(), 255u);
        EXPECT_EQ(temp.front(), '.');
        EXPECT_TRUE(QString::fromUtf8(temp.c_str()).toUtf8() == QByteArray(temp.c_str()))
            << "a split character";
        pid_t owner = 0;
        EXPECT_TRUE(TOutputTarget::TempOwner(temp, owner));
        EXPECT_EQ(owner, c.Pid);
        if (c.Name.size() <= 200) {
            EXPECT_EQ(temp.compare(1, c.Name.size(), c.Name), 0);
        }
    }
    pid_t owner = 0;
    for (const char* other : {".a.mp4.deadbeef.part", "a.mp4.1-deadbeef.part", ".a.mp4.1-deadbeef.mp4",
                              ".a.mp4.x1-deadbeef.part", ".a.mp4.1-deadbeeg.part", ".1-deadbeef.part"})
        EXPECT_FALSE(TOutputTarget::TempOwner(other, owner)) << other;
}

TEST(OutputTarget, AbandonedOnlyWhenItsProcessIsGoneAndNobodyHoldsIt) {
    testsupport::TempDir dir;
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForStarted());
    const pid_t deadPid = static_cast<pid_t>(gone.processId());  // 0 once the end is seen
    ASSERT_TRUE(gone.waitForFinished());
    const auto make = [&](const std::string& name) {
        const std::string path = Utf8(dir.Path()) + name;
        EXPECT_TRUE(jobtest::WriteText(QString::fromStdString(path), "partial"));
        return path;
    };
    const std::string dead = make(TOutputTarget::TempName("a.mp4", deadPid, 1, 255));
    const std::string mine = make(TOutputTarget::TempName("b.mp4", ::getpid(), 2, 255));
    const std::string foreign = make(".c.mp4.12345678.part");
    EXPECT_TRUE(TOutputTarget::IsAbandonedTemp(dead));
    EXPECT_FALSE(TOutputTarget::IsAbandonedTemp(mine));
    EXPECT_FALSE(TOutputTarget::IsAbandonedTemp(foreign));
    // A live target holds its file: never abandoned, whatever its name says.
    TOutputTarget target(Utf8(dir.File("d.mp4")));
    target.Create("d.mp4");
    const std::string held = target.TempPath();
    ASSERT_FALSE(held.empty());
    const std::string renamed = Utf8(dir.Path()) + TOutputTarget::TempName("d.mp4", deadPid, 3, 255);
    ASSERT_EQ(::link(held.c_str(), renamed.c_str()), 0);
    EXPECT_FALSE(TOutputTarget::IsAbandonedTemp(renamed));
    target.Discard();
    EXPECT_TRUE(TOutputTarget::IsAbandonedTemp(renamed));
}

// Stopping a batch: the finished task's result replaces the old one, the stopped one is kept as
// incomplete (playable) beside the old file it never replaces, the task that never started leaves
// the old file alone.
TEST(EncoderSafety, StopKeepsEarlierResultsAndAPlayableIncompleteOutput) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    encoder.SetTriggerEventInMainThread(false);
    encoder.SetProgressInterval(100);
    std::atomic<bool> secondUnderway{false};
    std::atomic<int> terminated{0};
    encoder.SetOnProgress([&](TFFBaseComponent*, PProgressInfo info) {
        if (info->TaskIndex == 1 && info->CurrentDuration > 500000) secondUnderway = true;
    });
    encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo&) { ++terminated; });
    TInputOptions realTime;
    realTime.ExtOptions = "re=1";
    for (int i = 0; i < 3; ++i) {
        const QString out = dir.File(QString("out%1.mkv").arg(i));
        ASSERT_TRUE(jobtest::WriteText(out, "old"));
        TInputOptions* in = i == 1 ? &realTime : nullptr;  // the second one runs long enough to be stopped
        ASSERT_EQ(encoder.AddTask(Utf8(SmallClip()), in), i) << encoder.LastError();
        ASSERT_TRUE(encoder.SetOutputFile(i, Utf8(out))) << encoder.LastError();
    }
    encoder.StartTask(1);
    QElapsedTimer timer;
    timer.start();
    while (!secondUnderway && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(secondUnderway);
    encoder.Stop(true);
    while (terminated < 4 && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    EXPECT_NEAR(testsupport::ProbeValue(dir.File("out0.mkv"), "format=duration").toDouble(), 2.0, 0.2);
    EXPECT_EQ(jobtest::ReadText(dir.File("out1.mkv")), "old");
    const double stopped =
        testsupport::ProbeValue(dir.File("out1.incomplete.mkv"), "format=duration").toDouble();
    EXPECT_GT(stopped, 0.3);
    EXPECT_LT(stopped, 1.9);
    EXPECT_EQ(jobtest::ReadText(dir.File("out2.mkv")), "old");
    EXPECT_TRUE(HiddenParts(dir).isEmpty());
}

// Queued tasks hold no descriptors: a batch far larger than the descriptor limit converts.
TEST(EncoderSafety, BatchLargerThanTheDescriptorLimitConverts) {
    constexpr int kTasks = 100;
    const QString source = jobtest::MonoWav();
    ASSERT_FALSE(source.isEmpty());
    testsupport::TempDir dir;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    int finished = 0, failed = 0;
    {
        TFFEncoder encoder;
        encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& info) {
            if (info.TaskIndex >= 0) (info.Finished ? finished : failed)++;
        });
        for (int i = 0; i < kTasks; ++i) {
            TOutputOptions out;
            out.AudioCodec = "pcm_s16le";
            ASSERT_EQ(encoder.AddTask(Utf8(source)), i) << encoder.LastError();
            ASSERT_TRUE(encoder.SetOutputFile(i, Utf8(dir.File(QString("%1.wav").arg(i))), &out))
                << i << ": " << encoder.LastError();
        }
        encoder.StartTask(0);
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(finished, kTasks);
    EXPECT_EQ(failed, 0);
}

// The first tasks keep the file they probed open for their run; a file replaced under the same
// name meanwhile is the one read.
TEST(EncoderSafety, SourceReplacedAfterSetUpIsReadAnew) {
    testsupport::TempDir dir;
    const QString source = dir.File("in.wav");
    ASSERT_TRUE(
        QFile::copy(testsupport::Fixture(
                        "safety_mono_3s.wav",
                        {"-f", "lavfi", "-i", "sine=frequency=300:duration=3:sample_rate=22050", "-ac", "1"}),
                    source));
    int finished = 0;
    {
        TFFEncoder encoder;
        encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& info) {
            if (info.TaskIndex >= 0 && info.Finished) ++finished;
        });
        TOutputOptions out;
        out.AudioCodec = "pcm_s16le";
        ASSERT_EQ(encoder.AddTask(Utf8(source)), 0) << encoder.LastError();
        ASSERT_TRUE(encoder.SetOutputFile(0, Utf8(dir.File("out.wav")), &out)) << encoder.LastError();
        const QString shorter = dir.File("shorter.wav");
        ASSERT_TRUE(QFile::copy(jobtest::MonoWav(), shorter));
        ASSERT_EQ(::rename(shorter.toUtf8().constData(), source.toUtf8().constData()), 0);
        encoder.StartTask(0);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_NEAR(testsupport::ProbeValue(dir.File("out.wav"), "format=duration").toDouble(), 1.0, 0.1);
}

// ---- inputs the engine refuses ----

TEST(JobSafety, PipesAndFoldersAreRefusedAsInputs) {
    testsupport::TempDir dir;
    const QString fifo = dir.File("pipe.mkv");
    ASSERT_EQ(::mkfifo(Utf8(fifo).c_str(), 0600), 0);
    for (const QString& name : {fifo, dir.Path()}) {
        auto job = NewJob();
        EXPECT_FALSE(job->OpenInput(Utf8(name)));  // returns at once: nothing is opened
        EXPECT_NE(job->LastError().find("not a regular file"), std::string::npos) << job->LastError();
    }
}

// File names are bytes: one that is not UTF-8 opens and converts.
TEST(JobSafety, NonUtf8FileNamesConvert) {
    testsupport::TempDir dir;
    const std::string source = Utf8(dir.Path()) + "caf\xe9.wav";  // Latin-1 é
    const QByteArray clip = jobtest::ReadText(jobtest::MonoWav());
    FILE* file = std::fopen(source.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(clip.constData(), 1, clip.size(), file), static_cast<size_t>(clip.size()));
    std::fclose(file);
    const std::string out = Utf8(dir.Path()) + "r\xe9sultat.wav";
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(source)) << job->LastError();
    job->SetOption("acodec", "pcm_s16le");
    ASSERT_EQ(job->OpenOutput(out, false), 0) << job->LastError();
    const TRun run = RunNow(*job);
    EXPECT_TRUE(run.Finished) << run.Text;
    EXPECT_EQ(::access(out.c_str(), R_OK), 0);
}

// ---- outputs that must not be called finished ----

TEST(JobSafety, CodecsTheContainerCannotCarryAreRefusedAtSetUp) {
    struct TCase {
        const char* File;
        const char* Option;
        const char* Codec;
        bool Refused;
    } cases[] = {
        {"out.wav", "acodec", "aac", true},
        {"out.avi", "vcodec", "libx265", true},
        {"out.mp4", "acodec", "pcm_s16le", true},
        {"out.mp4", "acodec", "aac", false},
    };
    testsupport::TempDir dir;
    for (const TCase& c : cases) {
        auto job = NewJob();
        ASSERT_TRUE(job->OpenInput(Utf8(SmallClip())));
        job->SetOption(c.Option, c.Codec);
        const bool opened = job->OpenOutput(Utf8(dir.File(c.File)), false) == 0;
        EXPECT_EQ(opened, !c.Refused) << c.File << " " << c.Codec << ": " << job->LastError();
        if (c.Refused) {
            EXPECT_NE(job->LastError().find("playably"), std::string::npos) << job->LastError();
        }
    }
}

// Files the check reads back, and what it says about them.
TEST(OutputCheck, NamesWhatIsWrongWithAnOutput) {
    testsupport::TempDir dir;
    const QString good = SmallClip();
    const QString empty = dir.File("empty.mkv");
    ASSERT_TRUE(jobtest::WriteText(empty, ""));
    const QString ts = testsupport::Fixture(
        "safety_v.ts",
        {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=2", "-c:v", "mpeg2video"});
    const QString cut = dir.File("cut.ts");
    ASSERT_TRUE(jobtest::WriteText(cut, jobtest::ReadText(ts).left(1024)));
    const QString silent = testsupport::Fixture("safety_a.wav", {"-f", "lavfi", "-i", "sine=duration=1"});
    // DV has no times of its own, and more than the tail that is read of a large file.
    const QString dv = testsupport::Fixture(
        "safety_5s.dv", {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=5", "-f", "lavfi", "-i",
                         "sine=sample_rate=48000:duration=5", "-target", "pal-dv"});
    struct TCase {
        QString File;
        TOutputExpectation Expected;
        const char* Problem;  // part of the text; empty: sound
    } cases[] = {
        {good, {true, true, 2000000}, ""},
        {good, {true, true, 4000000}, "lasts 00:00:02.000 instead of about 00:00:04.000"},
        {good, {true, true, 2800000}, ""},  // within the tolerance
        {empty, {true, false, -1}, "cannot be read back"},
        {cut, {true, false, 2000000}, "lasts 00:00:00.0"},  // a damaged first picture, and nothing after
        {silent, {true, true, -1}, "no video stream"},
        {dv, {true, true, 5000000}, ""},
        {dv, {true, true, 7000000}, "lasts 00:00:05.000 instead of about 00:00:07.000"},
    };
    for (const TCase& c : cases) {
        TOutputCheck check(Utf8(c.File), "shown.mkv");
        const std::string problem = check.Problem(c.Expected);
        if (*c.Problem == '\0') {
            EXPECT_EQ(problem, "") << Utf8(c.File) << " " << check.Duration();
        } else {
            EXPECT_EQ(problem.rfind("shown.mkv: ", 0), 0u) << Utf8(c.File) << ": " << problem;
            EXPECT_NE(problem.find(c.Problem), std::string::npos)
                << Utf8(c.File) << ": " << problem << " " << check.Duration();
        }
    }
}

// A start past the end gives no picture: the task fails and says why, and nothing takes the
// final name.
TEST(JobSafety, EmptyOutputFailsWithAReason) {
    testsupport::TempDir dir;
    const QString out = dir.File("tiny.mkv");
    auto job = NewJob();
    job->SetOption("ss", "5");
    ASSERT_TRUE(job->OpenInput(Utf8(SmallClip())));
    job->SetOption("an", "1");
    job->SetOption("vcodec", "mpeg4");
    ASSERT_EQ(job->OpenOutput(Utf8(out), false), 0) << job->LastError();
    const TRun run = RunNow(*job);
    EXPECT_TRUE(run.Failed);
    EXPECT_NE(run.Text.find(Utf8(out) + ": the output"), std::string::npos) << run.Text;
    EXPECT_FALSE(QFileInfo::exists(out));
}

// A source cut short converts what it has, and the task says where it ends.
TEST(JobSafety, TruncatedSourceFinishesWithAWarning) {
    testsupport::TempDir dir;
    const QString whole = testsupport::Fixture(
        "safety_4s.mkv",
        {"-f", "lavfi", "-i", "sine=duration=4:sample_rate=22050", "-ac", "1", "-c:a", "pcm_s16le"});
    const QString cut = dir.File("cut.mkv");
    const QByteArray bytes = jobtest::ReadText(whole);
    ASSERT_TRUE(jobtest::WriteText(cut, bytes.left(bytes.size() / 2)));
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(cut)));
    job->SetOption("acodec", "pcm_s16le");
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("out.wav")), false), 0) << job->LastError();
    const TRun run = RunNow(*job);
    EXPECT_TRUE(run.Finished) << run.Text;
    EXPECT_NE(job->WarningText().find("the source ends early, at 00:00:01.9"), std::string::npos)
        << job->WarningText();
}

// ---- stopping never hangs on an output that stopped taking data ----

TEST(JobSafety, StopEndsAWriteThatNoLongerProgresses) {
    // The peer never reads: once the socket buffers are full every write blocks.
    jobtest::SilentServer server;
    const std::string address = "tcp://127.0.0.1:" + std::to_string(server.Port());
    const QString source = testsupport::Fixture(
        "safety_10s.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=10", "-c:v", "mpeg4"});
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(source)));
    job->SetOption("f", "nut");
    job->SetOption("vcodec", "rawvideo");
    ASSERT_EQ(job->OpenOutput(address, false), 0) << job->LastError();
    std::atomic<bool> writing{false};
    job->Callbacks().OnProgress = [&](TCustomFFmpeg&, const TProgressInfo&) { writing = true; };
    job->SetProgressInterval(1);
    ASSERT_TRUE(job->Start(true, 3));
    job->ResumeWorker();
    QElapsedTimer timer;
    timer.start();
    while (!writing && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(writing);
    // Long enough for every buffer between the two ends to fill.
    while (timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer stopping;
    stopping.start();
    job->Stop(true);
    EXPECT_TRUE(job->Terminated());
    EXPECT_LT(stopping.elapsed(), 3 * TCustomFFmpeg::kStopWriteGrace / 1000);
}

}  // namespace
