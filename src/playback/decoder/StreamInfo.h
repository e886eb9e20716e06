#pragma once

#include <cstdint>
#include <string>

// Facts about an open media file, filled by the decoder and shared with the properties window
// and the file list. Times marked Us are microseconds. Every integer starts at -1 (unknown) and
// DisplayAspect at -1.0, which is also what a failed information call leaves behind.

// Container level.
struct TFileStreamInfo {
    int64_t StartTime = -1;  // µs; -1 when the container reports none
    int64_t Duration = -1;   // µs; -1 when unknown
    int32_t BitRate = -1;    // bit/s as the demuxer reports it (0 = unknown)
    int64_t Timestamp = -1;  // numeric creation timestamp (0 = none)
    int32_t Year = -1;       // metadata "year" as a number, 0 when absent or not a number
    int32_t Track = -1;      // metadata "track" as a number, 0 when absent or not a number
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

// One video stream.
struct TVideoStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;    // stream time-base units
    int64_t StartTimeUs = -1;  // µs; -1 when StartTime is unknown
    int64_t Duration = -1;     // stream time-base units
    int64_t DurationUs = -1;   // µs; -1 when unknown
    int32_t BitRate = -1;      // bit/s, as the codec reports it
    int32_t Height = -1;
    int32_t Width = -1;
    float DisplayAspect = -1.0f;  // Width * sample aspect / Height
    int32_t PixelFormat = -1;     // AVPixelFormat number
    int32_t FrameRateNum = -1;
    int32_t FrameRateDen = -1;
    int32_t Rotation = 0;  // degrees clockwise the picture is turned for display (0, 90, 180, 270)
};

// One audio stream.
struct TAudioStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;
    int64_t StartTimeUs = -1;
    int64_t Duration = -1;
    int64_t DurationUs = -1;
    int32_t BitRate = -1;  // bit/s, as the codec reports it
    int32_t Channels = -1;
    int32_t SampleRate = -1;
    int32_t SampleFormat = -1;  // AVSampleFormat number
};
