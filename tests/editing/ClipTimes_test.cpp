// The clip editor's time rules: typed times, the checks of a typed start or end, and the
// one-second minimum between the markers.
#include "editing/clip/ClipTimes.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t S = 1000000;

// 20 s at 25 frames per second.
const TClipTimeline k20s{20 * S, 500, 25.0};

TEST(ClipTimes, ReadTypedTime_BlanksAndLongParts) {
    const struct {
        const char* Text;
        int64_t Us;
    } cases[] = {
        {"00:00:12", 12 * S},
        {"01:02:05", 3725 * S},
        {"00:90:00", 5400000000},  // parts are not limited to 59
        {"1::", 3600 * S},         // a mask's text without blanks: empty parts are 0
        {"::", 0},
        {"12:3_:__", 12 * 3600 * S + 3 * 60 * S},
        {"", 0},
        {"7", 7 * 3600 * S},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadTypedTime(c.Text), c.Us) << c.Text;
}

TEST(ClipTimes, TypedEnd_RefusedBeyondLengthOrTooClose) {
    const TSegmentTimes segment{5 * S, 5 * S};  // 5 s to 10 s
    const struct {
        int64_t TypedEnd;
        QString Refusal;
    } cases[] = {
        {30 * S, kEndBeyondLength},
        {20 * S + 1, kEndBeyondLength},
        {5 * S, kEndNotAfterStart},
        {4 * S, kEndNotAfterStart},
        {20 * S, {}},
        {6 * S, {}},
    };
    for (const auto& c : cases) {
        const TTypedTimeResult r = CheckTypedEnd(segment, c.TypedEnd, k20s);
        EXPECT_EQ(r.Refusal, c.Refusal) << c.TypedEnd;
        if (r.Accepted()) {
            EXPECT_EQ(r.Segment.ClipStart, 5 * S);
            EXPECT_EQ(r.Segment.End(), c.TypedEnd);
        } else {
            EXPECT_EQ(r.Segment.End(), segment.End()) << "a refusal keeps the old end";
        }
    }
    // The wording says what is wrong: an end at or before the start.
    EXPECT_TRUE(kEndNotAfterStart.contains("less than start time"));
}

TEST(ClipTimes, TypedStart_RefusedAtOrAfterTheEnd) {
    const TSegmentTimes segment{5 * S, 5 * S};
    const struct {
        int64_t TypedStart;
        bool Accepted;
    } cases[] = {{10 * S, false}, {12 * S, false}, {9 * S + 999999, false}, {9 * S, true}, {0, true}};
    for (const auto& c : cases) {
        const TTypedTimeResult r = CheckTypedStart(segment, c.TypedStart, k20s);
        EXPECT_EQ(r.Accepted(), c.Accepted) << c.TypedStart;
        if (r.Accepted()) {
            EXPECT_EQ(r.Segment.ClipStart, c.TypedStart);
            EXPECT_EQ(r.Segment.End(), 10 * S) << "the end stays where it was";
        } else {
            EXPECT_EQ(r.Refusal, kStartNotBeforeEnd);
        }
    }
}

TEST(ClipTimes, KeepMinimumLength_StepsBackAndClampsWithoutShrinking) {
    const struct {
        TMarkers In;
        bool StartMoved;
        TMarkers Out;
    } cases[] = {
        {{100, 300}, true, {100, 300}},  // far enough apart: unchanged
        {{290, 300}, true, {274, 300}},  // one second and a unit before the end
        {{100, 110}, false, {100, 126}},
        {{5, 10}, true, {0, 26}},         // the start cannot go below 0: the end gives way
        {{490, 495}, false, {474, 500}},  // the end cannot pass the end: the start gives way
        {{0, 25}, true, {0, 25}},         // exactly one second
    };
    for (const auto& c : cases) {
        const TMarkers m = KeepMinimumLength(c.In, c.StartMoved, 0, 500, 25.0);
        EXPECT_EQ(m.Start, c.Out.Start) << c.In.Start << "-" << c.In.End;
        EXPECT_EQ(m.End, c.Out.End) << c.In.Start << "-" << c.In.End;
        EXPECT_GE(double(m.End - m.Start), 25.0);
    }
    // A file shorter than the minimum keeps its whole range.
    const TMarkers shortFile = KeepMinimumLength({3, 4}, true, 0, 10, 25.0);
    EXPECT_EQ(shortFile.Start, 0);
    EXPECT_EQ(shortFile.End, 10);
    // A microsecond timeline works the same way.
    const TMarkers us = KeepMinimumLength({19 * S, 19 * S + 10}, false, 0, 20 * S, 1e6);
    EXPECT_EQ(us.End, 20 * S);
    EXPECT_EQ(us.Start, 19 * S - 1);
}

// Marking on a 30 s timeline of 25 units a second (0-750), the segment at 250-475, other segments
// before and after it.
TEST(ClipTimes, MarkInAfterTheEndMovesTheEnd_MarkOutBeforeTheStartMovesTheStart) {
    const TMarkers segment{250, 475};
    const std::vector<TMarkers> others{{50, 100}, {600, 650}, {700, 740}};
    const struct {
        bool Start;  // Mark in, else Mark out
        int64_t Position;
        TMarkers Out;
        TMarkMove Moved;
    } cases[] = {
        {true, 300, {300, 475}, TMarkMove::None},
        {true, 460, {449, 475}, TMarkMove::None},  // inside the last second: one second before the end
        {true, 475, {475, 600}, TMarkMove::EndToNextSegment},  // at the end
        {true, 540, {540, 600}, TMarkMove::EndToNextSegment},
        {true, 590, {574, 600}, TMarkMove::EndToNextSegment},  // the next one too close: a second before it
        {true, 660, {660, 700}, TMarkMove::EndToNextSegment},
        {true, 745, {724, 750}, TMarkMove::EndToFileEnd},
        {false, 400, {250, 400}, TMarkMove::None},
        {false, 250, {100, 250}, TMarkMove::StartToPreviousSegment},  // at the start
        {false, 180, {100, 180}, TMarkMove::StartToPreviousSegment},
        {false, 30, {0, 30}, TMarkMove::StartToFileStart},
        {false, 5, {0, 26}, TMarkMove::StartToFileStart},  // the file's first second
    };
    for (const auto& c : cases) {
        const TMarkResult r = c.Start ? MarkStartAt(segment, c.Position, others, 0, 750, 25.0)
                                      : MarkEndAt(segment, c.Position, others, 0, 750, 25.0);
        EXPECT_EQ(r.Markers.Start, c.Out.Start) << (c.Start ? "in at " : "out at ") << c.Position;
        EXPECT_EQ(r.Markers.End, c.Out.End) << (c.Start ? "in at " : "out at ") << c.Position;
        EXPECT_EQ(r.Moved, c.Moved) << c.Position;
        EXPECT_EQ(MarkMoveNote(r.Moved).isEmpty(), c.Moved == TMarkMove::None);
    }
}

TEST(ClipTimes, SegmentFromMarkers_KeepsTheTypedTimeOfAMarkerThatStayed) {
    // 29.97 pictures a second: the picture nearest 7 s is at 7.007 s.
    const TClipTimeline ntsc{10010000, 300, 30000.0 / 1001};
    const TSegmentTimes typed{7 * S, 2 * S};
    const TSegmentTimes endMoved = SegmentFromMarkers(typed, {ntsc.ToPosition(7 * S), 280}, ntsc);
    EXPECT_EQ(endMoved.ClipStart, 7 * S);
    EXPECT_EQ(endMoved.End(), ntsc.ToTime(280));
    const TSegmentTimes startMoved =
        SegmentFromMarkers(typed, {ntsc.ToPosition(3 * S), ntsc.ToPosition(9 * S)}, ntsc);
    EXPECT_EQ(startMoved.ClipStart, ntsc.ToTime(ntsc.ToPosition(3 * S)));
    EXPECT_NE(startMoved.ClipStart, 3 * S) << "a moved marker gives its picture's time";
    EXPECT_EQ(startMoved.End(), 9 * S);
}

}  // namespace
