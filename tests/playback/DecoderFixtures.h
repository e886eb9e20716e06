#pragma once

// Media made once per build tree for the decoder tests, and the engine set-up they share.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FFLoader.h"
#include "engine/core/FFLogger.h"
#include "support/TestSupport.h"

namespace decoderfixtures {

// 4 s of 320x240 H.264 at 25 fps (B-frames, a key frame every second) with stereo AAC at 44.1 kHz.
inline QString VideoWithAudio() {
    return testsupport::Fixture(
        "decoder_av.mp4",
        {"-f",       "lavfi",     "-i",           "testsrc=size=320x240:rate=25:duration=4",
         "-f",       "lavfi",     "-i",           "sine=frequency=440:sample_rate=44100:duration=4",
         "-ac",      "2",         "-c:v",         "libx264",
         "-preset",  "superfast", "-x264-params", "keyint=25:min-keyint=25:scenecut=0:bframes=2",
         "-pix_fmt", "yuv420p",   "-c:a",         "aac",
         "-b:a",     "64k",       "-movflags",    "+faststart",
         "-shortest"});
}

// 3 s of mono FLAC at 22.05 kHz.
inline QString AudioOnly() {
    return testsupport::Fixture(
        "decoder_audio.flac",
        {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=22050:duration=3", "-c:a", "flac"});
}

// 3 s of 176x144 MPEG-4 part 2 at 30000/1001 fps in Matroska.
inline QString VideoOnly() {
    return testsupport::Fixture(
        "decoder_video.mkv", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30000/1001:duration=3", "-c:v",
                              "mpeg4", "-q:v", "5"});
}

// MPEG-TS starts its clock at 1.4 s by default; without B-frames the first picture is there too.
// A key frame every 12 pictures.
inline QString TransportStream() {
    return testsupport::Fixture(
        "decoder_start14.ts",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-c:v", "libx264", "-preset",
         "superfast", "-x264-params", "keyint=12:min-keyint=12:scenecut=0:bframes=0", "-pix_fmt", "yuv420p",
         "-f", "mpegts"});
}

inline QString StillPng() {
    return testsupport::Fixture("decoder_still.png",
                                {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=1", "-frames:v", "1"});
}

inline QString StillJpeg() {
    return testsupport::Fixture("decoder_still.jpg", {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=1",
                                                      "-frames:v", "1", "-pix_fmt", "yuvj420p"});
}

inline std::string Utf8(const QString& path) { return path.toUtf8().toStdString(); }

// Loads the media libraries once for the process and captures engine log lines.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TFFLoader::Instance().LoadLibraries(AllLibraries))
            << TFFLoader::Instance().LastLoadError();
        TFFLogger& logger = TFFLogger::Instance();
        logger.SetLogLevel(llInfo);
        logger.SetOnLog([this](const void* sender, TThreadID, TLogLevel level, const std::string& message) {
            if (sender != &TFFLogger::Instance()) lines_.emplace_back(level, message);
        });
    }
    void TearDown() override { TFFLogger::Instance().SetOnLog(nullptr); }

    // Whether the engine logged text at level.
    bool Logged(TLogLevel level, const std::string& text) const {
        for (const auto& [lineLevel, line] : lines_)
            if (lineLevel == level && line == text) return true;
        return false;
    }

    std::vector<std::pair<TLogLevel, std::string>> lines_;
};

}  // namespace decoderfixtures
