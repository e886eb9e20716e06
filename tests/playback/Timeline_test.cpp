// Timeline units, position and time conversions and time texts of the player windows.
#include "playback/player/Timeline.h"

#include <gtest/gtest.h>

// With a frame rate whose num and den are both positive, the timeline counts frames: 10 s at 25
// fps is 250, and 10 s at 30000/1001 is 299.7, rounded to 300. The stream duration is used, or the
// container's when the stream's is -1. Without a usable rate the timeline counts microseconds of
// the media duration, and -1 there gives length 0.
TEST(Timeline, FramesForVideoMicrosecondsOtherwise) {
    struct Case {
        const char* Name;
        int32_t Num, Den;
        int64_t StreamUs, ContainerUs, MediaUs;
        int64_t Length;
        double UnitsPerSecond;
    } cases[] = {
        {"10 s at 25 fps", 25, 1, 10000000, 10000000, 10000000, 250, 25},
        {"stream duration unknown: the container's", 25, 1, -1, 10000000, 10000000, 250, 25},
        {"NTSC rate", 30000, 1001, 10000000, -1, 10000000, 300, 30000.0 / 1001},
        {"no video", 0, 0, -1, 3900000000, 3900000000, 3900000000, 1000000},
        {"no frame-rate denominator", 25, 0, 10000000, -1, 10000000, 10000000, 1000000},
        {"video without any duration", 25, 1, -1, -1, 5000, 5000, 1000000},
        {"nothing known", 0, 0, -1, -1, -1, 0, 1000000},
    };
    for (const Case& c : cases) {
        const TTimeline t = TimelineFor(c.Num, c.Den, c.StreamUs, c.ContainerUs, c.MediaUs);
        EXPECT_EQ(t.Length, c.Length) << c.Name;
        EXPECT_DOUBLE_EQ(t.UnitsPerSecond, c.UnitsPerSecond) << c.Name;
    }
    // A length of 0 leaves the timeline unusable.
    EXPECT_FALSE(TimelineFor(0, 0, -1, -1, 0).Usable());
}

TEST(Timeline, PositionsAndTimesConvertWithoutOverflow) {
    // Position to time scales by duration over length: 125 × 10000000 / 250 = 5000000.
    EXPECT_EQ(PositionToTime(125, 10000000, 250), 5000000);
    EXPECT_EQ(TimeToPosition(5000000, 10000000, 250), 125);
    EXPECT_EQ(TimeToPosition(5020000, 10000000, 250), 126) << "125.5 rounds to the even 126";
    // 65 minutes on a microsecond timeline: the products pass 2^63.
    EXPECT_EQ(PositionToTime(3510000000, 3900000000, 3900000000), 3510000000);
    EXPECT_EQ(TimeToPosition(3899999999, 3900000000, 3900000000), 3899999999);
    // Nothing to divide by: the start, never a crash.
    EXPECT_EQ(PositionToTime(10, 10000000, 0), 0);
    EXPECT_EQ(TimeToPosition(10, 0, 250), 0);
}

TEST(Timeline, TimeTextsBothWays) {
    struct Case {
        int64_t Us;
        const char* Text;
    } cases[] = {
        {0, "00:00:00"},
        {59999999, "00:00:59"},
        {3725000000, "01:02:05"},
        {360000000000, "100:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTimeText(c.Us), c.Text);
        // Parsing keeps whole seconds only, so 59999999 µs reads back as 59000000.
        EXPECT_EQ(ParseTimeText(c.Text), c.Us / 1000000 * 1000000) << c.Text;
    }
    // Surrounding spaces are trimmed and fields may have one digit: 1 h 2 min 3 s is 3723 s.
    EXPECT_EQ(ParseTimeText(" 1:2:3 "), 3723000000);
    // These are refused: wrong field counts, empty fields, signs, non-digits, fractions, and hours
    // too large for microseconds in 64 bits.
    for (const char* bad :
         {"", "1:2", "1:2:3:4", "a:b:c", "1::2", "-1:00:00", "1:00:0x", "01:02:05.5", "99999999999:00:00"})
        EXPECT_FALSE(ParseTimeText(bad).has_value()) << "'" << bad << "'";
}
