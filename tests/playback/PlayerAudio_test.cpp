// The audio output stage: volume, mute, the audio hook and channel handling.
#include <QtEndian>
#include <atomic>
#include <mutex>

#include "PlayerTestSupport.h"
#include "playback/player/AudioVolume.h"

using namespace playertest;

namespace {

// Reinterprets a byte buffer as native 16-bit samples; an odd trailing byte is dropped, e.g. size
// 7 gives 3 samples from the first 6 bytes.
std::vector<int16_t> Samples(const uint8_t* data, int size) {
    std::vector<int16_t> samples(size / 2);
    std::memcpy(samples.data(), data, samples.size() * 2);
    return samples;
}

// What reached the hook and the device, collected on SDL's audio thread.
struct AudioTap {
    // HookedCount and SixChannelsPlayAsStereo take it while playback runs; the other tests read
    // the vectors directly, but only after PlayConstant's Stop(true).
    std::mutex Lock;  // guards everything below
    std::vector<int16_t> Hooked;
    std::vector<int16_t> Output;
    int HookChannels = 0;
    int HookRate = 0;

    // Enables the hook before registering the callbacks; both callbacks only append, so a second
    // play adds to what the first left unless the vectors are cleared in between.
    void Attach(TCustomPlayer& player) {
        player.SetAudioHook(true);
        player.SetOnAudioHook(
            [this](TCustomPlayer*, int64_t, const uint8_t* data, int size, int rate, int channels) {
                std::lock_guard<std::mutex> lock(Lock);
                auto samples = Samples(data, size);
                Hooked.insert(Hooked.end(), samples.begin(), samples.end());
                // Overwritten on every block, so these hold the format of the last block that
                // reached the hook.
                HookChannels = channels;
                HookRate = rate;
            });
        player.SetOnAudioOutput([this](const uint8_t* data, int size) {
            std::lock_guard<std::mutex> lock(Lock);
            auto samples = Samples(data, size);
            Output.insert(Output.end(), samples.begin(), samples.end());
        });
    }
    size_t HookedCount() {
        std::lock_guard<std::mutex> lock(Lock);
        return Hooked.size();
    }
};

}  // namespace

// Expected values are the sample times volume divided by 128, truncated toward zero, e.g. 1000 at
// 32 gives 250, -1 at 64 gives 0 and -32768 at 64 gives -16384; mute gives 0 whatever the volume.
TEST(PlayerAudioVolume, ScalesLikeSDLMixingIntoSilence) {
    const int16_t in[] = {0, 1, -1, 2, -2, 1000, -1000, 32767, -32768, 12345};
    struct Case {
        int Volume;
        bool Mute;
        std::function<int16_t(int16_t)> Expected;
    } cases[] = {
        {128, false, [](int16_t s) { return s; }},
        {64, false, [](int16_t s) { return int16_t(s * 64 / 128); }},
        {32, false, [](int16_t s) { return int16_t(s * 32 / 128); }},
        {0, false, [](int16_t) { return int16_t(0); }},
        {128, true, [](int16_t) { return int16_t(0); }},
        {64, true, [](int16_t) { return int16_t(0); }},
    };
    for (const Case& c : cases) {
        int16_t out[std::size(in)];
        // Prefilled with 0x5555 so any output value that was added to rather than written over
        // fails the comparison.
        std::fill(std::begin(out), std::end(out), int16_t(0x5555));
        // The length is in bytes (sizeof in is 20), not in samples.
        player::ApplyVolume(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(in), sizeof in,
                            c.Volume, c.Mute);
        for (size_t i = 0; i < std::size(in); ++i)
            EXPECT_EQ(out[i], c.Expected(in[i]))
                << "volume " << c.Volume << " mute " << c.Mute << " sample " << in[i];
    }
}

class PlayerAudio : public PlayerTest {
protected:
    // Plays the constant-valued file to its end and checks every sample that reached the device.
    void PlayConstant(int volume, bool mute) {
        player.SetAudioVolume(volume);
        player.SetMute(mute);
        tap.Attach(player);
        ASSERT_TRUE(player.Open(ConstantAudio().toStdString(), &widget, false)) << player.LastError();
        ASSERT_TRUE(WaitFor([&] { return recorder.Has(psEnd); }, 15000));
        player.Stop(true);
    }
    AudioTap tap;
};

TEST_F(PlayerAudio, VolumeHalfHalvesAndFullPassesSamplesBitExactly) {
    for (int volume : {128, 64}) {
        SCOPED_TRACE(volume);
        // The fixture's tap and recorder live across both loop passes, so each pass starts them
        // empty.
        tap.Hooked.clear();
        tap.Output.clear();
        recorder.States.clear();
        PlayConstant(volume, false);
        // The hook sees the decoded samples before the volume stage.
        const int16_t left = tap.Hooked.at(0), right = tap.Hooked.at(1);
        EXPECT_EQ(left, 8192);
        EXPECT_EQ(right, -16384);
        // One second of interleaved stereo at 44100 Hz is 88200 samples, all equal to the first
        // left/right pair.
        ASSERT_EQ(tap.Hooked.size(), 2u * 44100);
        for (size_t i = 0; i < tap.Hooked.size(); i += 2)
            ASSERT_TRUE(tap.Hooked[i] == left && tap.Hooked[i + 1] == right);
        // The device gets them scaled, or silence (before the first and after the last block).
        size_t nonSilent = 0;
        // Steps over whole left/right frames; the i + 1 bound drops a trailing half frame. At
        // volume 64, 8192 becomes 4096 and -16384 becomes -8192.
        for (size_t i = 0; i + 1 < tap.Output.size(); i += 2) {
            if (tap.Output[i] == 0 && tap.Output[i + 1] == 0) continue;
            ++nonSilent;
            ASSERT_EQ(tap.Output[i], left * volume / 128) << "frame " << i / 2;
            ASSERT_EQ(tap.Output[i + 1], right * volume / 128) << "frame " << i / 2;
        }
        // Counts frames, not samples, so it matches the 44100 frames the hook saw.
        EXPECT_EQ(nonSilent, 44100u) << "every decoded sample was played once";
    }
}

TEST_F(PlayerAudio, MuteSilencesTheDeviceButKeepsFeedingTheHook) {
    PlayConstant(128, true);
    // The hook still gets the full second of samples while muted.
    EXPECT_EQ(tap.Hooked.size(), 2u * 44100);
    ASSERT_FALSE(tap.Output.empty());
    // Output must be non-empty, so the device did run, yet every sample is zero.
    EXPECT_TRUE(std::all_of(tap.Output.begin(), tap.Output.end(), [](int16_t s) { return s == 0; }));
}

// The six-channel file reaches the hook as two channels at 48000 Hz.
TEST_F(PlayerAudio, SixChannelsPlayAsStereo) {
    tap.Attach(player);
    ASSERT_TRUE(player.Open(SixChannelAudio().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return tap.HookedCount() > 0; }));
    // Playback is still running here, so the fields are read under the lock.
    std::lock_guard<std::mutex> lock(tap.Lock);
    EXPECT_EQ(tap.HookChannels, 2);
    EXPECT_EQ(tap.HookRate, 48000);
}

TEST_F(PlayerAudio, DisableAudioPlaysPicturesOnly) {
    player.SetDisableAudio(true);
    tap.Attach(player);
    ASSERT_TRUE(player.Open(ShortVideo().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psEnd); }, 15000));
    EXPECT_EQ(tap.HookedCount(), 0u);
    // Pictures still play through to the end, the last one shown being at 1960000 µs.
    EXPECT_EQ(player.ShownPicturePTS(), 1960000);
}
