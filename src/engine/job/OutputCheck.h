#pragma once

// Reads a finished output back before its task may be called finished: the stream kinds the
// task asked for are there, each gives at least one decoded picture or sound, and the file lasts
// about as long as what was encoded.

#include <cstdint>
#include <string>

struct TOutputExpectation {
    bool Video = false;     // the task encoded or copied a video stream into it
    bool Audio = false;     // likewise audio
    int64_t Duration = -1;  // µs the routine wrote; -1 unknown (not compared)
};

class TOutputCheck {
public:
    // Packets read at most while looking for decodable frames.
    static constexpr int kMaxPackets = 2000;
    // A file this much shorter than expected (and at least kMinShortfall) is broken.
    static constexpr double kShortfallShare = 0.1;
    static constexpr int64_t kMinShortfall = 1000000;  // µs
    // Bytes read at the end of a file without a declared duration to find where it ends.
    static constexpr int64_t kTailBytes = 2 * 1024 * 1024;
    // How far before the end a large file of that kind is read, by its estimated length.
    static constexpr int64_t kTailTime = 10000000;  // µs

    // path: the file system path to read; shownName: the name the texts use.
    TOutputCheck(std::string path, std::string shownName);

    // Empty when the output is sound; else the reason, naming the file.
    std::string Problem(const TOutputExpectation& expected);
    // What the last Problem call found.
    bool HasVideoFrame() const { return videoFrame_; }
    bool HasAudioFrame() const { return audioFrame_; }
    int64_t Duration() const { return duration_; }  // µs; -1 unknown

private:
    std::string path_;
    std::string shownName_;
    bool videoFrame_ = false;
    bool audioFrame_ = false;
    int64_t duration_ = -1;
};
