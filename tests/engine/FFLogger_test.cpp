/*
 * Tests that route library log output through the engine logger: each case hooks the library's log
 * callback, sets a handler that records every delivered line with its sender, thread, level and
 * whether it ran in the main thread, and then calls av_log directly. The cases cover joining
 * fragments into whole lines, prefixes for library objects, summaries of repeated lines, level
 * filtering and level mapping in both directions, per-thread buffering, main-thread delivery and
 * the single-instance rule. SetUp flushes before it sets the handler, so nothing the flush emits
 * lands among the recorded lines.
 */
#include "engine/core/FFLogger.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CoreThreads.h"
#include "engine/core/EngineError.h"
#include "engine/core/MainThread.h"
#include "engine/core/ManualResetEvent.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

namespace {

// One delivered line as the handler saw it. InMainThread is taken inside the handler, so it
// records the delivering thread, while ThreadID is the thread that logged.
struct TLine {
    const void* Sender;
    TThreadID ThreadID;
    TLogLevel Level;
    std::string Text;
    bool InMainThread;
};

class FFLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TFFLogger& logger = TFFLogger::Instance();
        // Handlers run in the main thread unless a case turns this off; the multi-thread cases
        // check both settings.
        logger.SetTriggerEventInMainThread(true);
        logger.SetLogLevel(llInfo);
        logger.HookLibraryLog();
        // Forget what earlier tests printed: a null "%s" resets the previous-line memory.
        TFFLogger::FlushLibraryLog();
        // The handler may run while a test thread reads the list, so both sides take mutex_.
        logger.SetOnLog([this](const void* sender, TThreadID id, TLogLevel level, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({sender, id, level, text, IsMainThread()});
        });
    }
    void TearDown() override {
        // The handler is cleared first, so nothing is recorded into a fixture that is going away;
        // then the level and the hook are restored for the tests that do not use the fixture.
        TFFLogger::Instance().SetOnLog(nullptr);
        TFFLogger::Instance().SetLogLevel(llInfo);
        TFFLogger::UnhookLibraryLog();
    }
    // Copies the texts under the lock. Some cases then read lines_ directly, but only after every
    // logging thread has finished.
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const TLine& l : lines_) texts.push_back(l.Text);
        return texts;
    }

    std::mutex mutex_;
    std::vector<TLine> lines_;
};

using Lines = std::vector<std::string>;

// Fragments without a newline are held back. Nothing is delivered until "c\n" ends the line, then
// "abc" arrives once, with the logger itself as sender, the logging thread's id, and AV_LOG_INFO
// mapped to llInfo.
TEST_F(FFLoggerTest, PartialMessagesOnOneThreadMakeOneLine) {
    av_log(nullptr, AV_LOG_INFO, "a");
    av_log(nullptr, AV_LOG_INFO, "b");
    EXPECT_TRUE(Texts().empty());
    av_log(nullptr, AV_LOG_INFO, "c\n");
    EXPECT_EQ(Texts(), Lines({"abc"}));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].Sender, &TFFLogger::Instance());
    EXPECT_EQ(lines_[0].ThreadID, CurrentThreadID());
    EXPECT_EQ(lines_[0].Level, llInfo);
}

// A message is cut at each newline. The trailing "thi" waits and is completed by the next
// message's "rd", and all three lines keep the warning level.
TEST_F(FFLoggerTest, OneMessageWithSeveralLinesGivesEachLine) {
    av_log(nullptr, AV_LOG_WARNING, "first\nsecond\nthi");
    av_log(nullptr, AV_LOG_WARNING, "rd\n");
    EXPECT_EQ(Texts(), Lines({"first", "second", "third"}));
    EXPECT_EQ(lines_[0].Level, llWarning);
}

// A library object: its class's item name and address start every new line, with the parent's
// first when the class names one.
struct TTestObject {
    // The class pointer must be the first member, because av_log reads an object's class from its
    // first pointer.
    const AVClass* Class;
    // Reached through the class's parent_log_context_offset; a null Parent gives no parent prefix.
    void* Parent;
};
// Builds a minimal class whose item name is its class name, through av_default_item_name. An
// offset of 0 tells the library that the class has no parent log context.
AVClass MakeClass(const char* name, int parentOffset) {
    AVClass c{};
    c.class_name = name;
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    c.parent_log_context_offset = parentOffset;
    return c;
}
const AVClass ParentClass = MakeClass("parent", 0);
// The child class points the library at TTestObject::Parent, so a child whose Parent is set gets
// its parent's prefix first.
const AVClass ChildClass = MakeClass("child", static_cast<int>(offsetof(TTestObject, Parent)));

// Prefixes go only at the start of a line. "hello " starts the line with the parent and child
// prefixes, and "world\n" continues it without another. The orphan's null parent leaves only its
// own prefix.
TEST_F(FFLoggerTest, LinesOfLibraryObjectsArePrefixedAtLineStart) {
    TTestObject parent{&ParentClass, nullptr};
    TTestObject child{&ChildClass, &parent};
    TTestObject orphan{&ChildClass, nullptr};
    av_log(&child, AV_LOG_INFO, "hello ");
    av_log(&child, AV_LOG_INFO, "world\n");
    av_log(&orphan, AV_LOG_INFO, "alone\n");
    EXPECT_EQ(Texts(), Lines({FormatText("[parent @ %p] [child @ %p]hello world", static_cast<void*>(&parent),
                                         static_cast<void*>(&child)),
                              FormatText("[child @ %p]alone", static_cast<void*>(&orphan))}));
}

// Each case clears the collected lines but not the logger's memory of the previous line. This does
// no harm, because the earlier case ended with "other", which differs from "same". Traced for 4
// copies: the first "same" is delivered, the next three are counted, and "other" first emits the
// summary with 3, then itself. With 2 copies the single repeat is dropped without a summary.
TEST_F(FFLoggerTest, RepeatedLinesAreSummarised) {
    struct TCase {
        int Copies;
        Lines Expected;
    };
    const TCase cases[] = {
        {1, {"same", "other"}},
        {2, {"same", "other"}},
        {4, {"same", "    Last message repeated 3 times", "other"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Copies);
        {
            std::lock_guard lock(mutex_);
            lines_.clear();
        }
        for (int i = 0; i < c.Copies; ++i) av_log(nullptr, AV_LOG_INFO, "same\n");
        av_log(nullptr, AV_LOG_INFO, "other\n");
        EXPECT_EQ(Texts(), c.Expected);
    }
}

TEST_F(FFLoggerTest, NullTextFlushesTheRepeatSummaryAndForgetsThePreviousLine) {
    // Three equal lines leave two counted repeats. The flush delivers that summary and forgets
    // "x", so the next "x" is delivered again rather than counted.
    for (int i = 0; i < 3; ++i) av_log(nullptr, AV_LOG_INFO, "x\n");
    TFFLogger::FlushLibraryLog();
    av_log(nullptr, AV_LOG_INFO, "x\n");
    EXPECT_EQ(Texts(), Lines({"x", "    Last message repeated 2 times", "x"}));
}

// Setting the engine level also sets the library level, and messages above it are not delivered.
// With llWarning (library value 24), panic 0, warning 24 and error 16 pass, while info 32 is
// dropped. llDebug (48) lets everything but trace (56) through, and llQuiet lets nothing through.
TEST_F(FFLoggerTest, LibraryMessagesAboveTheLevelAreDropped) {
    struct TCase {
        TLogLevel Level;
        Lines Expected;
    };
    const TCase cases[] = {
        {llQuiet, {}},
        {llPanic, {"panic"}},
        {llWarning, {"panic", "warning", "error"}},
        {llDebug, {"panic", "info", "warning", "error", "debug"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Level);
        {
            std::lock_guard lock(mutex_);
            lines_.clear();
        }
        TFFLogger::Instance().SetLogLevel(c.Level);
        TFFLogger::FlushLibraryLog();  // or the first line would repeat the last case's
        EXPECT_EQ(av_log_get_level(), LibraryLogLevel(c.Level));
        av_log(nullptr, AV_LOG_PANIC, "panic\n");
        av_log(nullptr, AV_LOG_INFO, "info\n");
        av_log(nullptr, AV_LOG_WARNING, "warning\n");
        av_log(nullptr, AV_LOG_ERROR, "error\n");
        av_log(nullptr, AV_LOG_DEBUG, "debug\n");
        av_log(nullptr, AV_LOG_TRACE, "trace\n");
        EXPECT_EQ(Texts(), c.Expected);
    }
}

// Fragments are buffered per thread. Thread 0 leaves "one-a " pending and waits while thread 1
// logs a whole line. That line is delivered first, without thread 0's fragment in it, and thread 0
// then completes its own line.
TEST_F(FFLoggerTest, PartialLinesOfTwoThreadsAreNeverMixed) {
    TManualResetEvent firstStarted, secondDone;
    TThreadID ids[2] = {};
    coretest::RunPumping(2, [&](int i) {
        ids[i] = CurrentThreadID();
        if (i == 0) {
            av_log(nullptr, AV_LOG_INFO, "one-a ");
            firstStarted.Set();
            secondDone.Wait();
            av_log(nullptr, AV_LOG_INFO, "one-b\n");
        } else {
            firstStarted.Wait();
            av_log(nullptr, AV_LOG_INFO, "two-a ");
            av_log(nullptr, AV_LOG_INFO, "two-b\n");
            secondDone.Set();
        }
    });
    ASSERT_EQ(Texts(), Lines({"two-a two-b", "one-a one-b"}));
    EXPECT_EQ(lines_[0].ThreadID, ids[1]);
    EXPECT_EQ(lines_[1].ThreadID, ids[0]);
    EXPECT_NE(ids[0], ids[1]);
}

// Eight workers log 150 two-part lines each, 1200 in all. Every line must arrive whole, in the
// main thread, tagged with its worker and in that worker's order. av_log must also not return
// before the handler has counted the line, which notDelivered checks.
TEST_F(FFLoggerTest, ManyThreadsDeliverWholeLinesInTheMainThreadAndWaitForIt) {
    constexpr int Threads = 8;
    constexpr int LinesPerThread = 150;
    std::map<TThreadID, int> threadIndex;
    std::mutex indexLock;
    std::atomic<int> notDelivered{0};
    std::atomic<int> delivered[Threads] = {};
    // Replaces the fixture's handler so deliveries are also counted per worker index.
    // threadIndex.at throws for an unregistered thread, so each worker registers before it logs.
    TFFLogger::Instance().SetOnLog([&](const void*, TThreadID id, TLogLevel, const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back({nullptr, id, llInfo, text, IsMainThread()});
        }
        std::lock_guard lock(indexLock);
        ++delivered[threadIndex.at(id)];
    });
    coretest::RunPumping(Threads, [&](int t) {
        {
            std::lock_guard lock(indexLock);
            threadIndex[CurrentThreadID()] = t;
        }
        for (int n = 0; n < LinesPerThread; ++n) {
            av_log(nullptr, AV_LOG_INFO, "thread %d ", t);
            av_log(nullptr, AV_LOG_INFO, "line %d\n", n);
            // The call returns only after the handler saw the line.
            if (delivered[t].load() != n + 1) ++notDelivered;
        }
    });
    EXPECT_EQ(notDelivered.load(), 0);
    ASSERT_EQ(lines_.size(), size_t(Threads * LinesPerThread));
    std::map<int, int> next;
    for (const TLine& line : lines_) {
        EXPECT_TRUE(line.InMainThread);
        int t = -1, n = -1;
        // sscanf alone would accept extra text after the second number. Comparing with the
        // re-formatted text shows that nothing from another line was mixed in.
        ASSERT_EQ(std::sscanf(line.Text.c_str(), "thread %d line %d", &t, &n), 2) << line.Text;
        EXPECT_EQ(FormatText("thread %d line %d", t, n), line.Text);
        EXPECT_EQ(threadIndex.at(line.ThreadID), t);
        // next[t] starts at 0 for each worker, so its line numbers must come as 0, 1, 2 and so on,
        // however the workers interleave.
        EXPECT_EQ(n, next[t]++) << "lines of one thread arrive in order";
    }
}

// With main-thread delivery off, the handler runs in the worker that logged.
TEST_F(FFLoggerTest, WithoutMainThreadDeliveryTheLoggingThreadCallsTheHandler) {
    TFFLogger::Instance().SetTriggerEventInMainThread(false);
    TThreadID worker = 0;
    coretest::RunPumping(1, [&](int) {
        worker = CurrentThreadID();
        av_log(nullptr, AV_LOG_INFO, "direct\n");
    });
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_FALSE(lines_[0].InMainThread);
    EXPECT_EQ(lines_[0].ThreadID, worker);
}

TEST(FFLoggerLevels, MapBothWays) {
    // Each engine level has one library value, spaced 8 apart, and for these values the mapping is
    // exact in both directions.
    const std::pair<TLogLevel, int> engineToLibrary[] = {{llQuiet, -8},   {llPanic, 0},    {llFatal, 8},
                                                         {llError, 16},   {llWarning, 24}, {llInfo, 32},
                                                         {llVerbose, 40}, {llDebug, 48}};
    for (auto [engine, library] : engineToLibrary) {
        EXPECT_EQ(LibraryLogLevel(engine), library);
        EXPECT_EQ(EngineLogLevel(library), engine);
    }
    // Values between steps take the lower level (30 gives llWarning, 15 gives llFatal). Everything
    // above -8 and below 8 is llPanic, -8 and below is llQuiet, and 48 and above is llDebug.
    const std::pair<int, TLogLevel> libraryToEngine[] = {{-100, llQuiet}, {-9, llQuiet},  {-7, llPanic},
                                                         {7, llPanic},    {15, llFatal},  {30, llWarning},
                                                         {56, llDebug},   {1000, llDebug}};
    for (auto [library, engine] : libraryToEngine) EXPECT_EQ(EngineLogLevel(library), engine) << library;
}

// Names match regardless of case. Numbers go through the same mapping as EngineLogLevel, so "30"
// becomes llWarning. This test has no fixture, so it hooks the library log itself before checking
// that the library level follows.
TEST(FFLoggerLevels, SetLogLevelByNameAcceptsNamesAndNumbers) {
    TFFLogger& logger = TFFLogger::Instance();
    logger.HookLibraryLog();
    const std::pair<const char*, TLogLevel> cases[] = {
        {"quiet", llQuiet},     {"PANIC", llPanic}, {"Fatal", llFatal},     {"error", llError},
        {"warning", llWarning}, {"info", llInfo},   {"verbose", llVerbose}, {"debug", llDebug},
        {"24", llWarning},      {"30", llWarning},  {"-8", llQuiet},        {"56", llDebug}};
    for (auto [name, level] : cases) {
        logger.SetLogLevelByName(name);
        EXPECT_EQ(logger.LogLevel(), level) << name;
        EXPECT_EQ(av_log_get_level(), LibraryLogLevel(level)) << name;
    }
    logger.SetLogLevelByName("debug");
    EXPECT_EQ(av_log_get_level(), 48);
    // Each rejected value throws and leaves the level at llDebug. "12abc" fails as a whole and is
    // not read as 12.
    for (const char* bad : {"loud", "", "12abc"}) {
        try {
            logger.SetLogLevelByName(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EEngineError& e) {
            EXPECT_EQ(std::string(e.what()), FormatText("'%s' is not a valid integer value", bad));
        }
    }
    EXPECT_EQ(logger.LogLevel(), llDebug);
    logger.SetLogLevel(llInfo);
    TFFLogger::UnhookLibraryLog();
}

// A message is delivered when its level is at or below the log level, except that llVerbose
// messages reach every log level but llQuiet. So at llError a verbose message passes while a
// warning does not, and an llQuiet message passes even at llQuiet.
TEST(FFLoggerEngineMessages, FollowTheLevelWithVerboseReachingEveryNonQuietLog) {
    struct TCase {
        TLogLevel LogLevel;
        TLogLevel MessageLevel;
        bool Delivered;
    };
    const TCase cases[] = {
        {llQuiet, llQuiet, true}, {llQuiet, llError, false},   {llQuiet, llVerbose, false},
        {llError, llError, true}, {llError, llWarning, false}, {llError, llVerbose, true},
        {llInfo, llInfo, true},   {llInfo, llDebug, false},    {llWarning, llVerbose, true},
        {llDebug, llDebug, true},
    };
    TFFLogger& logger = TFFLogger::Instance();
    std::vector<std::string> got;
    int sender = 0;
    const void* gotSender = nullptr;
    logger.SetOnLog([&](const void* s, TThreadID, TLogLevel, const std::string& text) {
        got.push_back(text);
        gotSender = s;
    });
    for (const TCase& c : cases) {
        got.clear();
        logger.SetLogLevel(c.LogLevel);
        logger.LogFmt(&sender, c.MessageLevel, "message %d", 7);
        EXPECT_EQ(got.size(), c.Delivered ? 1u : 0u) << c.LogLevel << " " << c.MessageLevel;
        if (c.Delivered && !got.empty()) {
            EXPECT_EQ(got[0], "message 7");
            EXPECT_EQ(gotSender, &sender);
        }
    }
    logger.SetOnLog(nullptr);
    logger.SetLogLevel(llInfo);
}

// Instance() creates a logger on demand. Constructing one explicitly takes over both Current and
// Instance, and a second explicit one throws. Destroying the explicit logger leaves Current null,
// and Instance() still returns a logger afterwards.
TEST(FFLoggerInstance, OnlyOneExplicitLoggerAndItReplacesAnAutoCreatedOne) {
    TFFLogger& automatic = TFFLogger::Instance();
    EXPECT_EQ(TFFLogger::Current(), &automatic);
    {
        TFFLogger explicitLogger;
        EXPECT_EQ(TFFLogger::Current(), &explicitLogger);
        EXPECT_EQ(&TFFLogger::Instance(), &explicitLogger);
        try {
            TFFLogger second;
            ADD_FAILURE() << "a second logger was created";
        } catch (const EEngineError& e) {
            EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
        }
        EXPECT_EQ(TFFLogger::Current(), &explicitLogger);
    }
    EXPECT_EQ(TFFLogger::Current(), nullptr);
    EXPECT_NE(&TFFLogger::Instance(), nullptr);
}

}  // namespace

namespace {

// Thread 0 holds "first " while thread 1 delivers "same". Thread 0's next fragment "same\n" equals
// that last line, but it completes "first same", so it must be delivered rather than counted as a
// repeat.
TEST_F(FFLoggerTest, AFragmentEqualToAnotherThreadsLastLineStillEndsItsOwnLine) {
    TManualResetEvent firstStarted, secondDone;
    coretest::RunPumping(2, [&](int i) {
        if (i == 0) {
            av_log(nullptr, AV_LOG_INFO, "first ");
            firstStarted.Set();
            secondDone.Wait();
            av_log(nullptr, AV_LOG_INFO, "same\n");
            av_log(nullptr, AV_LOG_INFO, "next\n");
        } else {
            firstStarted.Wait();
            av_log(nullptr, AV_LOG_INFO, "same\n");
            secondDone.Set();
        }
    });
    EXPECT_EQ(Texts(), Lines({"same", "first same", "next"}));
}

}  // namespace
