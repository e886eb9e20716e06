/*
 * Checks the output planner against hand-built stream lists, and the source describer against a
 * real clip and against paths it cannot read. The planner test builds each source with Streams and
 * calls BuildOutputPlan with fixed encoder names and default plan settings. It then counts the
 * planned streams by kind and checks each one's action and rate. The describer tests read one
 * generated AVI, then feed a text file, a missing file and a directory.
 */
#include "jobs/OutputPlan.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

// Numbers the streams from 0 in the order given, so {Video, Audio, Audio} gives indices 0, 1 and
// 2. Every other stream field keeps its default.
TSourceStreams Streams(std::initializer_list<TStreamKind> kinds) {
    TSourceStreams s;
    int index = 0;
    for (TStreamKind kind : kinds) {
        TSourceStream stream;
        stream.Index = index++;
        stream.Kind = kind;
        s.Streams.push_back(stream);
    }
    return s;
}

// Until the entry asks for more, a plan holds one picture and one sound, each encoded at the
// format's rate, and only those the source has.
TEST(OutputPlan, DefaultPlanFollowsTheSourceAndTheEntry) {
    using K = TStreamKind;
    // Video and Audio are the counts of planned streams expected of each kind. The "unknown
    // source" row has no streams at all and still expects one of each.
    struct Case {
        const char* Name;
        TSourceStreams Source;
        bool DisableVideo, DisableAudio;
        int Video, Audio;  // planned streams of each kind
    } cases[] = {
        {"unknown source", {}, false, false, 1, 1},
        {"video and audio", Streams({K::Video, K::Audio}), false, false, 1, 1},
        {"two audio tracks", Streams({K::Video, K::Audio, K::Audio}), false, false, 1, 1},
        {"audio only", Streams({K::Audio}), false, false, 0, 1},
        {"video disabled", Streams({K::Video, K::Audio}), true, false, 0, 1},
        {"audio disabled", Streams({K::Video, K::Audio}), false, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFileOption e;
        // Every case starts from the same reset entry, so only the switches and rates set below
        // differ between cases.
        e.Reset(false);
        e.DisableVideo = c.DisableVideo;
        e.DisableAudio = c.DisableAudio;
        e.VideoBitRate = 1500;
        e.AudioBitRate = 128;
        // Empty plan settings are passed, so every planned stream is expected to be encoded at the
        // entry's bit rate rather than copied.
        const TOutputPlan plan = BuildOutputPlan(e, c.Source, "libx264", "aac", {});
        int video = 0, audio = 0;
        for (const TPlannedStream& s : plan.Streams) {
            EXPECT_EQ(s.Action, TStreamAction::Encode);
            EXPECT_EQ(s.Rate.Mode, TRateMode::BitRate);
            if (s.Kind == K::Video) {
                ++video;
                EXPECT_EQ(s.Rate.BitRateKbit, 1500);
            }
            if (s.Kind == K::Audio) {
                ++audio;
                EXPECT_EQ(s.Rate.BitRateKbit, 128);
            }
        }
        EXPECT_EQ(video, c.Video);
        EXPECT_EQ(audio, c.Audio);
        // A plan made from these defaults is expected to carry no notes.
        EXPECT_TRUE(plan.Notes.empty());
    }
}

TEST(SourceStreams, DescribesEveryStreamOfARealFile) {
    const QString clip = testsupport::SmallClip("plan-clip.avi", "1");
    ASSERT_FALSE(clip.isEmpty());
    const TSourceStreams s = DescribeSourceStreams(clip);
    // The generated clip holds exactly one picture and one sound stream. Main returns the stream
    // of a kind, or null, which the next assertion guards against.
    ASSERT_EQ(s.Streams.size(), 2u);
    const TSourceStream* video = s.Main(TStreamKind::Video);
    const TSourceStream* audio = s.Main(TStreamKind::Audio);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->Codec, "mpeg4");
    EXPECT_EQ(video->Width, 160);
    EXPECT_EQ(video->Height, 120);
    EXPECT_EQ(audio->Codec, "mp2");
    EXPECT_GT(audio->SampleRate, 0);
    // DurationUs counts microseconds, so this asks for more than 0.9 s.
    EXPECT_GT(s.DurationUs, 900000);
}

TEST(SourceStreams, UnreadableFilesGiveAnEmptyListAndAReason) {
    testsupport::TempDir dir(true);
    const QString text = dir.File("not media.avi");
    FILE* f = fopen(text.toUtf8().constData(), "w");
    ASSERT_TRUE(f);
    fputs("hello", f);
    fclose(f);
    // The three paths are a text file named like media, a file that does not exist, and a
    // directory. Each must give an empty stream list and a non-empty reason.
    for (const QString& path : {text, dir.File("missing.mkv"), dir.Path()}) {
        SCOPED_TRACE(path.toStdString());
        std::string error;
        EXPECT_TRUE(DescribeSourceStreams(path, &error).Streams.empty());
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
