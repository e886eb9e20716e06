#pragma once

#include <QImage>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/FFBaseComponent.h"
#include "engine/core/FormatConverter.h"
#include "engine/core/ManualResetEvent.h"
#include "playback/decoder/FFDecoder.h"
#include "playback/player/EventRing.h"
#include "playback/player/PlayStreamHost.h"
#include "playback/player/PlayerTypes.h"
#include "playback/player/VideoOutput.h"
#include "playback/sdl/SDLLoader.h"

namespace player {
class PlayStream;
}

// Plays one media file at a time: pictures into a video output that the hosting window owns,
// sound through SDL. Reports the file's duration and picture size at open, the position while
// playing and every state change; pauses, resumes, steps, seeks (optionally to the exact
// picture) and grabs the picture on screen.
// Operations are called from the main thread. Events arrive on the main thread (unless
// TriggerEventInMainThread is off); the hooks run on the player's own threads.
class TCustomPlayer : public TFFBaseComponent, private player::PlayStreamHost, private TVideoOutputListener {
public:
    TCustomPlayer();
    ~TCustomPlayer() override;

    // Libraries
    bool LoadAVLib(const std::string& folder, bool loadSDL = true);
    bool LoadSDL(const std::string& folder, const std::string& fileName);
    bool AVLibLoaded() const;
    bool SDLLoaded() const;

    // Operations
    bool Open(const std::string& fileName, TVideoOutput* output, bool startPaused = false);
    void Stop(bool wait);
    void Pause();
    void Resume();
    void StepToNextFrame();
    // flags: the library's seek flags (1 backward, 2 byte position, 4 any frame); position in µs
    // from the start of the media (or bytes).
    void Seek(uint8_t flags, bool wait, int64_t position);
    // The picture on screen as a 24-bit bitmap owned by the player (black at the video size
    // before the first picture, 0 x 0 without video).
    const QImage& CurrentFrameBitmap();
    std::string LastError() const;

    // Properties
    float AspectRatio() const { return controls_.AspectRatio; }
    void SetAspectRatio(float value);
    TAudioDriver AudioDriver() const { return audioDriver_; }
    void SetAudioDriver(TAudioDriver value) { audioDriver_ = value; }
    TVideoDriver VideoDriver() const { return videoDriver_; }
    void SetVideoDriver(TVideoDriver value) { videoDriver_ = value; }
    TAudioVolume AudioVolume() const { return controls_.AudioVolume; }
    void SetAudioVolume(TAudioVolume value);
    bool Mute() const { return controls_.Mute; }
    void SetMute(bool value) { controls_.Mute = value; }
    bool DisableAudio() const { return disableAudio_; }
    void SetDisableAudio(bool value) { disableAudio_ = value; }
    bool DisableVideo() const { return disableVideo_; }
    void SetDisableVideo(bool value) { disableVideo_ = value; }
    bool DisableDisplay() const { return disableDisplay_; }
    void SetDisableDisplay(bool value) { disableDisplay_ = value; }
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }
    // Throw EEngineError "Frame size must be a multiple of 2" for odd values.
    void SetFrameWidth(int value);
    void SetFrameHeight(int value);
    int ScreenWidth() const { return controls_.ScreenWidth; }
    int ScreenHeight() const { return controls_.ScreenHeight; }
    void SetScreenWidth(int value) { controls_.ScreenWidth = value; }
    void SetScreenHeight(int value) { controls_.ScreenHeight = value; }
    bool VideoHook() const { return controls_.VideoHook; }
    void SetVideoHook(bool value) { controls_.VideoHook = value; }
    bool FrameHook() const { return controls_.FrameHook; }
    void SetFrameHook(bool value) { controls_.FrameHook = value; }
    bool AudioHook() const { return controls_.AudioHook; }
    void SetAudioHook(bool value) { controls_.AudioHook = value; }
    bool TriggerEventInMainThread() const { return triggerEventInMainThread_; }
    void SetTriggerEventInMainThread(bool value) { triggerEventInMainThread_ = value; }
    bool AccurateSeek() const { return controls_.AccurateSeek; }
    void SetAccurateSeek(bool value) { controls_.AccurateSeek = value; }
    bool AccurateSeekDone() const { return controls_.AccurateSeekDone; }
    void SetAccurateSeekDone(bool value) { controls_.AccurateSeekDone = value; }
    // Playback options the application leaves at their defaults.
    bool Deinterlace() const { return deinterlace_; }
    void SetDeinterlace(bool value) { deinterlace_ = value; }
    const std::string& FilterDescription() const { return filterDescription_; }
    void SetFilterDescription(const std::string& value) { filterDescription_ = value; }
    // Whether pictures are turned by the stream's display rotation (a phone's portrait clip shown
    // upright, as every player shows it). Off, they come as stored, for windows working in the
    // stored picture's coordinates. Read when a file is opened.
    bool Upright() const { return upright_; }
    void SetUpright(bool value) { upright_ = value; }
    const std::string& ForcedFrameRate() const { return forcedFrameRate_; }
    void SetForcedFrameRate(const std::string& value) { forcedFrameRate_ = value; }

    // State
    const std::string& FileName() const { return fileName_; }
    // Describes the playing file; it cannot seek or decode the attached input.
    TFFDecoder& Decoder() { return decoder_; }
    bool Playing() const;  // a stream is open
    bool Paused() const;
    bool Seeking() const { return controls_.Seeking; }
    TPlayState LastState() const { return lastState_; }
    int64_t CurrentPosition() const { return currentPosition_; }
    // Pts of the picture on screen in µs from the media start; NoTime before the first.
    int64_t ShownPicturePTS() const;
    // The sound and subtitle tracks of the open file the player can switch to (sound when it plays
    // sound, subtitles when it shows pictures), in file order; empty when none is open. And the
    // stream index of those playing (-1: none).
    std::vector<TPlayerTrack> Tracks() const;
    int AudioTrack() const;
    int SubtitleTrack() const;
    // Plays another sound track, or shows another subtitle track (-1: none), from the current
    // position on; the pictures go on and the sound keeps in step with them. The switch happens
    // a moment later on the player's threads. False when the open file has no such track.
    bool SelectAudioTrack(int streamIndex);
    bool SelectSubtitleTrack(int streamIndex);
    // Where the picture is drawn inside the output.
    QRect DisplayRect() const;
    // Audio clock minus the pts of the picture on screen, taken when it was shown (seconds; NAN
    // without both), for measurements.
    double AVDifference() const;

    // Events (set them from the main thread)
    void SetOnFileOpen(TFileOpenEvent handler);
    void SetOnPosition(TPositionEvent handler);
    void SetOnState(TStateEvent handler);
    void SetOnVideoHook(TPlayerVideoHookEvent handler);
    void SetOnFrameHook(TPlayerFrameHookEvent handler);
    void SetOnAudioHook(TPlayerAudioHookEvent handler);
    void SetOnBeforeFindStreamInfo(TPlayerBeforeFindStreamInfoEvent handler);
    // The device buffer after mute and volume, on SDL's audio thread (measurements, checks).
    void SetOnAudioOutput(std::function<void(const uint8_t* data, int size)> handler);

private:
    // PlayStreamHost
    player::PlayControls& Controls() override { return controls_; }
    void ReportPositionAndEnd(player::PlayStream& stream) override;
    void PostState(TPlayState state) override;
    void PictureQueued() override { endReported_ = false; }
    void SetLastError(const std::string& text) override;
    void BeforeFindStreamInfo(AVFormatContext* context) override;
    void PictureHooks(AVFrame* picture, int64_t pts) override;
    void AudioHook(int64_t pts, const uint8_t* samples, int size, int sampleRate, int channels) override;
    void OutputAudio(uint8_t* device, const uint8_t* samples, int len) override;
    void DetachDecoder() override;
    // TVideoOutputListener
    void VideoOutputResized(int width, int height) override;

    bool StartSDL(TVideoOutput* output);
    void ShutdownSDL();
    void FinishStop();
    void StartEventThread();
    void EndEventThread();
    void PlayThreadProc();
    struct EventThreadControl {
        std::atomic<bool> Terminated{false};
        std::atomic<bool> Finished{false};
    };
    void EventThreadProc(std::shared_ptr<EventThreadControl> control);
    void JoinRetiredEventThreads(bool wait);
    void Deliver(const player::PlayerEventItem& item);
    void SetPlayerError(const std::string& text);

    player::PlayControls controls_;
    std::unique_ptr<player::PlayStream> stream_;  // main thread; the play thread reads it under playerLock_
    std::mutex openingLock_;                      // guards openingStream_
    player::PlayStream* openingStream_ = nullptr;
    std::timed_mutex playerLock_;  // held by the play thread per event, probed by Stop
    std::thread playThread_;
    std::atomic<bool> playThreadStarted_{false};
    TManualResetEvent playThreadEnded_{true};
    std::thread eventThread_;
    std::shared_ptr<EventThreadControl> eventControl_;
    // Event threads replaced while they delivered to the handler that replaced them; joined
    // once they have finished.
    std::vector<std::pair<std::thread, std::shared_ptr<EventThreadControl>>> retiredEventThreads_;
    std::atomic<bool> inHandler_{false};  // an OnPosition/OnState handler is running
    player::EventRing events_;
    uint32_t sdlFlags_ = 0;  // subsystems this player started

    TSDLLoader sdlLoader_;
    TFFDecoder decoder_;
    TFormatConverter bitmapConverter_;  // main thread
    TFormatConverter hookConverter_;    // video thread
    QImage currentBitmap_;

    mutable std::mutex errorLock_;  // guards lastError_
    std::string lastError_;
    std::string fileName_;
    TVideoOutput* output_ = nullptr;

    TAudioDriver audioDriver_ = adDefault;
    TVideoDriver videoDriver_ = vdDefault;
    bool disableAudio_ = false;
    bool disableVideo_ = false;
    bool disableDisplay_ = false;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool deinterlace_ = false;
    std::string filterDescription_;
    bool upright_ = true;
    std::string forcedFrameRate_;
    std::atomic<bool> triggerEventInMainThread_{true};

    std::mutex reportLock_;  // guards the reporting fields below
    int64_t lastReported_;
    uint64_t audioSeeks_ = UINT64_MAX;  // seek count of the stream when audioFloor_ was taken
    int64_t audioFloor_ = 0;            // latest sound-only position (µs)
    std::atomic<int64_t> currentPosition_{0};
    std::atomic<bool> endReported_{false};
    std::atomic<TPlayState> lastState_{psStop};

    mutable std::mutex handlerLock_;  // guards the handlers
    TFileOpenEvent onFileOpen_;
    TPositionEvent onPosition_;
    TStateEvent onState_;
    TPlayerVideoHookEvent onVideoHook_;
    TPlayerFrameHookEvent onFrameHook_;
    TPlayerAudioHookEvent onAudioHook_;
    TPlayerBeforeFindStreamInfoEvent onBeforeFindStreamInfo_;
    std::function<void(const uint8_t*, int)> onAudioOutput_;
};

// The published player.
class TFFPlayer : public TCustomPlayer {
public:
    TFFPlayer() = default;
};
