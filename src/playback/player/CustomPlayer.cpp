/*
 * Plays one file at a time over SDL. Open starts SDL, opens a PlayStream, and starts a play thread
 * that handles this player's SDL user events, plus an event thread that delivers position and
 * state notifications to the registered handlers. Stop asks the play thread to quit through the
 * SDL queue. FinishStop joins the play thread and releases the stream, the decoder's context and
 * SDL, and every Open runs both before starting anew. Handlers are guarded by handlerLock_ and
 * called through copies, stream_ is swapped under playerLock_, and position bookkeeping uses
 * reportLock_. When triggerEventInMainThread_ is set, notifications go through CallInMainThread.
 */
#include "playback/player/CustomPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FFLoader.h"
#include "engine/core/MainThread.h"
#include "playback/player/AudioVolume.h"
#include "playback/player/PlayStream.h"
#include "playback/player/PlayerLog.h"

using player::EventTypes;
using player::Log;
using player::PlayerEventItem;
using player::PushPlayerEvent;

namespace {

// How long a waiting seek waits for its picture before it gives up (ms).
constexpr int kLongestSeekWaitMs = 3000;

// SDL's start-up and its environment variables are process-wide.
std::mutex& SDLStartupLock() {
    // A function-local static is created on first use, whichever file calls it first.
    static std::mutex lock;
    return lock;
}

// Maps the configured driver choice to an SDL driver name. Null leaves SDL_AUDIODRIVER untouched,
// because ScopedEnvironment ignores a null value.
const char* AudioDriverName(TAudioDriver driver) {
    switch (driver) {
        case adDirectSound:
            return "pulseaudio";
        case adWaveOut:
            return "alsa";
        default:
            return nullptr;  // SDL's own choice
    }
}

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnvironment {
public:
    // With a null value the object does nothing: the variable is neither set nor restored.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (!value) return;
        // The old value is copied into a string before setenv, which may replace the storage
        // getenv pointed to.
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv(name, value, 1);
        active_ = true;
    }
    ~ScopedEnvironment() {
        if (!active_) return;
        // Restores the exact earlier state: the old value, or no variable at all when there was
        // none.
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
    bool active_ = false;
};

// Players alive in the process: SDL's event queue is shared, so a play thread hands events of
// another live player back to the queue instead of dropping them.
std::mutex& LivePlayersLock() {
    static std::mutex lock;
    return lock;
}
std::set<const void*>& LivePlayers() {
    // Holds the addresses of constructed players; they are only compared, never dereferenced.
    static std::set<const void*> players;
    return players;
}

bool IsLivePlayer(const void* player) {
    std::lock_guard<std::mutex> lock(LivePlayersLock());
    return LivePlayers().count(player) > 0;
}

// Waits one step for event. On the main thread, pending messages are processed first, so the
// polling loops that call this keep the UI running. Returns true once event is set.
bool WaitEvent(TManualResetEvent& event, int stepMs) {
    if (IsMainThread()) ProcessMessages();
    return event.WaitFor(std::chrono::milliseconds(stepMs));
}

}  // namespace

// Registered on construction, so play threads of other players put this player's events back into
// the queue instead of dropping them.
TCustomPlayer::TCustomPlayer() : lastReported_(NoTime) {
    std::lock_guard<std::mutex> lock(LivePlayersLock());
    LivePlayers().insert(this);
}

// The player leaves the live set first, so other play threads drop its queued events. Handlers are
// cleared before stopping, so no notification reaches an owner that is being destroyed. Then the
// play thread, the event thread and all retired event threads are joined, waiting for the retired
// ones too.
TCustomPlayer::~TCustomPlayer() {
    {
        std::lock_guard<std::mutex> lock(LivePlayersLock());
        LivePlayers().erase(this);
    }
    {
        std::lock_guard<std::mutex> lock(handlerLock_);
        onFileOpen_ = nullptr;
        onPosition_ = nullptr;
        onState_ = nullptr;
        onVideoHook_ = nullptr;
        onFrameHook_ = nullptr;
        onAudioHook_ = nullptr;
        onBeforeFindStreamInfo_ = nullptr;
        onAudioOutput_ = nullptr;
    }
    Stop(true);
    FinishStop();
    EndEventThread();
    JoinRetiredEventThreads(true);
}

// ---------------------------------------------------------------------------------------------
// Libraries

bool TCustomPlayer::LoadAVLib(const std::string& folder, bool loadSDL) {
    TFFLoader& loader = TFFLoader::Instance();
    loader.SetLibraryFolder(folder);
    // A failed load leaves the loader's message in LastError; SDL is loaded only when loadSDL is
    // set and the libraries loaded.
    if (!loader.LoadLibraries(AllLibraries)) {
        SetLastError(loader.LastLoadError());
        return false;
    }
    return !loadSDL || LoadSDL(folder, SDLLibraryFileName);
}

bool TCustomPlayer::LoadSDL(const std::string& folder, const std::string& fileName) {
    if (sdlLoader_.LoadSDL(folder, fileName)) return true;
    SetLastError(sdlLoader_.LastError());
    return false;
}

bool TCustomPlayer::AVLibLoaded() const {
    // True only when both the library set and SDL are loaded.
    return TFFLoader::Instance().LibrariesLoaded(AllLibraries) && SDLLoaded();
}

bool TCustomPlayer::SDLLoaded() const { return sdlLoader_.SDLLoaded(); }

// ---------------------------------------------------------------------------------------------
// Properties

void TCustomPlayer::SetFrameWidth(int value) {
    // Odd values, negative ones included, throw; 0 passes.
    if (value % 2 != 0) throw EEngineError("Frame size must be a multiple of 2");
    frameWidth_ = value;
}

void TCustomPlayer::SetFrameHeight(int value) {
    if (value % 2 != 0) throw EEngineError("Frame size must be a multiple of 2");
    frameHeight_ = value;
}

void TCustomPlayer::SetAudioVolume(TAudioVolume value) {
    // Out-of-range volumes are clamped to 0..MaxAudioVolume rather than rejected.
    controls_.AudioVolume = std::clamp(value, 0, MaxAudioVolume);
}

void TCustomPlayer::SetAspectRatio(float value) {
    controls_.AspectRatio = value;
    // An open stream is asked, through the play thread, to redraw with the new ratio.
    if (stream_ && !stream_->Closed()) PushPlayerEvent(EventTypes().Aspect, this);
}

std::string TCustomPlayer::LastError() const {
    std::lock_guard<std::mutex> lock(errorLock_);
    return lastError_;
}

void TCustomPlayer::SetLastError(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorLock_);
    lastError_ = text;
}

// Stored for LastError and also logged as an error.
void TCustomPlayer::SetPlayerError(const std::string& text) {
    SetLastError(text);
    Log(llError, "%s", text.c_str());
}

// A stream object stays in stream_ after closing; it counts as playing only until it is closed.
bool TCustomPlayer::Playing() const { return stream_ && !stream_->Closed(); }

bool TCustomPlayer::Paused() const { return Playing() && stream_->Paused(); }

QRect TCustomPlayer::DisplayRect() const { return stream_ ? stream_->DisplayRect() : QRect(); }

// Converts the stream's clock in seconds to µs from the file's start: 12.5 s with a start of
// 2000000 µs gives 10500000. NaN means no picture has been shown yet, and gives NoTime.
int64_t TCustomPlayer::ShownPicturePTS() const {
    if (!stream_) return NoTime;
    const double pts = stream_->ShownPicturePts();
    if (std::isnan(pts)) return NoTime;
    const int64_t start = stream_->StartTime() == AV_NOPTS_VALUE ? 0 : stream_->StartTime();
    return std::llrint(pts * 1000000.0) - start;
}

std::vector<TPlayerTrack> TCustomPlayer::Tracks() const {
    std::vector<TPlayerTrack> tracks;
    if (!Playing()) return tracks;
    // Sound needs the sound output open, subtitles pictures to be drawn on.
    for (const TPlayerTrack& track : stream_->Tracks())
        if (track.Subtitle ? stream_->HasVideo() : stream_->HasAudio()) tracks.push_back(track);
    return tracks;
}

int TCustomPlayer::AudioTrack() const { return Playing() ? stream_->AudioIndex() : -1; }

int TCustomPlayer::SubtitleTrack() const { return Playing() ? stream_->SubtitleIndex() : -1; }

// An audio track needs an index of 0 or more; a subtitle request passes any index on to the
// stream.
bool TCustomPlayer::SelectAudioTrack(int streamIndex) {
    return Playing() && streamIndex >= 0 && stream_->RequestTrack(false, streamIndex);
}

bool TCustomPlayer::SelectSubtitleTrack(int streamIndex) {
    return Playing() && stream_->RequestTrack(true, streamIndex);
}

// NaN unless the file has both sound and pictures playing.
double TCustomPlayer::AVDifference() const {
    if (!Playing() || !stream_->HasAudio() || !stream_->HasVideo()) return NAN;
    return stream_->LastDisplayDifference();
}

// Setters replace handlers under handlerLock_. Callers copy a handler under the same lock and call
// the copy outside it, so a handler may replace handlers without blocking on the lock.
void TCustomPlayer::SetOnFileOpen(TFileOpenEvent handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onFileOpen_ = std::move(handler);
}
void TCustomPlayer::SetOnPosition(TPositionEvent handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onPosition_ = std::move(handler);
}
void TCustomPlayer::SetOnState(TStateEvent handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onState_ = std::move(handler);
}
void TCustomPlayer::SetOnVideoHook(TPlayerVideoHookEvent handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onVideoHook_ = std::move(handler);
}
void TCustomPlayer::SetOnFrameHook(TPlayerFrameHookEvent handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onFrameHook_ = std::move(handler);
}
void TCustomPlayer::SetOnAudioHook(TPlayerAudioHookEvent handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onAudioHook_ = std::move(handler);
}
void TCustomPlayer::SetOnBeforeFindStreamInfo(TPlayerBeforeFindStreamInfoEvent handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onBeforeFindStreamInfo_ = std::move(handler);
}
void TCustomPlayer::SetOnAudioOutput(std::function<void(const uint8_t*, int)> handler) {
    std::lock_guard<std::mutex> lock(handlerLock_);
    onAudioOutput_ = std::move(handler);
}

// ---------------------------------------------------------------------------------------------
// SDL start-up

bool TCustomPlayer::StartSDL(TVideoOutput* output) {
    // Serialised with ShutdownSDL and with other players' start-ups, since SDL start-up and its
    // environment are process-wide. SDL_AUDIODRIVER is restored when audioDriver leaves scope,
    // after SDL_InitSubSystem has read it.
    std::lock_guard<std::mutex> lock(SDLStartupLock());
    ScopedEnvironment audioDriver("SDL_AUDIODRIVER", AudioDriverName(audioDriver_));
    // The application handles its own signals; SDL must not turn them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Audio starts only when not disabled. The flags are kept so that ShutdownSDL quits exactly
    // the subsystems started here.
    const uint32_t flags = SDL_INIT_EVENTS | SDL_INIT_TIMER | (disableAudio_ ? 0 : SDL_INIT_AUDIO);
    if (SDL_InitSubSystem(flags) < 0) {
        SetPlayerError(FormatText("Could not initialize SDL with ScreenHandle(%u): %s",
                                  output ? output->SurfaceHandle() : 0u, SDL_GetError()));
        return false;
    }
    sdlFlags_ = flags;
    const char* audio = SDL_GetCurrentAudioDriver();
    Log(llDebug, "using audio driver: %s", audio ? audio : "none");
    Log(llDebug, "using video driver: %s", output ? "video output" : "none");
    // The result is discarded; the call sets up the player event types now that SDL's event
    // subsystem is running.
    EventTypes();
    return true;
}

void TCustomPlayer::ShutdownSDL() {
    // sdlFlags_ of 0 means nothing was started or it was already shut down, so repeated calls do
    // nothing.
    if (!sdlFlags_) return;
    std::lock_guard<std::mutex> lock(SDLStartupLock());
    SDL_QuitSubSystem(sdlFlags_);
    sdlFlags_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Open and stop

bool TCustomPlayer::Open(const std::string& fileName, TVideoOutput* output, bool startPaused) {
    // Each missing prerequisite sets LastError, logs, and ends the open.
    if (!TFFLoader::Instance().LibrariesLoaded(AllLibraries)) {
        SetPlayerError("libav not loaded.");
        return false;
    }
    if (!SDLLoaded()) {
        SetPlayerError("sdl not loaded.");
        return false;
    }
    // The previous file is stopped and fully released, SDL included, before SDL is started again
    // for this one.
    Stop(true);
    FinishStop();
    if (!StartSDL(output)) return false;
    // Without a display, video decoding is turned off as well, and it stays off for later opens.
    if (disableDisplay_) disableVideo_ = true;

    player::PlayStreamOptions options;
    options.FileName = fileName;
    options.StartPaused = startPaused;
    options.FrameWidth = frameWidth_;
    options.FrameHeight = frameHeight_;
    options.DisableAudio = disableAudio_;
    options.DisableVideo = disableVideo_;
    options.Deinterlace = deinterlace_;
    options.FilterDescription = filterDescription_;
    options.Upright = upright_;
    options.ForcedFrameRate = forcedFrameRate_;
    {
        // Reset under the lock the reporting code uses. audioSeeks_ at UINT64_MAX matches no seek
        // count, so no floor left from the previous file holds back the first audio position.
        std::lock_guard<std::mutex> lock(reportLock_);
        lastReported_ = NoTime;
        currentPosition_ = 0;
        audioSeeks_ = UINT64_MAX;  // no position yet from this file
        endReported_ = false;
    }
    // Both seek signals start set, so a seek wait returns at once until a seek is under way.
    controls_.SeekDone.Set();
    controls_.FirstPictureAfterSeek.Set();
    controls_.Seeking = false;
    controls_.Stepping = false;
    // Notifications still queued for the previous file are dropped.
    events_.Clear();

    auto stream =
        std::make_unique<player::PlayStream>(static_cast<player::PlayStreamHost&>(*this), output, this);
    {
        // Published for the length of the open, so Stop from another thread can cancel an open
        // blocked in a read.
        std::lock_guard<std::mutex> lock(openingLock_);
        openingStream_ = stream.get();
    }
    const bool opened = stream->Open(options);
    {
        std::lock_guard<std::mutex> lock(openingLock_);
        openingStream_ = nullptr;
    }
    // A failed open destroys the stream and undoes the SDL start-up done above.
    if (!opened) {
        stream.reset();
        ShutdownSDL();
        return false;
    }
    {
        // Swapped under playerLock_, because the play thread reads stream_ under that lock.
        std::lock_guard<std::timed_mutex> lock(playerLock_);
        stream_ = std::move(stream);
    }
    fileName_ = fileName;
    output_ = output;
    // decoder_ is given the stream's format context.
    decoder_.AttachContext(stream_->FormatContext());

    TFileOpenEvent onFileOpen;
    {
        std::lock_guard<std::mutex> lock(handlerLock_);
        onFileOpen = onFileOpen_;
    }
    // The handler gets screenWidth and screenHeight by reference; whatever it leaves in them
    // becomes the screen size. Duration is 0 for still images, and width and height are -1 without
    // pictures.
    if (onFileOpen) {
        const int64_t duration = stream_->StillImage() ? 0 : stream_->Duration();
        const bool video = stream_->HasVideo() && stream_->VideoWidth() > 0;
        int screenWidth = controls_.ScreenWidth, screenHeight = controls_.ScreenHeight;
        auto fire = [&] {
            onFileOpen(this, duration, video ? stream_->VideoWidth() : -1,
                       video ? stream_->VideoHeight() : -1, screenWidth, screenHeight);
        };
        if (triggerEventInMainThread_)
            CallInMainThread(fire);
        else
            fire();
        controls_.ScreenWidth = screenWidth;
        controls_.ScreenHeight = screenHeight;
    }
    if (output) {
        output->SetListener(this);
        // When neither the handler nor an earlier setting gave a size, the output's surface size
        // is used.
        if (controls_.ScreenWidth == 0 || controls_.ScreenHeight == 0) {
            const QSize size = output->SurfaceSize();
            controls_.ScreenWidth = size.width();
            controls_.ScreenHeight = size.height();
        }
    }

    // Any event thread left over is ended before a new one is started for this file.
    EndEventThread();
    StartEventThread();
    playThreadEnded_.Reset();
    playThreadStarted_ = false;
    playThread_ = std::thread(&TCustomPlayer::PlayThreadProc, this);
    // Open returns only after the play thread has posted psPlay and is about to enter its loop.
    player::WaitUntil([this] { return playThreadStarted_.load(); }, 10);
    return true;
}

void TCustomPlayer::Stop(bool wait) {
    player::PlayStream* stream = stream_.get();
    // With no stream, or a closed one, there is nothing to signal. With no stream at all, an open
    // may be in progress, and it is cancelled.
    if (!stream || stream->Closed()) {
        if (!stream) {
            // An open still in progress: cancel its blocking read or open.
            std::lock_guard<std::mutex> lock(openingLock_);
            if (openingStream_) openingStream_->CancelOpen();
        }
        if (wait) FinishStop();
        return;
    }
    if (stream->Paused()) {
        stream->TogglePause();
        controls_.Stepping = false;
    }
    PushPlayerEvent(EventTypes().Quit, this);
    if (!wait) return;
    // Waits in steps of about 100 ms, pushing Quit again each time. A retry counts only when
    // playerLock_ was obtained. Up to retry 10 Quit is always pushed again, and up to 20 only
    // while the reader is not inside a read. After that the stream is closed directly, and the
    // play thread sees it closed on its next pass.
    int retry = 1;
    while (!WaitEvent(playThreadEnded_, 100)) {
        if (stream->Closed()) break;
        // A timed try, so a play thread holding the lock cannot block this loop; a failed try just
        // waits again.
        std::unique_lock<std::timed_mutex> lock(playerLock_, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::milliseconds(100))) continue;
        if (stream->Closed()) break;
        ++retry;
        if (retry <= 10 || (retry <= 20 && !stream->ReaderInRead())) {
            PushPlayerEvent(EventTypes().Quit, this);
            continue;
        }
        stream->Close();
        break;
    }
    FinishStop();
}

// Joins the play thread, releases the closed stream and SDL: main thread only.
void TCustomPlayer::FinishStop() {
    if (playThread_.joinable()) {
        // A play thread still running sees the closed stream at its next event.
        while (!playThreadEnded_.IsSet()) {
            PushPlayerEvent(EventTypes().Quit, this);
            WaitEvent(playThreadEnded_, 100);
        }
        playThread_.join();
        // psStop is delivered before a waiting stop returns, unless the caller is a handler the
        // event thread is delivering to: then it ends once the handler returns.
        if (eventThread_.joinable() && !inHandler_ &&
            player::WaitUntil([this] { return eventControl_->Finished.load(); }, 5, 2000))
            eventThread_.join();
    }
    // The output stops calling back into this player.
    if (output_) {
        output_->SetListener(nullptr);
        output_ = nullptr;
    }
    // The decoder's file is closed before the stream is released.
    if (stream_) {
        decoder_.CloseFile();
        std::lock_guard<std::timed_mutex> lock(playerLock_);
        stream_.reset();
    }
    // Seek state is reset so a later seek or wait starts clear.
    ShutdownSDL();
    controls_.Stepping = false;
    controls_.Seeking = false;
    controls_.SeekDone.Set();
    controls_.FirstPictureAfterSeek.Set();
}

void TCustomPlayer::DetachDecoder() { decoder_.CloseFile(); }

// ---------------------------------------------------------------------------------------------
// Pause, step, seek

void TCustomPlayer::Pause() {
    if (!Playing() || stream_->Paused()) return;
    stream_->TogglePause();
    controls_.Stepping = false;
    PostState(psPause);
}

void TCustomPlayer::Resume() {
    if (!Playing() || !stream_->Paused()) return;
    stream_->TogglePause();
    controls_.Stepping = false;
    PostState(psResume);
}

void TCustomPlayer::StepToNextFrame() {
    if (!Playing()) return;
    const bool wasStepping = controls_.Stepping.exchange(true);
    stream_->StepToNextFrame();
    if (!wasStepping) PostState(psStep);
}

void TCustomPlayer::Seek(uint8_t flags, bool wait, int64_t position) {
    if (!Playing()) return;
    player::PlayStream* stream = stream_.get();
    bool requested;
    // Byte positions go to the stream unchanged.
    if (flags & AVSEEK_FLAG_BYTE) {
        requested = stream->RequestSeek(position, 0, flags);
    } else {
        // A time position is clamped to the duration and shifted by the file's start time: 5000000
        // µs with a start of 1000000 gives a target of 6000000. The second argument is 1 for
        // positions at or before the start.
        int64_t target = position;
        if (stream->Duration() > 0 && target > stream->Duration()) target = stream->Duration();
        if (stream->StartTime() != AV_NOPTS_VALUE) target += stream->StartTime();
        if (controls_.AccurateSeek) controls_.AccurateSeekDone = false;
        requested = stream->RequestSeek(target, position <= 0 ? 1 : 0, flags);
    }
    // Waits only when asked to and only when the stream accepted the request.
    if (!requested || !wait) return;
    // A last guard: whatever the stream does, the window that waits here never freezes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestSeekWaitMs);
    auto givenUp = [&] { return stream->Closed() || std::chrono::steady_clock::now() > deadline; };
    // First the seek itself, then, with pictures, the first picture after it. Either wait ends
    // early when the stream closes or after kLongestSeekWaitMs in total.
    while (!WaitEvent(controls_.SeekDone, 100))
        if (givenUp()) return;
    if (stream->HasVideo()) {
        while (!WaitEvent(controls_.FirstPictureAfterSeek, 100))
            if (givenUp()) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Picture on screen

const QImage& TCustomPlayer::CurrentFrameBitmap() {
    ff::FramePtr picture;
    if (Playing() && stream_->HasVideo()) {
        // A black bitmap of the video size; it stays black when the stream has no picture to give.
        currentBitmap_ = QImage(stream_->VideoWidth(), stream_->VideoHeight(), QImage::Format_BGR888);
        currentBitmap_.fill(Qt::black);
        picture = stream_->CurrentPicture();
    } else {
        currentBitmap_ = QImage();
    }
    if (picture) {
        // QImage::copy takes the pixels out of the converter's buffer, which the next conversion
        // reuses. A failed conversion gives an empty image.
        if (bitmapConverter_.PictureToBitmap(picture.get(), true))
            currentBitmap_ = bitmapConverter_.Bitmap().copy();
        else
            currentBitmap_ = QImage();
    }
    // The returned reference stays valid until the next call replaces the image.
    return currentBitmap_;
}

// ---------------------------------------------------------------------------------------------
// Reporting

namespace {
// Audio-only positions ignore backward steps smaller than this within one seek.
constexpr int64_t MaxClockWobble = 200000;  // µs the sound clock may step back between callbacks
}  // namespace

void TCustomPlayer::ReportPositionAndEnd(player::PlayStream& stream) {
    // Still images report neither position nor end. The clock comes from the video when there is
    // video, otherwise from the audio.
    if (stream.StillImage()) return;
    double clock;
    if (stream.HasVideo())
        clock = stream.VideoClock();
    else if (stream.HasAudio())
        clock = stream.AudioClock();
    else
        return;
    if (std::isnan(clock)) return;
    const int64_t start = stream.StartTime() == AV_NOPTS_VALUE ? 0 : stream.StartTime();
    const int64_t duration = stream.Duration();
    // A clock of 3.25 s with a start of 250000 µs gives position 3000000.
    int64_t position = std::llrint(clock * 1000000.0) - start;
    // Sound alone: once past the audio stream's own length, the position jumps to the longer file
    // duration, so the end can be reached.
    if (!stream.HasVideo()) {
        const int64_t audioDuration = stream.AudioStreamDuration();
        if (audioDuration > 0 && position >= audioDuration && duration > position) position = duration;
    }
    bool reportPosition = false;
    {
        std::lock_guard<std::mutex> lock(reportLock_);
        if (!stream.HasVideo()) {
            // The sound clock starts a little before 0 (decoder priming) and wobbles by a few ms
            // between device callbacks: positions never go below 0 nor back by such a wobble.
            // A seek, or a step back larger than any wobble (the clock catching up with a seek
            // reported a moment earlier), moves them back.
            position = std::max<int64_t>(position, 0);
            const uint64_t seeks = stream.SeekCount();
            // With a floor of 5000000, a later 4990000 under the same seek count is lifted to
            // 5000000. 4700000 (300 ms back) is kept as it is, and so is any position after a new
            // seek.
            if (seeks == audioSeeks_ && position < audioFloor_ && audioFloor_ - position < MaxClockWobble)
                position = audioFloor_;
            audioSeeks_ = seeks;
            audioFloor_ = position;
        }
        currentPosition_ = position;
        // At or past the duration the position is pinned to it. lastReported_ becomes 0 unless the
        // duration was already reported, so the end is reported even when it is near the last
        // report. Example: duration 60000000 after 59995000 would otherwise fail the 10 ms test.
        if (duration > 0 && position >= duration) {
            position = duration;
            if (position != lastReported_) lastReported_ = 0;
        }
        bool hasHandler;
        {
            std::lock_guard<std::mutex> handlers(handlerLock_);
            hasHandler = bool(onPosition_);
        }
        // The first position is always reported; after that, only a change of more than 10 ms
        // (10000 µs) is reported.
        if (hasHandler && (lastReported_ == NoTime || std::llabs(position - lastReported_) > 10000)) {
            lastReported_ = position;
            reportPosition = true;
        }
    }
    // Posted outside reportLock_; the event thread delivers it.
    if (reportPosition) {
        PlayerEventItem item;
        item.ItemKind = PlayerEventItem::KindPosition;
        item.PTS = position;
        events_.Post(item);
    }
    bool postEnd = false;
    // The end needs the input exhausted and every queue drained, and never applies to live
    // capture.
    if (!stream.LiveCapture() && stream.EndOfInput() && stream.QueuesEmpty()) {
        std::lock_guard<std::mutex> lock(reportLock_);
        // With pictures the end is reported once; audio alone keeps reporting it.
        postEnd = !endReported_;
        if (stream.HasVideo()) endReported_ = true;
    }
    if (postEnd) PostState(psEnd);
}

void TCustomPlayer::PostState(TPlayState state) {
    // Recorded even when no handler will hear about it.
    lastState_ = state;
    bool hasHandler;
    {
        std::lock_guard<std::mutex> lock(handlerLock_);
        hasHandler = bool(onState_);
    }
    PlayerEventItem item;
    if (hasHandler) {
        item.ItemKind = PlayerEventItem::KindState;
        item.State = state;
    } else if (state == psStop) {
        item.ItemKind = PlayerEventItem::KindEndOfDelivery;  // the event thread still has to end
    } else {
        return;
    }
    events_.Post(item);
}

// ---------------------------------------------------------------------------------------------
// Threads

void TCustomPlayer::PlayThreadProc() {
    PostState(psPlay);
    playThreadStarted_ = true;
    const player::PlayerEventTypes& types = EventTypes();
    try {
        for (;;) {
            SDL_Event event;
            // At most 100 ms, so a stream closed by Stop is noticed even when no events arrive.
            const bool got = SDL_WaitEventTimeout(&event, 100) == 1;
            // Each event is handled under playerLock_, so Stop and FinishStop cannot close or
            // release stream_ in the middle of it.
            std::lock_guard<std::timed_mutex> lock(playerLock_);
            player::PlayStream* stream = stream_.get();
            if (!stream || stream->Closed()) break;
            if (!got) continue;
            if (event.type == SDL_QUIT) break;
            // Events outside the player's type range, from Quit to Expose, are dropped here.
            if (event.type < types.Quit || event.type > types.Expose) continue;
            if (event.user.data1 != this) {
                // An event for another live player goes back to the queue; an event for a
                // destroyed player is dropped.
                if (IsLivePlayer(event.user.data1)) SDL_PushEvent(&event);
                continue;
            }
            if (event.type == types.Quit) break;
            if (event.type == types.Refresh) {
                stream->RefreshStep();
                stream->ClearRefreshPending();
            } else if (event.type == types.Resize) {
                // Unpacked as width above bit 16 and height in the low 16 bits: 0x050002D0 gives
                // 1280x720.
                const intptr_t size = reinterpret_cast<intptr_t>(event.user.data2);
                controls_.ScreenWidth = int(size >> 16);
                controls_.ScreenHeight = int(size & 0xffff);
                stream->Redisplay();
            } else {  // aspect change or expose
                stream->Redisplay();
            }
        }
        // However the loop ends, the stream is closed, so Playing becomes false.
        std::lock_guard<std::timed_mutex> lock(playerLock_);
        if (stream_) stream_->Close();
    } catch (const std::exception& e) {
        Log(llFatal, "PlayThread Exception: %s", e.what());
        std::lock_guard<std::timed_mutex> lock(playerLock_);
        if (stream_) stream_->Close();
    }
    // psStop is posted before playThreadEnded_ is set, so a waiting Stop returns with it already
    // queued.
    PostState(psStop);
    playThreadEnded_.Set();
}

void TCustomPlayer::VideoOutputResized(int width, int height) {
    if (Playing()) PushPlayerEvent(EventTypes().Resize, this, 0, width, height);
}

void TCustomPlayer::StartEventThread() {
    // Each event thread has its own control block, so a retired thread still running keeps its own
    // flags when a new one starts.
    eventControl_ = std::make_shared<EventThreadControl>();
    eventThread_ = std::thread(&TCustomPlayer::EventThreadProc, this, eventControl_);
}

void TCustomPlayer::EndEventThread() {
    JoinRetiredEventThreads(false);
    if (!eventThread_.joinable()) return;
    eventControl_->Terminated = true;
    // Called from inside a handler, the thread cannot be joined, because it waits for this very
    // call to return. It moves to the retired list and is joined once it has finished.
    if (inHandler_) {
        // It waits for the handler that called us: it ends when that handler returns.
        retiredEventThreads_.emplace_back(std::move(eventThread_), eventControl_);
        return;
    }
    // It may be delivering through the main thread: let that run while waiting.
    std::shared_ptr<EventThreadControl> control = eventControl_;
    // With Terminated set, the thread stops after the item it is delivering.
    player::WaitUntil([&control] { return control->Finished.load(); }, 10);
    eventThread_.join();
}

// Joins retired threads that have finished. With wait set it first waits for each one; without it,
// unfinished threads stay in the list.
void TCustomPlayer::JoinRetiredEventThreads(bool wait) {
    for (auto it = retiredEventThreads_.begin(); it != retiredEventThreads_.end();) {
        std::shared_ptr<EventThreadControl> control = it->second;
        if (wait) player::WaitUntil([&control] { return control->Finished.load(); }, 10);
        if (control->Finished) {
            it->first.join();
            it = retiredEventThreads_.erase(it);
        } else {
            ++it;
        }
    }
}

void TCustomPlayer::Deliver(const PlayerEventItem& item) {
    // inHandler_ is set while a handler runs, and cleared even when the handler throws; FinishStop
    // and EndEventThread read it to avoid waiting on the thread that called them.
    auto deliver = [this, item] {
        struct InHandler {
            std::atomic<bool>& Flag;
            explicit InHandler(std::atomic<bool>& flag) : Flag(flag) { Flag = true; }
            ~InHandler() { Flag = false; }
        } inHandler(inHandler_);
        if (item.ItemKind == PlayerEventItem::KindPosition) {
            TPositionEvent handler;
            {
                std::lock_guard<std::mutex> lock(handlerLock_);
                handler = onPosition_;
            }
            if (handler) handler(this, item.PTS);
        } else if (item.ItemKind == PlayerEventItem::KindState) {
            TStateEvent handler;
            {
                std::lock_guard<std::mutex> lock(handlerLock_);
                handler = onState_;
            }
            if (handler) handler(this, item.State);
        }
    };
    // A handler's exception is logged, and delivery goes on.
    try {
        if (triggerEventInMainThread_)
            CallInMainThread(deliver);
        else
            deliver();
    } catch (const std::exception& e) {
        Log(llError, "%s", e.what());
    }
}

void TCustomPlayer::EventThreadProc(std::shared_ptr<EventThreadControl> control) {
    while (!control->Terminated) {
        PlayerEventItem item;
        // Delivers queued items until psStop or the end marker, either of which ends the thread.
        // When the queue is empty it waits up to 100 ms for more, then checks Terminated again.
        while (!control->Terminated && events_.Take(item)) {
            Deliver(item);
            if ((item.ItemKind == PlayerEventItem::KindState && item.State == psStop) ||
                item.ItemKind == PlayerEventItem::KindEndOfDelivery) {
                control->Finished = true;
                return;
            }
        }
        events_.Pending().WaitFor(std::chrono::milliseconds(100));
    }
    // Finished is set on every exit, so waiting joins can go ahead.
    control->Finished = true;
}

// ---------------------------------------------------------------------------------------------
// Hooks and audio output

void TCustomPlayer::BeforeFindStreamInfo(AVFormatContext* context) {
    // The handler is copied under the lock and called outside it.
    TPlayerBeforeFindStreamInfoEvent handler;
    {
        std::lock_guard<std::mutex> lock(handlerLock_);
        handler = onBeforeFindStreamInfo_;
    }
    if (!handler) return;
    auto fire = [&] { handler(this, context); };
    if (triggerEventInMainThread_)
        CallInMainThread(fire);
    else
        fire();
}

void TCustomPlayer::PictureHooks(AVFrame* picture, int64_t pts) {
    TPlayerVideoHookEvent videoHook;
    TPlayerFrameHookEvent frameHook;
    {
        std::lock_guard<std::mutex> lock(handlerLock_);
        // A hook is taken only when enabled in controls_.
        if (controls_.VideoHook) videoHook = onVideoHook_;
        if (controls_.FrameHook) frameHook = onFrameHook_;
    }
    if (videoHook) {
        // The video hook gets picture as a bitmap. Unless the hook clears update or throws, the
        // bitmap is written back into picture, so its changes reach the shown frame.
        if (!hookConverter_.PictureToBitmap(picture, true)) {
            Log(llError, "%s", hookConverter_.LastError().c_str());
        } else {
            bool update = true;
            try {
                videoHook(this, hookConverter_.Bitmap(), pts, update);
            } catch (const std::exception& e) {
                Log(llError, "Error occurs OnVideoHook: %s", e.what());
                update = false;
            }
            if (update && !hookConverter_.BitmapToPicture(picture))
                Log(llError, "%s", hookConverter_.LastError().c_str());
        }
    }
    // The frame hook runs after the video hook and sees any bitmap written back.
    if (frameHook) {
        try {
            frameHook(this, picture, picture->format, picture->width, picture->height, pts);
        } catch (const std::exception& e) {
            Log(llError, "Error occurs OnFrameHook: %s", e.what());
        }
    }
}

void TCustomPlayer::AudioHook(int64_t pts, const uint8_t* samples, int size, int sampleRate, int channels) {
    TPlayerAudioHookEvent handler;
    {
        std::lock_guard<std::mutex> lock(handlerLock_);
        handler = onAudioHook_;
    }
    if (!handler) return;
    // A throwing hook is logged and does not reach the audio thread.
    try {
        handler(this, pts, samples, size, sampleRate, channels);
    } catch (const std::exception& e) {
        Log(llError, "Error occurs OnAudioHook: %s", e.what());
    }
}

void TCustomPlayer::OutputAudio(uint8_t* device, const uint8_t* samples, int len) {
    // Volume and mute are applied first, so the tap receives exactly what the device plays.
    player::ApplyVolume(device, samples, len, controls_.AudioVolume, controls_.Mute);
    std::function<void(const uint8_t*, int)> tap;
    {
        std::lock_guard<std::mutex> lock(handlerLock_);
        tap = onAudioOutput_;
    }
    if (tap) tap(device, len);
}
