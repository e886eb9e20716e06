#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/ManualResetEvent.h"
#include "playback/player/PlayerTypes.h"

struct AVFormatContext;
struct AVFrame;

namespace player {

class PlayStream;

// What the pipeline needs to know to open a file; copied at open.
struct PlayStreamOptions {
    std::string FileName;      // UTF-8
    std::string ForcedFormat;  // empty: probe
    bool StartPaused = false;
    int FrameWidth = 0;
    int FrameHeight = 0;
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool Deinterlace = false;
    std::string FilterDescription;  // user video filters between source and sink
    bool Upright = true;            // pictures turned by the stream's display rotation
    std::string ForcedFrameRate;    // e.g. "25" or "30000/1001"; empty: from the stream
    std::map<std::string, std::string> FormatOptions;
};

// Settings and signals the component shares with its running pipeline; owned by the component,
// so they outlive every stream. All members are atomic or thread-safe events.
struct PlayControls {
    TManualResetEvent SeekDone{true};
    TManualResetEvent FirstPictureAfterSeek{true};
    std::atomic<bool> AccurateSeek{false};
    std::atomic<bool> AccurateSeekDone{false};
    std::atomic<bool> Seeking{false};
    std::atomic<bool> Stepping{false};
    std::atomic<bool> Mute{false};
    std::atomic<int> AudioVolume{MaxAudioVolume};
    std::atomic<float> AspectRatio{0};
    std::atomic<int> ScreenWidth{0};
    std::atomic<int> ScreenHeight{0};
    std::atomic<bool> VideoHook{false};
    std::atomic<bool> FrameHook{false};
    std::atomic<bool> AudioHook{false};
};

// The component's side of the pipeline: reporting, hooks and the volume stage. Called on the
// pipeline's threads.
class PlayStreamHost {
public:
    virtual ~PlayStreamHost() = default;
    virtual PlayControls& Controls() = 0;
    // After each displayed picture, and when the video decoder meets the end of input.
    virtual void ReportPositionAndEnd(PlayStream& stream) = 0;
    virtual void PostState(TPlayState state) = 0;
    // A new picture was queued: the end may be reported again.
    virtual void PictureQueued() = 0;
    virtual void SetLastError(const std::string& text) = 0;
    virtual void BeforeFindStreamInfo(AVFormatContext* context) = 0;
    // The video hook, then the frame hook, on the display picture; pts in µs from the start.
    virtual void PictureHooks(AVFrame* picture, int64_t pts) = 0;
    virtual void AudioHook(int64_t pts, const uint8_t* samples, int size, int sampleRate, int channels) = 0;
    // Copies len bytes of signed 16-bit samples to the device buffer through mute and volume.
    virtual void OutputAudio(uint8_t* device, const uint8_t* samples, int len) = 0;
    virtual void DetachDecoder() = 0;
};

}  // namespace player
