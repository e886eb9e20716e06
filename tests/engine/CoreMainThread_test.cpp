/*
 * Checks the calls that run code on the main thread. From a worker, CallInMainThread blocks until
 * the main thread has run the function, while RunPumping keeps the main thread dispatching events.
 * On the main thread it calls directly, and an exception thrown there reaches the caller.
 * ProcessMessages must run queued events, and TManualResetEvent stays set until reset.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "CoreThreads.h"
#include "engine/core/MainThread.h"
#include "engine/core/ManualResetEvent.h"

namespace {

TEST(CallInMainThread, RunsOnTheMainThreadAndWaitsForIt) {
    bool ranInMain = false;
    bool finishedBeforeReturn = false;
    coretest::RunPumping(1, [&](int) {
        bool finished = false;
        EXPECT_FALSE(IsMainThread());
        CallInMainThread([&] {
            ranInMain = IsMainThread();
            finished = true;
        });
        // This is read after the call returns, so it is true only if the call waited.
        finishedBeforeReturn = finished;
    });
    EXPECT_TRUE(ranInMain);
    EXPECT_TRUE(finishedBeforeReturn);
}

TEST(CallInMainThread, OnTheMainThreadCallsDirectly) {
    EXPECT_TRUE(IsMainThread());
    int calls = 0;
    CallInMainThread([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(CallInMainThread, AnExceptionReachesTheCallingThread) {
    std::string caught;
    coretest::RunPumping(1, [&](int) {
        try {
            CallInMainThread([] { throw std::runtime_error("failed in main"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    EXPECT_EQ(caught, "failed in main");
}

TEST(ProcessMessages, DispatchesPendingEvents) {
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST(ManualResetEvent, StaysSetUntilReset) {
    TManualResetEvent event;
    // An unset event times out with false.
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(1)));
    event.Set();
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(0)));
    event.Wait();
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    // Wait blocks until the other thread sets the event.
    std::thread setter([&] { event.Set(); });
    event.Wait();
    setter.join();
    EXPECT_TRUE(event.IsSet());
}

}  // namespace
