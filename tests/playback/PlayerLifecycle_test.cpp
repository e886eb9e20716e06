// Opening and stopping: cancelling a slow open, and nothing left behind after many runs.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>

#include "PlayerTestSupport.h"

extern "C" {
#include <libavutil/error.h>
}

using namespace playertest;

namespace {

// A local server that accepts connections (the kernel does) but never answers.
class SilentServer {
public:
    SilentServer() {
        // Binds to port 0 on the loopback address so the kernel picks a free port, which
        // getsockname then reads back; if bind or listen fails, Port stays 0, which the test
        // checks.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With a backlog of 4, the kernel completes connections without accept ever being called,
        // so a client connects but gets no reply.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0) {
            socklen_t size = sizeof address;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentServer() { close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Heap bytes in use (the resident size also counts what the allocator keeps for reuse).
int64_t HeapInUse() {
    // Counts bytes handed out from the arena plus those in separately mapped blocks, leaving out
    // free memory the allocator keeps.
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

}  // namespace

class PlayerLifecycle : public PlayerTest {};

TEST_F(PlayerLifecycle, StopDuringASlowOpenCancelsIt) {
    SilentServer server;
    ASSERT_GT(server.Port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.Port()) + "/clip.mp4";
    // Calls Stop(false) 300 ms later, while Open is still waiting on the silent server.
    QTimer::singleShot(300, [this] { player.Stop(false); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(player.Open(address, &widget, false));
    EXPECT_LT(timer.elapsed(), 5000) << "cancelled, not timed out";
    // The cancelled open reports the AVERROR_EXIT error text for that address.
    EXPECT_EQ(player.LastError(), ErrorText(address, AVERROR_EXIT));
    EXPECT_FALSE(player.Playing());
    // The player is usable afterwards.
    ASSERT_TRUE(OpenPaused(ShortVideo())) << player.LastError();
}

TEST_F(PlayerLifecycle, ManyOpensAndStopsLeaveNothingBehind) {
    const QString file = ShortVideo();
    // Even cycles open paused, every third cycle seeks before stopping, and each cycle waits for
    // at least one picture to be presented.
    auto cycle = [&](int i) {
        const int presents = widget.PresentCount();
        ASSERT_TRUE(player.Open(file.toStdString(), &widget, i % 2 == 0)) << player.LastError();
        ASSERT_TRUE(WaitFor([&] { return widget.PresentCount() > presents; }));
        ASSERT_GT(ThreadCount(), 5) << "reader, decoder, refresh, play and event threads run";
        if (i % 3 == 0) player.Seek(0, false, 1000000);
        player.Stop(true);
        ASSERT_TRUE(recorder.Has(psStop)) << "delivered before a waiting stop returns";
        recorder.States.clear();
    };
    // Five warm-up cycles come before the baselines are taken, so threads, files and memory set up
    // once are not counted as leaks.
    for (int i = 0; i < 5; ++i) cycle(i);
    const int threads = ThreadCount();
    const int files = OpenFileCount();
    ASSERT_GT(files, 2);
    const int64_t memory = HeapInUse();
    for (int i = 0; i < 40; ++i) {
        cycle(i);
        ASSERT_EQ(ThreadCount(), threads) << "after cycle " << i;
    }
    EXPECT_EQ(OpenFileCount(), files);
    // Growth under 512 KiB over 40 cycles is allowed.
    EXPECT_LT(HeapInUse() - memory, 512 * 1024) << "bytes still allocated after 40 more cycles";
}

TEST_F(PlayerLifecycle, StopFromTheEndHandlerReturnsPromptly) {
    qint64 stopMs = -1;
    player.SetOnState([&](TCustomPlayer* sender, TPlayState state) {
        recorder.States.push_back(state);
        if (state != psEnd) return;
        QElapsedTimer timer;
        timer.start();
        // Stop(true) is called from within the end handler, and the time it takes is measured.
        sender->Stop(true);
        stopMs = timer.elapsed();
    });
    ASSERT_TRUE(player.Open(ShortVideo().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return stopMs >= 0; }, 15000));
    EXPECT_LT(stopMs, 1000);
    EXPECT_FALSE(player.Playing());
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psStop); }));
    ASSERT_TRUE(OpenPaused(ShortVideo())) << "usable again: " << player.LastError();
}

TEST_F(PlayerLifecycle, OpeningTheNextFileFromTheEndHandlerWorks) {
    bool reopened = false;
    player.SetOnState([&](TCustomPlayer* sender, TPlayState state) {
        recorder.States.push_back(state);
        // The flag makes only the first psEnd open the still image, paused.
        if (state == psEnd && !reopened) {
            reopened = true;
            EXPECT_TRUE(sender->Open(StillImage().toStdString(), &widget, true)) << sender->LastError();
        }
    });
    ASSERT_TRUE(player.Open(ConstantAudio().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return reopened; }, 15000));
    // Passes once the last recorded state is the pause of the reopened still image.
    ASSERT_TRUE(WaitFor([&] { return recorder.States.back() == psPause; }));
    EXPECT_TRUE(player.Paused());
    const int threads = ThreadCount();
    player.Stop(true);
    // Stopping the reopened player must end some of its threads.
    EXPECT_LT(ThreadCount(), threads);
}

TEST(PlayerDestruction, DestroyingAPlayingPlayerEndsEverything) {
    TVideoWidget widget;
    widget.resize(160, 120);
    widget.show();
    const int threads = ThreadCount();
    {
        // A player built here, not the fixture's one, so it can be destroyed in this scope while
        // still playing.
        TFFPlayer playing;
        ASSERT_TRUE(playing.LoadAVLib((testsupport::DataDir() + "/LibAV").toStdString()))
            << playing.LastError();
        ASSERT_TRUE(playing.Open(ShortVideo().toStdString(), &widget, false)) << playing.LastError();
        ASSERT_TRUE(WaitFor([&] { return widget.PresentCount() > 3; }));
    }
    // Once it is destroyed, the thread count is back to what it was before it was created.
    EXPECT_EQ(ThreadCount(), threads);
}
