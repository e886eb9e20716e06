#pragma once

// Fixtures and helpers shared by the player tests: small media made once per build tree, a
// recorder of the player's events, and waits that keep the main thread's events flowing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <functional>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "playback/player/CustomPlayer.h"
#include "playback/widget/VideoWidget.h"
#include "support/TestSupport.h"

namespace playertest {

// One picture of the video fixtures below (all 25 fps), µs.
constexpr int64_t FixtureFrameUs = 40000;

// 2 s of 160x120 H.264 at 25 fps (a key frame every second) with stereo AAC at 44.1 kHz.
inline QString ShortVideo() {
    return testsupport::Fixture(
        "player_short.mp4",
        {"-f",       "lavfi",     "-i",           "testsrc=size=160x120:rate=25:duration=2",
         "-f",       "lavfi",     "-i",           "sine=frequency=440:sample_rate=44100:duration=2",
         "-ac",      "2",         "-c:v",         "libx264",
         "-preset",  "ultrafast", "-x264-params", "keyint=25:min-keyint=25:scenecut=0",
         "-pix_fmt", "yuv420p",   "-c:a",         "aac",
         "-b:a",     "48k",       "-shortest"});
}

// 14 s of 128x96 H.264 at 25 fps with key frames only at 0 s and 10 s, and AAC: a seek to
// 12.3 s lands on the key frame at 10 s.
inline QString LongVideo() {
    return testsupport::Fixture(
        "player_long.mp4",
        {"-f",       "lavfi",     "-i",           "testsrc=size=128x96:rate=25:duration=14",
         "-f",       "lavfi",     "-i",           "sine=frequency=440:sample_rate=44100:duration=14",
         "-ac",      "2",         "-c:v",         "libx264",
         "-preset",  "ultrafast", "-x264-params", "keyint=250:min-keyint=250:scenecut=0",
         "-pix_fmt", "yuv420p",   "-c:a",         "aac",
         "-b:a",     "32k",       "-shortest"});
}

// 1 s of stereo 16-bit PCM holding constant values (left 0.25, right -0.5 of full scale).
inline QString ConstantAudio() {
    return testsupport::Fixture("player_constant.wav",
                                {"-f", "lavfi", "-i", "aevalsrc=0.25|-0.5:s=44100:d=1", "-c:a", "pcm_s16le"});
}

// 1 s of 5.1 AC-3.
inline QString SixChannelAudio() {
    return testsupport::Fixture(
        "player_six.ac3", {"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:d=1", "-af",
                           "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "ac3", "-b:a", "192k"});
}

inline QString StillImage() {
    return testsupport::Fixture("player_still.png",
                                {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=1", "-frames:v", "1"});
}

// 3.2 s of a black 320x240 picture (a key frame every second) with two sound tracks, 440 Hz
// "eng" and 1000 Hz "fra", and two text subtitle tracks: "A" ("eng") shown from 1.2 s to 1.8 s,
// "B" ("fra") from 2.2 s to 2.8 s.
constexpr int kEngTone = 440, kFraTone = 1000;
constexpr int64_t kCueAFrom = 1200000, kCueATo = 1800000, kCueBFrom = 2200000, kCueBTo = 2800000;
inline QString TwoTrackFilm() {
    const QString folder = QDir::temp().filePath("zorbin_player_tracks");
    QDir().mkpath(folder);
    auto cue = [&](const char* name, const char* times, const char* text) {
        const QString path = folder + "/" + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("1\n") + times + "\n" + text + "\n");
        return path;
    };
    const QString a = cue("a.srt", "00:00:01,200 --> 00:00:01,800", "A");
    const QString b = cue("b.srt", "00:00:02,200 --> 00:00:02,800", "B");
    return testsupport::Fixture("player_two_tracks.mkv",
                                {"-f",
                                 "lavfi",
                                 "-i",
                                 "color=c=black:size=320x240:rate=25:duration=3.2",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=440:sample_rate=44100:duration=3.2",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=1000:sample_rate=44100:duration=3.2",
                                 "-i",
                                 a,
                                 "-i",
                                 b,
                                 "-map",
                                 "0",
                                 "-map",
                                 "1",
                                 "-map",
                                 "2",
                                 "-map",
                                 "3",
                                 "-map",
                                 "4",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "ultrafast",
                                 "-x264-params",
                                 "keyint=25:min-keyint=25:scenecut=0",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "aac",
                                 "-b:a",
                                 "64k",
                                 "-c:s",
                                 "srt",
                                 "-metadata:s:a:0",
                                 "language=eng",
                                 "-metadata:s:a:1",
                                 "language=fra",
                                 "-metadata:s:s:0",
                                 "language=eng",
                                 "-metadata:s:s:1",
                                 "language=fra"});
}

// Near-white pixels in the bottom third of a picture: drawn subtitle letters on a black film.
inline int BrightPixelsAtBottom(const QImage& picture) {
    int bright = 0;
    for (int y = picture.height() * 2 / 3; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            bright += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    return bright;
}
constexpr int kLettersShown = 20;  // bright pixels from which letters are on the picture

// Waits for pred while the main thread's events run; false when timeoutMs passed first.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Lets events flow for a while and tells whether pred became true meanwhile (to check that
// something does not happen).
inline bool HappensWithin(const std::function<bool()>& pred, int ms) { return WaitFor(pred, ms); }

// Threads of this process.
inline int ThreadCount() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return -1;
}
inline int OpenFileCount() {
    return int(
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Everything the player reported, in order (delivered on the main thread).
struct Recorder {
    std::vector<TPlayState> States;
    std::vector<int64_t> Positions;

    void Attach(TCustomPlayer& player) {
        player.SetOnState([this](TCustomPlayer*, TPlayState state) { States.push_back(state); });
        player.SetOnPosition([this](TCustomPlayer*, int64_t pts) { Positions.push_back(pts); });
    }
    int Count(TPlayState state) const { return int(std::count(States.begin(), States.end(), state)); }
    bool Has(TPlayState state) const { return Count(state) > 0; }
};

// A player with the libraries loaded, its recorder and an offscreen video widget.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget.resize(320, 240);
        widget.show();
        ASSERT_TRUE(player.LoadAVLib((testsupport::DataDir() + "/LibAV").toStdString()))
            << player.LastError();
        recorder.Attach(player);
    }
    void TearDown() override { player.Stop(true); }

    bool OpenPaused(const QString& file) {
        if (!player.Open(file.toStdString(), &widget, true)) return false;
        return WaitFor([this] { return recorder.Has(psPause); });
    }

    TVideoWidget widget;
    TFFPlayer player;
    Recorder recorder;
};

}  // namespace playertest
