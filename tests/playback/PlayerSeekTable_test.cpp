// Seeking in every common container, checked against the number each picture carries.
#include "NumberedMedia.h"
#include "PlayerTestSupport.h"

using namespace numberedmedia;
using namespace playertest;

namespace {

const std::vector<Container>& Containers() {
    static const std::vector<Container> list{
        {"mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"webm",
         {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "500k", "-c:a", "libvorbis"}},
        TransportStream,
        ProgramStream,
    };
    return list;
}

// Targets in the order they are sought: forward, backward into an earlier GOP, a frame's own
// time, into the last GOP, back to the start.
const std::vector<int64_t> Targets{8000000, 3999000, 2000000, 9520000, 6010000, 500000, 0};

}  // namespace

class PlayerSeekTable : public PlayerTest {
protected:
    // Opens paused and returns the time the player gives picture 0 (the container's start may
    // lie before the first picture).
    int64_t OpenNumbered(const Container& c) {
        if (!OpenPaused(NumberedVideo(c))) return NoTime;
        if (!WaitFor([&] { return player.ShownPicturePTS() != NoTime; })) return NoTime;
        return PictureNumber(player.CurrentFrameBitmap()) == 0 ? player.ShownPicturePTS() : NoTime;
    }
    // Seeks while paused and returns the number of the picture then on screen, with its time.
    // landed tells when the picture on screen is one the seek may show: on a loaded machine the
    // new picture can come well after the seek has been carried out.
    int SeekAndRead(int64_t target, int64_t& shownPts, const std::function<bool(int64_t)>& landed) {
        player.Seek(0, true, target);
        shownPts = NoTime;
        if (!WaitFor([&] { return !player.Seeking() && player.ShownPicturePTS() != NoTime; })) return -1;
        WaitFor([&] { return landed(player.ShownPicturePTS()); }, 3000);
        // The picture stays: paused means paused.
        QThread::msleep(100);
        shownPts = player.ShownPicturePTS();
        return PictureNumber(player.CurrentFrameBitmap());
    }
};

TEST_F(PlayerSeekTable, AccurateSeekShowsTheFirstPictureAtOrAfterTheTarget) {
    for (const Container& c : Containers()) {
        SCOPED_TRACE(c.Name);
        const int64_t offset = OpenNumbered(c);
        ASSERT_NE(offset, NoTime) << player.LastError();
        player.SetAccurateSeek(true);
        for (const int64_t target : Targets) {
            const int expected = int(std::max<int64_t>(0, target - offset + FrameUs - 1) / FrameUs);
            int64_t shownPts;
            const int shown = SeekAndRead(target, shownPts,
                                          [&](int64_t pts) { return pts == offset + expected * FrameUs; });
            EXPECT_EQ(shown, expected) << "seek to " << target << " µs";
            EXPECT_EQ(shownPts, offset + shown * FrameUs) << "the picture's time matches its number";
        }
        player.Stop(true);
    }
}

TEST_F(PlayerSeekTable, PlainSeekShowsTheKeyFrameAtOrBeforeTheTarget) {
    for (const Container& c : Containers()) {
        SCOPED_TRACE(c.Name);
        const int64_t offset = OpenNumbered(c);
        ASSERT_NE(offset, NoTime) << player.LastError();
        for (const int64_t target : Targets) {
            const int atTarget = int(std::max<int64_t>(0, target - offset) / FrameUs);
            int64_t shownPts;
            const int shown = SeekAndRead(target, shownPts, [&](int64_t pts) {
                return pts <= offset + atTarget * FrameUs && pts > offset + (atTarget - 25) * FrameUs;
            });
            // Key frames every 25 pictures: never later than the target, at most a GOP before.
            EXPECT_LE(shown, atTarget) << "seek to " << target << " µs landed late";
            EXPECT_GT(shown, atTarget - 25) << "seek to " << target << " µs landed too early";
            EXPECT_EQ(shownPts, offset + shown * FrameUs) << "the picture's time matches its number";
        }
        player.Stop(true);
    }
}
