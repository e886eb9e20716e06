// The encoder component's own rules: guards, limits, task list, and the order and threads of
// its termination events. The tasks here fail at their start (no output) or never run, so
// these cases do not depend on a conversion.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/encoder/FFEncoder.h"
#include "support/TestSupport.h"

namespace {

// Path of a 96x64, one-second, 10 frames a second mpeg4 clip made through testsupport::Fixture.
std::string SmallClip() {
    return testsupport::Fixture(
               "encoder_small.mkv",
               {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=1", "-c:v", "mpeg4"})
        .toStdString();
}

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Every termination record, in delivery order, with the thread it came on.
struct TerminateLog {
    std::vector<TTerminateInfo> Events;
    std::vector<bool> OnMain;
    void Attach(TFFEncoder& encoder) {
        // Records each event with whether it came on the main thread; Events and OnMain stay in
        // step.
        encoder.SetOnTerminate([this](TFFBaseComponent*, const TTerminateInfo& info) {
            Events.push_back(info);
            OnMain.push_back(OnMainThread());
        });
    }
    std::vector<int> Indexes() const {
        std::vector<int> result;
        for (const auto& e : Events) result.push_back(e.TaskIndex);
        return result;
    }
};

// Dispatches the main thread's events until done() holds; false after 20 s.
template <class Pred>
bool WaitUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) return false;
        // Each pass dispatches events for at most 5 ms, so queued terminations are delivered while
        // waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

TEST(EncoderComponent, ProgressIntervalOfHundredOrLessIsStoredAsHundred) {
    struct Case {
        int Given, Stored;
    } cases[] = {{50, 100}, {100, 100}, {-7, 100}, {101, 101}, {1000, 1000}};
    TFFEncoder encoder;
    EXPECT_EQ(encoder.ProgressInterval(), 500);
    for (const auto& c : cases) {
        encoder.SetProgressInterval(c.Given);
        EXPECT_EQ(encoder.ProgressInterval(), c.Stored) << c.Given;
    }
}

TEST(EncoderComponent, DefaultsAndBaseTexts) {
    TFFEncoder encoder;
    EXPECT_FALSE(encoder.Preview());
    EXPECT_FALSE(encoder.PreviewBitmap());
    EXPECT_EQ(encoder.ThreadPriority(), tpNormal);
    EXPECT_TRUE(encoder.TriggerEventInMainThread());
    EXPECT_EQ(encoder.TasksCount(), 0);
    EXPECT_EQ(encoder.About(), "");
    EXPECT_FALSE(encoder.Version().empty());
}

TEST(EncoderComponent, EveryTaskOperationRaisesOnceStarted) {
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(clip), 0) << encoder.LastError();
    encoder.StartTask(0);  // the task fails at once: it has no output
    encoder.SetProgressInterval(200);
    // The text before the guarded calls, so it can be compared afterwards.
    const std::string before = encoder.LastError();

    struct Case {
        const char* Operation;
        std::function<void()> Call;
    } cases[] = {
        {"AddTask", [&] { encoder.AddTask(clip); }},
        {"AddInputFile", [&] { encoder.AddInputFile(0, clip); }},
        {"SetOutputFile", [&] { encoder.SetOutputFile(0, "/tmp/never.mkv"); }},
        {"RemoveTask", [&] { encoder.RemoveTask(0); }},
        {"StartTask", [&] { encoder.StartTask(1); }},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Operation << " did not raise";
        } catch (const EEngineError& e) {
            // The message is built from each operation's own name.
            EXPECT_EQ(std::string(e.what()), std::string("Cannot ") + c.Operation + " while working.");
        }
    }
    // The guard's text is raised, not stored.
    EXPECT_EQ(encoder.LastError(), before);
    EXPECT_EQ(encoder.TasksCount(), 1);
}

TEST(EncoderComponent, TwentyFirstInputOrOutputIsRefused) {
    const std::string clip = SmallClip();
    testsupport::TempDir dir;
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(clip), 0) << encoder.LastError();
    // AddTask counts as the first input, so 19 more make 20 and the next one is refused.
    for (int i = 0; i < 19; ++i)
        ASSERT_TRUE(encoder.AddInputFile(0, clip)) << i << ": " << encoder.LastError();
    EXPECT_FALSE(encoder.AddInputFile(0, clip));
    EXPECT_EQ(encoder.LastError(), "max input files 20 reached");

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(encoder.SetOutputFile(0, dir.File(QString("out%1.mkv").arg(i)).toStdString()))
            << i << ": " << encoder.LastError();
    // A refused output does not create its file.
    EXPECT_FALSE(encoder.SetOutputFile(0, dir.File("out20.mkv").toStdString()));
    EXPECT_EQ(encoder.LastError(), "max output files 20 reached");
    EXPECT_FALSE(QFileInfo::exists(dir.File("out20.mkv")));
}

TEST(EncoderComponent, FailedAdditionsReturnTheirTextAndKeepTheList) {
    testsupport::TempDir dir(true);
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    // A failed AddTask returns -1, sets LastError and adds no task.
    EXPECT_EQ(encoder.AddTask(dir.File("missing.mkv").toStdString()), -1);
    EXPECT_FALSE(encoder.LastError().empty());
    EXPECT_EQ(encoder.TasksCount(), 0);

    TInputOptions bad;
    // An unknown option must be rejected with its name in the text.
    bad.ExtOptions = "foo=1";
    EXPECT_EQ(encoder.AddTask(clip, &bad), -1);
    EXPECT_NE(encoder.LastError().find("foo"), std::string::npos) << encoder.LastError();
    EXPECT_EQ(encoder.TasksCount(), 0);

    ASSERT_EQ(encoder.AddTask(clip), 0);
    EXPECT_FALSE(encoder.SetOutputFile(0, dir.File("no such folder/out.mkv").toStdString()));
    EXPECT_FALSE(encoder.LastError().empty());
}

TEST(EncoderComponent, InputRecordReceivesTheFileNameWhenEmpty) {
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    TInputOptions options;
    ASSERT_EQ(encoder.AddTask(clip, &options), 0) << encoder.LastError();
    // The caller's empty FileName is filled with the path that was added.
    EXPECT_EQ(options.FileName, clip);
}

TEST(EncoderComponent, RemoveTaskMovesLaterTasksDown) {
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(encoder.AddTask(clip), i);
    encoder.RemoveTask(1);
    EXPECT_EQ(encoder.TasksCount(), 2);
    // After removing task 1 of three, only indexes 0 and 1 remain, and a new task takes index 2.
    EXPECT_THROW(encoder.RemoveTask(2), std::out_of_range);
    EXPECT_THROW(encoder.AddInputFile(5, clip), std::out_of_range);
    EXPECT_EQ(encoder.AddTask(clip), 2);
}

TEST(EncoderComponent, SynchronousRunDeliversEveryEventInOrderBeforeReturning) {
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    TerminateLog log;
    log.Attach(encoder);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(encoder.AddTask(clip), i);
    // With 0, every event has arrived by the time StartTask returns.
    encoder.StartTask(0);
    // Each task fails at once for lack of an output, then a closing record with index -1 comes
    // last.
    EXPECT_EQ(log.Indexes(), (std::vector<int>{0, 1, 2, -1}));
    ASSERT_EQ(log.Events.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(log.Events[i].Finished);
        EXPECT_TRUE(log.Events[i].Exception);
        EXPECT_EQ(log.Events[i].ExceptionMsg, "At least one output file must be specified");
    }
    // The closing record is finished and carries no exception, even though every task failed.
    EXPECT_TRUE(log.Events[3].Finished);
    EXPECT_FALSE(log.Events[3].Exception);
    EXPECT_EQ(log.Events[3].ExceptionMsg, "");
    EXPECT_TRUE(encoder.AllDone());
}

TEST(EncoderComponent, EmptyBatchStillCloses) {
    // With no tasks, both 0 and 2 end with only the closing record.
    for (int n : {0, 2}) {
        TFFEncoder encoder;
        TerminateLog log;
        log.Attach(encoder);
        encoder.StartTask(n);
        ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); })) << n;
        EXPECT_EQ(log.Indexes(), (std::vector<int>{-1})) << n;
    }
}

TEST(EncoderComponent, AsynchronousTerminationsArriveOnTheMainThreadClosingLast) {
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    TerminateLog log;
    log.Attach(encoder);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(encoder.AddTask(clip), i);
    // Tasks may end in any order, so the indexes are sorted before comparing; only the closing
    // record must come last.
    encoder.StartTask(2);
    ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); }));
    ASSERT_EQ(log.Events.size(), 6u);
    EXPECT_EQ(log.Events.back().TaskIndex, -1);
    std::vector<int> tasks = log.Indexes();
    tasks.pop_back();
    std::sort(tasks.begin(), tasks.end());
    EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3, 4}));
    for (bool onMain : log.OnMain) EXPECT_TRUE(onMain);
}

TEST(EncoderComponent, WithoutMainThreadDeliveryTerminationsComeOnAnotherThread) {
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    // Events now come on other threads, so the handler guards its vector with the mutex.
    encoder.SetTriggerEventInMainThread(false);
    std::mutex lock;
    std::vector<bool> onMain;
    encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo&) {
        std::lock_guard guard(lock);
        onMain.push_back(OnMainThread());
    });
    for (int i = 0; i < 2; ++i) ASSERT_EQ(encoder.AddTask(clip), i);
    encoder.StartTask(1);
    ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); }));
    std::lock_guard guard(lock);
    // Two task records plus the closing one.
    ASSERT_EQ(onMain.size(), 3u);
    for (bool main : onMain) EXPECT_FALSE(main);
}

// The hook fires once for each input opened, during AddTask and during AddInputFile alike, on the
// calling thread.
TEST(EncoderComponent, BeforeFindStreamInfoFiresDuringAddTaskWithTheJob) {
    const std::string clip = SmallClip();
    TFFEncoder encoder;
    int calls = 0;
    encoder.SetOnBeforeFindStreamInfo([&](TCustomFFmpeg* sender, AVFormatContext* context) {
        ++calls;
        EXPECT_NE(sender, nullptr);
        EXPECT_NE(context, nullptr);
        EXPECT_TRUE(OnMainThread());
    });
    ASSERT_EQ(encoder.AddTask(clip), 0);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(encoder.AddInputFile(0, clip));
    EXPECT_EQ(calls, 2);
}

TEST(EncoderComponent, StopRightAfterStartTerminatesTheUnstartedTasksUnfinished) {
    const std::string clip = SmallClip();
    testsupport::TempDir dir;
    TerminateLog log;
    {
        TFFEncoder encoder;
        log.Attach(encoder);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(encoder.AddTask(clip), i);
            ASSERT_TRUE(encoder.SetOutputFile(i, dir.File(QString("out%1.mkv").arg(i)).toStdString()))
                << encoder.LastError();
        }
        // One task runs (it may even finish); the other two are never started.
        encoder.StartTask(1);
        encoder.Stop(true);
        ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); }));
        ASSERT_EQ(log.Events.size(), 4u);
        EXPECT_EQ(log.Events.back().TaskIndex, -1);
        // The last record is the closing one, so it is left out.
        for (size_t i = 0; i + 1 < log.Events.size(); ++i) {
            EXPECT_FALSE(log.Events[i].Exception) << log.Events[i].ExceptionMsg;
            if (log.Events[i].TaskIndex != 0) {
                EXPECT_FALSE(log.Events[i].Finished);
            }
        }
    }
    // Unstarted tasks leave no empty output behind once the encoder is gone.
    EXPECT_FALSE(QFileInfo::exists(dir.File("out1.mkv")));
    EXPECT_FALSE(QFileInfo::exists(dir.File("out2.mkv")));
}

namespace {
// Stands in for the decoder of the playback library, counting its lives.
struct CountedDecoder {
    // Counts live instances across the whole test program, so it must be back to zero when each
    // test ends.
    static inline int Alive = 0;
    CountedDecoder() { ++Alive; }
    ~CountedDecoder() { --Alive; }
    int Probes = 0;
};
}  // namespace

TEST(EncoderComponent, DecoderIsCreatedOnceOnFirstUseAndFreedWithTheEncoder) {
    {
        TFFEncoder encoder;
        EXPECT_EQ(CountedDecoder::Alive, 0);
        // Decoder<T>() makes one T on first use and returns the same instance after that; it is
        // destroyed with the encoder.
        encoder.Decoder<CountedDecoder>().Probes++;
        encoder.Decoder<CountedDecoder>().Probes++;
        EXPECT_EQ(CountedDecoder::Alive, 1);
        EXPECT_EQ(encoder.Decoder<CountedDecoder>().Probes, 2);
    }
    EXPECT_EQ(CountedDecoder::Alive, 0);
}

TEST(EncoderComponent, AThrowingTerminateHandlerDoesNotStopTheBatch) {
    const std::string clip = SmallClip();
    for (int n : {0, 1}) {
        TFFEncoder encoder;
        std::vector<int> seen;
        encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& info) {
            seen.push_back(info.TaskIndex);
            throw std::runtime_error("handler failed");
        });
        for (int i = 0; i < 2; ++i) ASSERT_EQ(encoder.AddTask(clip), i);
        // The handler's exception must not escape StartTask. Every task is still reported, and the
        // closing record still comes, on the synchronous and the threaded path alike.
        EXPECT_NO_THROW(encoder.StartTask(n));
        ASSERT_TRUE(WaitUntil([&] { return encoder.AllDone(); })) << n;
        EXPECT_EQ(seen, (std::vector<int>{0, 1, -1})) << n;
    }
}
