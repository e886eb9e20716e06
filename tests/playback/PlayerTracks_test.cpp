// Switching the sound and subtitle track of a playing file.
#include <QElapsedTimer>
#include <mutex>

#include "PlayerTestSupport.h"

using namespace playertest;

namespace {

// The sound handed to the device, with the rate and channels the player decodes to.
struct SoundTap {
    std::mutex Lock;  // guards everything below
    std::vector<int16_t> Samples;
    int Rate = 0;
    int Channels = 0;

    void Attach(TCustomPlayer& player) {
        player.SetAudioHook(true);
        player.SetOnAudioHook([this](TCustomPlayer*, int64_t, const uint8_t*, int, int rate, int channels) {
            std::lock_guard<std::mutex> lock(Lock);
            Rate = rate;
            Channels = channels;
        });
        player.SetOnAudioOutput([this](const uint8_t* data, int size) {
            std::lock_guard<std::mutex> lock(Lock);
            const auto* samples = reinterpret_cast<const int16_t*>(data);
            Samples.insert(Samples.end(), samples, samples + size / 2);
        });
    }
    // Frequency (Hz) of the last window seconds of sound that was not silence, from its zero
    // crossings; 0 when there is not that much yet.
    double RecentTone(double window) {
        std::lock_guard<std::mutex> lock(Lock);
        if (Rate <= 0 || Channels <= 0) return 0;
        size_t end = Samples.size();
        while (end > 0 && Samples[end - 1] == 0) --end;  // silence after the end
        const size_t frames = size_t(window * Rate);
        if (end < frames * Channels) return 0;
        int crossings = 0;
        int16_t last = 0;
        for (size_t i = end - frames * Channels; i < end; i += Channels) {
            const int16_t s = Samples[i];
            if (s == 0) continue;
            if (last != 0 && (s > 0) != (last > 0)) ++crossings;
            last = s;
        }
        return crossings / 2.0 / window;
    }
};

int StreamOf(const std::vector<TPlayerTrack>& tracks, bool subtitle, int number) {
    for (const TPlayerTrack& track : tracks)
        if (track.Subtitle == subtitle && track.Number == number) return track.StreamIndex;
    return -1;
}

class PlayerTracks : public PlayerTest {};

}  // namespace

TEST_F(PlayerTracks, ListsTheSoundAndSubtitleTracksWithTheirLanguages) {
    ASSERT_TRUE(OpenPaused(TwoTrackFilm())) << player.LastError();
    const std::vector<TPlayerTrack> tracks = player.Tracks();
    ASSERT_EQ(tracks.size(), 4u);
    struct Expected {
        bool Subtitle;
        int Number;
        const char* Language;
        const char* Codec;
    } expected[] = {{false, 1, "eng", "aac"},
                    {false, 2, "fra", "aac"},
                    {true, 1, "eng", "subrip"},
                    {true, 2, "fra", "subrip"}};
    for (size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i].Subtitle, expected[i].Subtitle) << i;
        EXPECT_EQ(tracks[i].Number, expected[i].Number) << i;
        EXPECT_EQ(tracks[i].Language, expected[i].Language) << i;
        EXPECT_EQ(tracks[i].Codec, expected[i].Codec) << i;
    }
    EXPECT_EQ(player.AudioTrack(), StreamOf(tracks, false, 1));
    EXPECT_EQ(player.SubtitleTrack(), StreamOf(tracks, true, 1));
    // Streams of the wrong kind or none at all are refused.
    EXPECT_FALSE(player.SelectAudioTrack(StreamOf(tracks, true, 1)));
    EXPECT_FALSE(player.SelectAudioTrack(-1));
    EXPECT_FALSE(player.SelectSubtitleTrack(0)) << "the picture";
    EXPECT_FALSE(player.SelectSubtitleTrack(99));
}

TEST_F(PlayerTracks, SoundSwitchesToTheOtherToneWhileThePicturesGoOnInStep) {
    SoundTap tap;
    tap.Attach(player);
    ASSERT_TRUE(player.Open(TwoTrackFilm().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 600000; }));
    const double before = tap.RecentTone(0.2);
    EXPECT_NEAR(before, kEngTone, kEngTone * 0.05);

    const int fra = StreamOf(player.Tracks(), false, 2);
    ASSERT_TRUE(player.SelectAudioTrack(fra));
    // The picture never goes back to an earlier one: the pictures are not started again.
    int64_t shown = player.ShownPicturePTS();
    bool wentBack = false;
    ASSERT_TRUE(WaitFor([&] {
        const int64_t now = player.ShownPicturePTS();
        wentBack = wentBack || now < shown;
        shown = now;
        return player.AudioTrack() == fra;
    }));
    const int64_t switchedAt = player.ShownPicturePTS();
    ASSERT_TRUE(WaitFor([&] {
        const int64_t now = player.ShownPicturePTS();
        wentBack = wentBack || now < shown;
        shown = now;
        return now >= switchedAt + 500000;
    }));
    EXPECT_FALSE(wentBack);
    EXPECT_NEAR(tap.RecentTone(0.2), kFraTone, kFraTone * 0.05);
    EXPECT_LT(std::fabs(player.AVDifference()), 0.1) << "sound and pictures in step";
}

// Pictures paused at a time, for each choice of subtitles: letters of the chosen track's cue
// only.
TEST_F(PlayerTracks, ShowsTheChosenSubtitleTrackOnly) {
    ASSERT_TRUE(OpenPaused(TwoTrackFilm())) << player.LastError();
    const std::vector<TPlayerTrack> tracks = player.Tracks();
    player.SetAccurateSeek(true);
    struct Case {
        int Track;  // 0: none
        int64_t At;
        bool Letters;
    } cases[] = {
        {1, 1500000, true}, {1, 2500000, false}, {2, 1500000, false},
        {2, 2500000, true}, {0, 1500000, false}, {0, 2500000, false},
    };
    for (const Case& c : cases) {
        const int stream = c.Track ? StreamOf(tracks, true, c.Track) : -1;
        if (player.SubtitleTrack() != stream) {
            ASSERT_TRUE(player.SelectSubtitleTrack(stream));
            ASSERT_TRUE(WaitFor([&] { return player.SubtitleTrack() == stream; }));
        }
        player.Seek(0, true, c.At);
        ASSERT_TRUE(WaitFor([&] { return std::llabs(player.ShownPicturePTS() - c.At) < 30000; }))
            << player.ShownPicturePTS();
        // The subtitle may be decoded a moment after its picture: it is drawn on it then.
        const bool letters =
            HappensWithin([&] { return BrightPixelsAtBottom(player.CurrentFrameBitmap()) > kLettersShown; },
                          c.Letters ? 3000 : 300);
        EXPECT_EQ(letters, c.Letters) << "track " << c.Track << " at " << c.At;
        EXPECT_EQ(BrightPixelsAtBottom(player.CurrentFrameBitmap()) > 0, c.Letters);
    }
}

TEST_F(PlayerTracks, SubtitlesSwitchWhilePlaying) {
    ASSERT_TRUE(player.Open(TwoTrackFilm().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 400000; }));
    const int fra = StreamOf(player.Tracks(), true, 2);
    ASSERT_TRUE(player.SelectSubtitleTrack(fra));
    // Sampled while it plays: the first track's cue never shows, the second's does.
    int aShown = 0, bShown = 0, bSeen = 0;
    ASSERT_TRUE(WaitFor([&] {
        const int64_t pts = player.ShownPicturePTS();
        const int bright = BrightPixelsAtBottom(player.CurrentFrameBitmap());
        if (pts > kCueAFrom + 100000 && pts < kCueATo - 100000) aShown += bright > 0;
        if (pts > kCueBFrom + 100000 && pts < kCueBTo - 100000) {
            ++bSeen;
            bShown += bright > kLettersShown;
        }
        return recorder.Has(psEnd) || pts > kCueBTo + 200000;
    }));
    EXPECT_EQ(aShown, 0);
    ASSERT_GT(bSeen, 0);
    EXPECT_GT(bShown, bSeen / 2);
}
