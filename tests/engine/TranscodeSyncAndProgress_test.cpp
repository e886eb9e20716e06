// The frame-rate sync decisions and the progress figures, on hand-made situations.

#include <gtest/gtest.h>

#include "engine/pipeline/ProgressReport.h"
#include "engine/pipeline/VideoSync.h"

using namespace pipeline;

namespace {

// Feeds pictures at the given times (encoder time base units, one unit long each) and returns
// the copies encoded for each, as the routine would encode them.
struct Fed {
    std::vector<int64_t> Frames, FromPrevious, Duplicated;
    std::vector<bool> DroppedPrevious;
    std::vector<int64_t> SyncOpts;  // output time of each picture's first copy
    std::vector<int64_t> TooLarge;
};

Fed Feed(int method, const std::vector<double>& times, int64_t maxFrames = INT64_MAX) {
    VideoSyncState state;
    Fed fed;
    for (double t : times) {
        const VideoSyncResult r = DecideVideoFrames(state, method, t, 1.0, maxFrames);
        fed.Frames.push_back(r.Frames);
        fed.FromPrevious.push_back(r.FromPrevious);
        fed.Duplicated.push_back(r.Duplicated);
        fed.DroppedPrevious.push_back(r.DroppedPrevious);
        fed.SyncOpts.push_back(state.SyncOpts);
        fed.TooLarge.push_back(r.TooLarge);
        state.SyncOpts += r.Frames;
        state.FrameNumber += r.Frames;
    }
    return fed;
}

TEST(TranscodeVideoSync, ConstantRateFillsGapsWithCopies) {
    const Fed f = Feed(vsCfr, {0, 1, 2, 6});
    EXPECT_EQ(f.Frames, (std::vector<int64_t>{1, 1, 1, 4}));
    // The gap is filled by repeating the previous picture, then the new one follows.
    EXPECT_EQ(f.FromPrevious[3], 2);
    EXPECT_EQ(f.Duplicated[3], 3);
}

TEST(TranscodeVideoSync, ConstantRateDropsPicturesThatComeTooEarly) {
    const Fed f = Feed(vsCfr, {0, 1, 2, 0.8, 3});
    EXPECT_EQ(f.Frames, (std::vector<int64_t>{1, 1, 1, 0, 1}));
    EXPECT_FALSE(f.DroppedPrevious[3]);
    EXPECT_TRUE(f.DroppedPrevious[4]);  // counted when the next picture shows it was not replaced
}

TEST(TranscodeVideoSync, ConstantRateRepeatsALateFirstPictureButVsCfrStartsThere) {
    const Fed cfr = Feed(vsCfr, {3});
    EXPECT_EQ(cfr.Frames[0], 4);
    const Fed vscfr = Feed(vsVsCfr, {3});
    EXPECT_EQ(vscfr.Frames[0], 1);
    EXPECT_EQ(vscfr.SyncOpts[0], 3);
}

TEST(TranscodeVideoSync, VariableRateKeepsTimesAndDropsOnlyWhenFarBehind) {
    const Fed f = Feed(vsVfr, {0, 5, 4.3, 9});
    EXPECT_EQ(f.Frames, (std::vector<int64_t>{1, 1, 0, 1}));
    EXPECT_EQ(f.SyncOpts[1], 5);
    EXPECT_EQ(f.SyncOpts[3], 9);
    EXPECT_EQ(f.Duplicated, (std::vector<int64_t>{0, 0, 0, 0}));
}

TEST(TranscodeVideoSync, PassthroughUsesEachPicturesOwnTime) {
    const Fed f = Feed(vsPassthrough, {0, 0.4, 7});
    EXPECT_EQ(f.Frames, (std::vector<int64_t>{1, 1, 1}));
    EXPECT_EQ(f.SyncOpts, (std::vector<int64_t>{0, 0, 7}));
}

TEST(TranscodeVideoSync, AJumpOfDaysIsSkippedNotFilled) {
    // Copies for a gap of 2e9 frames would never end; the picture and those after it are skipped.
    const Fed f = Feed(vsCfr, {0, 1, 2e9, 2e9 + 1});
    EXPECT_EQ(f.Frames, (std::vector<int64_t>{1, 1, 0, 0}));
    EXPECT_GT(f.TooLarge[2], kMaxDuplication);
    EXPECT_EQ(f.Duplicated, (std::vector<int64_t>{0, 0, 0, 0}));
    // The largest gap still filled.
    const Fed edge = Feed(vsCfr, {0, static_cast<double>(kMaxDuplication)});
    EXPECT_EQ(edge.Frames[1], kMaxDuplication);
    EXPECT_EQ(edge.TooLarge[1], 0);
}

TEST(TranscodeVideoSync, FrameLimitCapsTheCopies) {
    const Fed f = Feed(vsCfr, {0, 6}, 3);
    EXPECT_EQ(f.Frames, (std::vector<int64_t>{1, 2}));
    const Fed done = Feed(vsCfr, {0, 1, 2}, 2);
    EXPECT_EQ(done.Frames, (std::vector<int64_t>{1, 1, 0}));
}

ProgressSnapshot VideoAndAudio(int64_t videoFrames) {
    ProgressSnapshot s;
    ProgressStream video;
    video.EncodesVideo = video.Encoded = true;
    video.Frames = videoFrames;
    video.Quality = 2 * 118;
    video.EndTime = 2000000;
    ProgressStream audio;
    audio.Encoded = true;
    audio.Quality = 3 * 118;
    audio.EndTime = 2100000;
    s.Streams = {video, audio};
    s.FileIndex = 1;
    s.Elapsed = 4;
    s.Size = 100000;
    s.TotalDuration = 5000000;
    return s;
}

TEST(TranscodeProgressReport, NothingBeforeTheFirstEncodedPicture) {
    TProgressInfo info;
    std::string status;
    EXPECT_FALSE(MakeProgressReport(VideoAndAudio(0), info, status));
    ProgressSnapshot final = VideoAndAudio(0);
    final.Final = true;
    EXPECT_FALSE(MakeProgressReport(final, info, status));
}

TEST(TranscodeProgressReport, FiguresOfAVideoJob) {
    ProgressSnapshot s = VideoAndAudio(50);
    TProgressInfo info;
    std::string status;
    ASSERT_TRUE(MakeProgressReport(s, info, status));
    EXPECT_EQ(info.FileIndex, 1);
    EXPECT_EQ(info.FrameNumber, 50);
    EXPECT_EQ(info.FPS, 13);                   // 50 / 4 + 0.5, truncated
    EXPECT_FLOAT_EQ(info.Quality, 3.0f);       // the last stream's
    EXPECT_FLOAT_EQ(info.BitRate, 400.0f);     // 800000 bits over the smallest time, 2 s
    EXPECT_EQ(info.CurrentDuration, 2100000);  // the last stream's time
    EXPECT_EQ(info.CurrentSize, 100000);
    EXPECT_EQ(info.TotalDuration, 5000000);
    EXPECT_EQ(status, "frame=   50 fps= 13 q=2.0 size=      98kB time=00:00:02.00 bitrate= 400.0kbits/s");

    s.Elapsed = 0.9;  // within the first second
    s.Final = true;
    s.Dup = 1;
    s.Drop = 2;
    ASSERT_TRUE(MakeProgressReport(s, info, status));
    EXPECT_EQ(info.FPS, 0);
    EXPECT_EQ(info.FileIndex, -1);
    EXPECT_EQ(
        status,
        "frame=   50 fps=  0 q=2.0 Lsize=      98kB time=00:00:02.00 bitrate= 400.0kbits/s dup=1 drop=2");
}

TEST(TranscodeProgressReport, AudioOnlyAndCopiedStreamsReportMinusOne) {
    ProgressSnapshot s;
    ProgressStream copiedVideo;  // a copied video stream does not count as encoding video
    copiedVideo.EndTime = 1000000;
    ProgressStream audio;
    audio.Encoded = true;
    audio.EndTime = 1000000;
    s.Streams = {audio, copiedVideo};
    s.Elapsed = 3;
    TProgressInfo info;
    std::string status;
    ASSERT_TRUE(MakeProgressReport(s, info, status));
    EXPECT_EQ(info.FrameNumber, -1);
    EXPECT_EQ(info.FPS, -1);
    EXPECT_FLOAT_EQ(info.Quality, -1.0f);
    EXPECT_FLOAT_EQ(info.BitRate, 0.0f);  // nothing written yet
}

}  // namespace
