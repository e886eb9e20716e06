#pragma once

// The option records a task is configured with: one per input and one per output. Their
// fields are applied through the job's SetOption in a fixed order (ApplyInputOptions,
// ApplyOutputOptions); ExtOptions carries free option lines.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineUtils.h"

// The output's metadata.
struct TStreamInfo {
    // Local date-time in days since 1899-12-30: -1 none, 0 now, > 0 that date-time.
    double Timestamp = -1.0;
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

struct TInputOptions {
    std::string FileName;  // informative; receives the operation's file name when empty
    std::string FileFormat;
    int64_t StartTime = NoTime;
    int64_t Duration = NoTime;  // µs of this input to use from StartTime; NoTime = to its end
    // Start at the picture key frame at or before StartTime (for copied pictures, which can only
    // begin at one); Duration still ends where StartTime + Duration does.
    bool KeyFrameStart = false;
    int32_t ProgramID = -1;
    std::string ExtOptions;
};

struct TOutputOptions {
    std::string FileName;  // informative; receives the operation's file name when empty
    std::string FileFormat;
    int32_t PacketSize = -1;
    int32_t MuxRate = -1;      // bits per second
    float MuxDelay = -1.0f;    // seconds
    float MuxPreload = -1.0f;  // seconds
    std::string AudioCodec;
    bool DisableAudio = false;
    int32_t AudioVolume = -1;  // 256 = unchanged
    int32_t AudioChannels = -1;
    int32_t AudioSampleRate = -1;        // Hz
    int32_t AudioBitrate = -1;           // bits per second (not kbit/s)
    int32_t AudioBitrateTolerance = -1;  // bits
    std::string AudioLanguage;
    int32_t AudioSync = 0;
    std::string AudioTag;
    std::string VideoCodec;
    bool DisableVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string AspectRatio;
    int32_t GOPSize = -1;
    int32_t VideoBitrate = -1;           // bits per second (not kbit/s)
    int32_t VideoMaxRate = -1;           // bits per second
    int32_t VideoMinRate = -1;           // bits per second
    int32_t VideoBitrateTolerance = -1;  // bits
    int32_t VideoBufSize = -1;           // bits
    int32_t VideoSync = -1;
    std::string VideoTag;
    std::string VideoFilters;
    std::string VideoLanguage;
    std::string SubtitleCodec;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;
    std::string DataCodec;
    std::string PresetFile;
    bool InputSync = false;
    bool CopyTimestamps = false;
    int64_t StartTime = NoTime;
    int64_t Duration = NoTime;
    TStreamInfo Metadata;
    int32_t Target = 0;             // 0 none, 1 vcd, 2 svcd, 3 dvd, 4 dv
    int32_t TargetNorm = 0;         // 0 auto, 1 pal, 2 ntsc
    int32_t TargetDefaultNorm = 1;  // 1 pal, else ntsc
    bool AudioHook = false;
    bool VideoInputHook = false;
    bool VideoOutputHook = false;
    int32_t HookBitsPixel = 24;
    bool FrameInputHook = false;
    bool FrameOutputHook = false;
    bool Join = false;
    // With Join: a picture or sound that only some inputs have is kept; an input without it gets
    // a black picture or silence for its length.
    bool JoinFill = false;
    // With Join: each input's own video filter text, in input order; an input without one takes
    // VideoFilters.
    std::vector<std::string> JoinVideoFilters;
    // An existing file of the output's name may be replaced. Off: the task fails at set-up when
    // the name exists, and a name taken while it runs is never replaced.
    bool OverWrite = true;
    std::string ExtOptions;
};
