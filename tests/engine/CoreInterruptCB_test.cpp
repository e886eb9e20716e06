/*
 * Checks the per-thread interrupt registry. Check consults only the earliest registration still
 * held for a thread, repeated identical registrations count once, and removing one that is absent
 * is harmless. A scoped registration binds its owner and callback to the current thread, which
 * InterruptFunction reports to the library as 0 or 1. An open against a local server that never
 * answers must end with AVERROR_EXIT.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine/core/EngineUtils.h"
#include "engine/core/FormatIO.h"
#include "engine/core/InterruptCB.h"

namespace {

bool Yes(void*) { return true; }
bool No(void*) { return false; }
// Reads the stop flag through the owner pointer, so the test can change the answer after
// registering.
bool Flag(void* owner) { return *static_cast<bool*>(owner); }

// Two distinct IDs show that a registration does not affect another thread.
constexpr TThreadID Thread = 4242;
constexpr TThreadID OtherThread = 4343;

TEST(InterruptCB, CheckFollowsTheFirstRegistrationOfTheThread) {
    TInterruptCB registry;
    int a = 0, b = 0;
    EXPECT_FALSE(registry.Check(Thread)) << "no registration: no interruption";

    registry.Register(Thread, &a, &No);
    registry.Register(Thread, &b, &Yes);
    EXPECT_FALSE(registry.Check(Thread)) << "the first registration decides";
    EXPECT_FALSE(registry.Check(OtherThread));

    // An unregistration matches on owner and callback. Once the first is gone, the Yes
    // registration decides.
    registry.Unregister(Thread, &a, &No);
    EXPECT_TRUE(registry.Check(Thread));
    registry.Unregister(Thread, &b, &Yes);
    EXPECT_FALSE(registry.Check(Thread));
}

TEST(InterruptCB, TheSameRegistrationIsKeptOnce) {
    TInterruptCB registry;
    int owner = 0;
    registry.Register(Thread, &owner, &Yes);
    registry.Register(Thread, &owner, &Yes);
    EXPECT_TRUE(registry.Check(Thread));
    // One unregistration removes the twice-made registration.
    registry.Unregister(Thread, &owner, &Yes);
    EXPECT_FALSE(registry.Check(Thread));
    registry.Unregister(Thread, &owner, &Yes);  // nothing left: harmless
}

TEST(InterruptCB, RegistrationPassesItsOwnerAndEndsWithItsScope) {
    bool stop = false;
    {
        TInterruptRegistration registration(&stop, &Flag);
        EXPECT_EQ(InterruptFunction(nullptr), 0);
        stop = true;
        EXPECT_EQ(InterruptFunction(nullptr), 1);
        bool otherThreadSees = true;
        // The new thread has no registration, so it sees no interruption while this one does.
        std::thread([&] { otherThreadSees = InterruptFunction(nullptr) != 0; }).join();
        EXPECT_FALSE(otherThreadSees);
    }
    EXPECT_EQ(InterruptFunction(nullptr), 0);
}

// A server that accepts connections and never answers: without the interrupt check the open
// would hang until the time-out.
TEST(InterruptCB, AbortsBlockingInputOfAPreparedContext) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    // Port zero lets the system pick a free port, which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/clip.mp4";

    // The flag is already set, so the first interrupt check during the open aborts it.
    bool stop = true;
    TInterruptRegistration registration(&stop, &Flag);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rw_timeout", "5000000", 0);  // bounds the test if the check is missing
    ff::InputContextPtr input;
    const int result = OpenInputContext(input, url, nullptr, &options);
    av_dict_free(&options);
    ::close(server);
    // AVERROR_EXIT is the library's code for an operation stopped by its interrupt callback; no
    // context is left behind.
    EXPECT_EQ(result, AVERROR_EXIT) << ErrorText(url, result);
    EXPECT_FALSE(input);
}

}  // namespace
