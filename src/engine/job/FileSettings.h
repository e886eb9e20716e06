#pragma once

// The option values that describe the next input or output only: they return to these
// defaults after each file is added.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/EngineUtils.h"
#include "engine/core/FFPtr.h"

struct TFileSettings {
    std::string FileFormat;  // "f"
    int FrameWidth = 0;      // "s"
    int FrameHeight = 0;
    AVRational FrameRate{0, 0};  // "r"
    AVPixelFormat FramePixFmt = AV_PIX_FMT_NONE;
    double FrameAspectRatio = 0;    // "aspect"
    int AudioSampleRate = 0;        // "ar"
    int AudioChannels = 0;          // "ac"
    int AudioBitrateTolerance = 0;  // "abt": the audio encoder's bit rate tolerance, 0 none
    AVSampleFormat AudioSampleFmt = AV_SAMPLE_FMT_NONE;
    std::string VideoCodecName, AudioCodecName, SubtitleCodecName, DataCodecName;
    uint32_t VideoCodecTag = 0, AudioCodecTag = 0, SubtitleCodecTag = 0;
    int TopFieldFirst = -1;         // "top"
    std::map<int, double> TsScale;  // "itsscale"
    int VideoChannel = 0;           // "vc"
    std::string TvStd;              // "tvstd"
    bool VideoDisable = false, AudioDisable = false, SubtitleDisable = false;
    int VideoDiscard = 0;  // "vdt"
    std::string VideoLanguage, AudioLanguage, SubtitleLanguage;
    int64_t StartTime = 0;                                      // "ss"
    int64_t InputTsOffset = 0;                                  // "itsoffset"
    int64_t InputDuration = NoTime;                             // input record's Duration
    bool KeyFrameStart = false;                                 // input record's KeyFrameStart
    int ProgramID = -1;                                         // "programid"
    int64_t RecordingTimestamp = NoTime;                        // "timestamp": µs since 1970
    std::vector<std::pair<std::string, std::string>> Metadata;  // "metadata"
    std::map<int, int> StreamIds;                               // "streamid"
    std::string VideoFilters;                                   // "vf"
    std::string ForcedKeyFrames;
    bool ForceFps = false;
    std::vector<uint16_t> IntraMatrix, InterMatrix;
    std::string RcOverride;
    std::vector<std::string> VideoBsf, AudioBsf, SubtitleBsf;
};

// Throws EEngineError when a recording time ("t", µs) is not positive; shown is the value as given.
void CheckRecordingTime(int64_t time, const std::string& shown);
