// The encoder component running real conversions: event order and threads of a synchronous
// batch, the bound on tasks running at once, and stopping a batch in the middle.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/encoder/FFEncoder.h"
#include "support/TestSupport.h"

namespace {

// Returns the path of a fixture named by the clip's length, with generator arguments for a 128x96
// test picture at 25 fps and a 440 Hz sine at 22050 Hz, coded as mpeg4 and pcm_s16le. For example,
// Clip(2) names "encoder_run_2s.mkv", whose arguments ask for 50 video frames. Tests that use
// Clip(10) with "re" rely on that length to keep tasks running long enough to stop them.
std::string Clip(int seconds) {
    return testsupport::Fixture(
               QString("encoder_run_%1s.mkv").arg(seconds),
               {"-f", "lavfi", "-i", QString("testsrc=size=128x96:rate=25:duration=%1").arg(seconds), "-f",
                "lavfi", "-i", QString("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds),
                "-c:v", "mpeg4", "-c:a", "pcm_s16le"})
        .toStdString();
}

// Compares against the thread that owns the application object, so a QCoreApplication must exist;
// handlers store the result to show which thread delivered each event.
bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Polls the predicate and pumps the Qt event loop in slices of up to 5 ms. It returns false once
// more than timeoutMs has passed. With an always-false predicate it becomes a timed wait that
// still delivers queued events.
template <class Pred>
bool WaitUntil(Pred done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        // Events posted to the main thread are delivered only here, so without this call, handlers
        // routed to the main thread would never run while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// What the handlers saw, in order: 'P' progress, 'T' terminate, with task index and thread.
struct EventLog {
    // Only one of Progress and Terminate is meaningful, chosen by Kind; the other is
    // value-initialised.
    struct Entry {
        char Kind;
        int Task;
        bool OnMain;
        TProgressInfo Progress;
        TTerminateInfo Terminate;
    };
    // Guards all three containers because handlers may run on worker threads; the test takes it
    // too when it reads while tasks may still be running.
    std::mutex Lock;
    std::vector<Entry> Entries;
    std::set<int> Active;  // tasks that reported progress and have not terminated
    // Peak size of Active, checked after every progress report; tasks 0 and 1 both reporting
    // before either terminates gives 2.
    size_t MaxActive = 0;

    // Replaces the encoder's progress and terminate handlers, so it must come before tasks start;
    // a later SetOnProgress on the same encoder takes progress events away from the log.
    void Attach(TFFEncoder& encoder) {
        encoder.SetOnProgress([this](TFFBaseComponent*, PProgressInfo info) {
            std::lock_guard guard(Lock);
            Entries.push_back({'P', info->TaskIndex, OnMainThread(), *info, {}});
            Active.insert(info->TaskIndex);
            MaxActive = std::max(MaxActive, Active.size());
        });
        encoder.SetOnTerminate([this](TFFBaseComponent*, const TTerminateInfo& info) {
            std::lock_guard guard(Lock);
            Entries.push_back({'T', info.TaskIndex, OnMainThread(), {}, info});
            // The closing event has TaskIndex -1, which was never inserted, so erasing it does
            // nothing.
            Active.erase(info.TaskIndex);
        });
    }
    // Copies the termination records under the lock, in the order they arrived, including the
    // closing one.
    std::vector<TTerminateInfo> Terminations() {
        std::lock_guard guard(Lock);
        std::vector<TTerminateInfo> result;
        for (const auto& e : Entries)
            if (e.Kind == 'T') result.push_back(e.Terminate);
        return result;
    }
};

// Each AddTask must return the next index starting at 0, so the encoder has to be empty on entry.
// Task i writes out<i>.mkv, and inputLines go to every task's input as ExtOptions.
void AddTasks(TFFEncoder& encoder, const testsupport::TempDir& dir, const std::string& clip, int count,
              const std::string& inputLines = std::string()) {
    for (int i = 0; i < count; ++i) {
        TInputOptions in;
        in.ExtOptions = inputLines;
        ASSERT_EQ(encoder.AddTask(clip, &in), i) << encoder.LastError();
        TOutputOptions out;
        out.VideoCodec = "mpeg4";
        out.AudioCodec = "mp2";
        ASSERT_TRUE(encoder.SetOutputFile(i, dir.File(QString("out%1.mkv").arg(i)).toStdString(), &out))
            << encoder.LastError();
    }
}

}  // namespace

// With 0 the test reads log.Entries without waiting or locking, relying on every event having
// arrived before StartTask returns.
TEST(EncoderRun, SynchronousBatchReportsProgressThenTerminationPerTaskOnTheCallersThread) {
    testsupport::TempDir dir(true);
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    EventLog log;
    log.Attach(encoder);
    AddTasks(encoder, dir, Clip(2), 3);
    encoder.StartTask(0);

    // Per task: its progress reports, the last with FileIndex -1, then its termination; tasks in
    // order; then the closing event. All of it before StartTask returned.
    std::vector<char> shape;
    // expectedTask counts the tasks already terminated; sawFinalReport marks that the current task
    // sent its FileIndex -1 report. A run of P(0), P(0, FileIndex -1), T(0) leaves expectedTask at
    // 1 and sawFinalReport false.
    int expectedTask = 0;
    bool sawFinalReport = false;
    for (const auto& e : log.Entries) {
        EXPECT_TRUE(e.OnMain);
        // Task -1 is the batch's closing event, which must come only after all three tasks have
        // terminated.
        if (e.Task == -1) {
            EXPECT_EQ(expectedTask, 3);
            continue;
        }
        EXPECT_EQ(e.Task, expectedTask);
        if (e.Kind == 'P') {
            EXPECT_FALSE(sawFinalReport) << "progress after the final report";
            // Only a task's last report may carry FileIndex -1, because any progress after it
            // fails the check above.
            sawFinalReport = e.Progress.FileIndex == -1;
        } else {
            EXPECT_TRUE(sawFinalReport) << "task " << e.Task << " terminated without a final report";
            EXPECT_TRUE(e.Terminate.Finished) << e.Terminate.ExceptionMsg;
            sawFinalReport = false;
            ++expectedTask;
        }
    }
    ASSERT_FALSE(log.Entries.empty());
    EXPECT_EQ(log.Entries.back().Kind, 'T');
    EXPECT_EQ(log.Entries.back().Task, -1);
    EXPECT_TRUE(encoder.AllDone());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(testsupport::ProbeValue(dir.File(QString("out%1.mkv").arg(i)), "stream=codec_name", "v:0"),
                  "mpeg4");
}

// StartTask(2) returns at once, so the test polls AllDone instead of reading the log straight
// away.
TEST(EncoderRun, AtMostNTasksRunAtOnceAndTheClosingEventComesLast) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    EventLog log;
    log.Attach(encoder);
    // Read at the native rate so that the tasks overlap for certain.
    AddTasks(encoder, dir, Clip(1), 5, "re");
    encoder.StartTask(2);
    ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); }));

    // Held to the end of the test so that no late handler changes the log while it is being read.
    std::lock_guard guard(log.Lock);
    // The first check enforces the bound; the second shows that the slow "re" inputs really did
    // overlap.
    EXPECT_LE(log.MaxActive, 2u);
    EXPECT_EQ(log.MaxActive, 2u) << "the two tasks never overlapped";
    std::vector<int> terminated;
    for (const auto& e : log.Entries) {
        EXPECT_TRUE(e.OnMain);
        if (e.Kind == 'T') terminated.push_back(e.Task);
    }
    // Five tasks plus the closing event.
    ASSERT_EQ(terminated.size(), 6u);
    EXPECT_EQ(terminated.back(), -1);
    // With two tasks running, they may end in any order, while the closing event must stay last.
    // For example, {1,0,3,2,4,-1} sorts to {0,1,2,3,4,-1}.
    std::sort(terminated.begin(), terminated.end() - 1);
    EXPECT_EQ(terminated, (std::vector<int>{0, 1, 2, 3, 4, -1}));
}

TEST(EncoderRun, StopWithWaitEndsRunningTasksAndTerminatesUnstartedOnes) {
    testsupport::TempDir dir;
    // Owned by a pointer so that the encoder can be destroyed before the file checks.
    auto encoderOwner = std::make_unique<TFFEncoder>();
    TFFEncoder& encoder = *encoderOwner;
    encoder.SetProgressInterval(100);
    EventLog log;
    log.Attach(encoder);
    AddTasks(encoder, dir, Clip(10), 5, "re");
    encoder.StartTask(2);
    // Waits until exactly two tasks have reported progress without terminating, that is, both
    // slots are busy before Stop is called.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(log.Lock);
        return log.Active.size() == 2;
    }));
    encoder.Stop(true);
    ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); }));

    auto terms = log.Terminations();
    ASSERT_EQ(terms.size(), 6u);
    EXPECT_EQ(terms.back().TaskIndex, -1);
    std::set<int> seen;
    for (size_t i = 0; i + 1 < terms.size(); ++i) {
        seen.insert(terms[i].TaskIndex);
        // Stopped and never-started tasks alike are expected to report neither Finished nor an
        // exception.
        EXPECT_FALSE(terms[i].Finished) << terms[i].TaskIndex;
        EXPECT_FALSE(terms[i].Exception) << terms[i].ExceptionMsg;
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
    // The stopped tasks' outputs are finalised, playable and kept as incomplete; unstarted ones
    // leave no file once their jobs are gone.
    encoderOwner.reset();
    for (int i : {0, 1}) {
        EXPECT_FALSE(QFileInfo::exists(dir.File(QString("out%1.mkv").arg(i)))) << i;
        const QString out = dir.File(QString("out%1.incomplete.mkv").arg(i));
        EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "v:0"), "mpeg4") << i;
        // A duration under 9 s for a 10 s clip shows that the stop cut the output short.
        EXPECT_LT(testsupport::ProbeValue(out, "format=duration").toDouble(), 9.0);
    }
    for (int i : {2, 3, 4}) EXPECT_FALSE(QFileInfo::exists(dir.File(QString("out%1.mkv").arg(i)))) << i;
}

TEST(EncoderRun, PauseHoldsTheRunningTasksUntilResume) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    EventLog log;
    log.Attach(encoder);
    AddTasks(encoder, dir, Clip(2), 1, "re");
    encoder.StartTask(1);
    // Waits for the first event so that Pause lands on a task that is actually running.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(log.Lock);
        return !log.Entries.empty();
    }));
    encoder.Pause();
    EXPECT_TRUE(encoder.Paused());
    // Let anything already on its way arrive, then nothing more may come while paused.
    WaitUntil([] { return false; }, 300);
    size_t before;
    {
        std::lock_guard guard(log.Lock);
        before = log.Entries.size();
    }
    // During this 3 s window the count must not grow, although with a 100 ms interval a running
    // task would keep reporting.
    WaitUntil([] { return false; }, 3000);
    {
        std::lock_guard guard(log.Lock);
        EXPECT_EQ(log.Entries.size(), before);
    }
    EXPECT_FALSE(encoder.AllDone());
    encoder.Resume();
    ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); }));
    auto terms = log.Terminations();
    // The single task's termination plus the closing event.
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_TRUE(terms[0].Finished) << terms[0].ExceptionMsg;
}

TEST(EncoderRun, StopFromAProgressHandlerOfASynchronousBatch) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    EventLog log;
    log.Attach(encoder);
    bool stopped = false;
    // Replaces the log's progress handler, so the log records only terminations in this test. The
    // flag keeps Stop to one call, because more progress reports can arrive while the stop
    // proceeds.
    encoder.SetOnProgress([&](TFFBaseComponent*, PProgressInfo) {
        if (!stopped) {
            stopped = true;
            encoder.Stop(true);
        }
    });
    AddTasks(encoder, dir, Clip(10), 3, "re");
    encoder.StartTask(0);
    // Checked with no wait because the batch ran inside StartTask(0).
    EXPECT_TRUE(encoder.AllDone());
    auto terms = log.Terminations();
    // Three tasks plus the closing event.
    ASSERT_EQ(terms.size(), 4u);
    EXPECT_EQ(terms.back().TaskIndex, -1);
    std::set<int> seen;
    for (size_t i = 0; i + 1 < terms.size(); ++i) {
        seen.insert(terms[i].TaskIndex);
        EXPECT_FALSE(terms[i].Finished) << terms[i].TaskIndex;
        EXPECT_FALSE(terms[i].Exception) << terms[i].ExceptionMsg;
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    EXPECT_FALSE(QFileInfo::exists(dir.File("out0.mkv")));
    // Only task 0 had started, so only its output is expected under the .incomplete name.
    EXPECT_LT(testsupport::ProbeValue(dir.File("out0.incomplete.mkv"), "format=duration").toDouble(), 9.0);
}

// The log outlives the encoder, so handlers that fired after the destruction would still find
// valid storage and grow the count.
TEST(EncoderRun, DestroyingAnEncoderWithRunningTasksStopsThemAndDeliversNothingMore) {
    testsupport::TempDir dir;
    EventLog log;
    {
        TFFEncoder encoder;
        encoder.SetProgressInterval(100);
        log.Attach(encoder);
        AddTasks(encoder, dir, Clip(10), 3, "re");
        encoder.StartTask(2);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard guard(log.Lock);
            return log.Active.size() == 2;
        }));
    }
    size_t after;
    {
        std::lock_guard guard(log.Lock);
        after = log.Entries.size();
    }
    // Pumps events for 200 ms; anything the destroyed encoder had queued for the main thread would
    // arrive here.
    WaitUntil([] { return false; }, 200);
    std::lock_guard guard(log.Lock);
    EXPECT_EQ(log.Entries.size(), after);
    // Task 0 was among the two tasks running when the encoder was destroyed.
    EXPECT_FALSE(QFileInfo::exists(dir.File("out0.mkv")));
    EXPECT_LT(testsupport::ProbeValue(dir.File("out0.incomplete.mkv"), "format=duration").toDouble(), 9.0);
}

TEST(EncoderRun, AudioHookRunsOnTheWorkerOnlyForTasksThatAskedForIt) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    std::mutex lock;
    std::set<int> hookedTasks;
    int calls = 0, onMain = 0, emptySamples = 0;
    encoder.SetOnAudioHook([&](TFFBaseComponent* sender, int task, const int64_t, uint8_t* sample, int size,
                               int rate, int channels, int) {
        std::lock_guard guard(lock);
        ++calls;
        hookedTasks.insert(task);
        if (OnMainThread()) ++onMain;
        // Counts calls whose buffer does not match the fixture's audio: null, empty, a rate other
        // than 22050 or a channel count other than 1.
        if (!sample || size <= 0 || rate != 22050 || channels != 1) ++emptySamples;
        EXPECT_EQ(sender, &encoder);
    });
    const std::string clip = Clip(1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(encoder.AddTask(clip), i) << encoder.LastError();
        TOutputOptions out;
        out.VideoCodec = "mpeg4";
        out.AudioCodec = "mp2";
        // Only task 1 asks for the hook, so hookedTasks must end up as {1}.
        out.AudioHook = i == 1;
        ASSERT_TRUE(encoder.SetOutputFile(i, dir.File(QString("out%1.mkv").arg(i)).toStdString(), &out))
            << encoder.LastError();
    }
    encoder.StartTask(1);
    ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); }));
    std::lock_guard guard(lock);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(hookedTasks, std::set<int>{1});
    // Every hook call is expected on a worker thread.
    EXPECT_EQ(onMain, 0);
    EXPECT_EQ(emptySamples, 0);
}

TEST(EncoderRun, StartOrderDecidesWhichTaskRunsFirstAndKeepsTheIndexes) {
    testsupport::TempDir dir(true);
    const struct {
        const char* Name;
        std::vector<int> Order;
        std::vector<int> Expected;  // the tasks in the order they terminate, one at a time
    } cases[] = {
        {"a permutation", {2, 0, 1}, {2, 0, 1}},
        {"not a permutation: index order", {2, 2, 1}, {0, 1, 2}},
        {"out of range: index order", {0, 1, 3}, {0, 1, 2}},
        {"none: index order", {}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFFEncoder encoder;
        EventLog log;
        log.Attach(encoder);
        AddTasks(encoder, dir, Clip(1), 3);
        // As the cases show, a permutation is used as given, while duplicates, out-of-range
        // indexes and an empty list fall back to index order. For example, {2,2,1} lacks 0 and so
        // runs 0,1,2.
        encoder.SetStartOrder(c.Order);
        // Synchronous, so tasks run one at a time and the termination order is the start order.
        encoder.StartTask(0);
        std::vector<int> ended;
        for (const TTerminateInfo& t : log.Terminations())
            if (t.TaskIndex >= 0) {
                EXPECT_TRUE(t.Finished) << t.ExceptionMsg;
                ended.push_back(t.TaskIndex);
            }
        EXPECT_EQ(ended, c.Expected);
    }
}
