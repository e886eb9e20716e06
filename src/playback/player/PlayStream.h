#pragma once

#include <SDL.h>

#include <QRect>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/FFPtr.h"
#include "playback/player/AudioSpectrumView.h"
#include "playback/player/PacketQueue.h"
#include "playback/player/PictureQueue.h"
#include "playback/player/PlayClock.h"
#include "playback/player/PlayStreamHost.h"
#include "playback/player/SubtitleQueue.h"

class TVideoOutput;

namespace player {

// SDL event types of the play thread's queue, registered once per process.
struct PlayerEventTypes {
    Uint32 Quit;     // leave the play loop
    Uint32 Refresh;  // run the timed refresh step
    Uint32 Aspect;   // the display aspect changed: fit and show the picture again
    Uint32 Resize;   // the output surface changed size (data: width, height)
    Uint32 Expose;   // show the picture again
};
const PlayerEventTypes& EventTypes();
// Puts an event for the play thread of owner into SDL's queue.
void PushPlayerEvent(Uint32 type, void* owner, int code = 0, int width = 0, int height = 0);

// The playback pipeline of one open file: the reader demultiplexes into packet queues, the video
// and subtitle decoders run on their own threads, audio is decoded in SDL's audio callback, and
// the play thread (the component's) runs the refresh step that shows pictures on time.
class PlayStream {
public:
    // Queue limits of the reader.
    static constexpr int64_t MaxQueueSize = 15 * 1024 * 1024;
    static constexpr int64_t MinAudioQueueSize = 20 * 16 * 1024;
    static constexpr int MinFrames = 5;
    static constexpr int AudioBufferSamples = 1024;
    static constexpr double SyncThreshold = 0.01;
    static constexpr double NoSyncThreshold = 10.0;
    static constexpr double FrameSkipFactor = 0.05;
    static constexpr int64_t InterruptTimeoutUs = 10000 * 1000LL;
    static constexpr int RefreshIntervalMs = 5;
    static constexpr int VisualisationIntervalMs = 20;

    PlayStream(PlayStreamHost& host, TVideoOutput* output, void* eventOwner);
    ~PlayStream();
    PlayStream(const PlayStream&) = delete;
    PlayStream& operator=(const PlayStream&) = delete;

    // Starts the reader and waits until it has opened the input and its streams (on the main
    // thread pending main-thread work runs meanwhile). False: the reasons went to the host's
    // LastError and every thread has ended.
    bool Open(const PlayStreamOptions& options);
    // Ends every thread and releases the decoders and queued pictures; the input itself stays
    // open until the object is destroyed, so that an attached reader of it never dangles.
    void Close();
    bool Closed() const { return closed_; }
    // Cancels a pending open or read ("connecting/reading canceled").
    void CancelOpen();

    void TogglePause();
    // Lets one more picture through, then the video decoder pauses again (controls' Stepping).
    void StepToNextFrame();
    bool Paused() const { return paused_; }
    // A request made while another one is pending is dropped (false).
    bool RequestSeek(int64_t target, int64_t relative, int flags);
    bool SeekPending() const;

    // The sound and subtitle tracks of the file, in file order; fixed once open.
    const std::vector<TPlayerTrack>& Tracks() const { return tracks_; }
    int AudioIndex() const { return audioIndex_; }
    int SubtitleIndex() const { return subtitleIndex_; }
    // Asks the reader to play another sound stream, or show another subtitle stream (-1: none),
    // from the current position on; the pictures go on. False when the stream cannot be one.
    bool RequestTrack(bool subtitle, int streamIndex);

    // Play thread: the timed refresh step, and showing the current picture again.
    void RefreshStep();
    void Redisplay();
    void ClearRefreshPending() { refreshPending_ = false; }

    AVFormatContext* FormatContext() const { return input_.get(); }
    bool HasVideo() const { return videoIndex_ >= 0; }
    bool HasAudio() const { return audioIndex_ >= 0; }
    bool StillImage() const { return stillImage_; }
    // Seeks carried out so far; a change tells that positions may go back.
    uint64_t SeekCount() const { return seekCount_; }
    bool LiveCapture() const { return liveCapture_; }
    int64_t StartTime() const { return startTime_; }  // µs, NoTime when unknown
    int64_t Duration() const { return duration_; }    // µs, -1 when unknown
    int64_t AudioStreamDuration() const;              // µs, -1 when unknown
    int VideoWidth() const;
    int VideoHeight() const;
    int Rotation() const;  // degrees clockwise the pictures are turned on their way to the screen
    double VideoClock() const;
    double AudioClock() const { return audioClock_.Get(); }
    double MasterClock() const;
    bool EndOfInput() const { return endOfInput_; }
    // Packet queues empty, no picture waiting for display and every decoded sample played.
    bool QueuesEmpty() const;
    bool ReaderInRead() const { return readerInRead_; }
    // Pts (seconds) of the picture on screen, NAN before the first.
    double ShownPicturePts() const;
    bool ShownPictureExists() const;
    // Audio clock minus the pts of the picture, taken when the last picture was shown (seconds).
    double LastDisplayDifference() const { return lastDisplayDifference_; }
    // The picture on screen (a new reference), or null.
    ff::FramePtr CurrentPicture() const;
    QRect DisplayRect() const;

private:
    // Reader
    void ReaderThread();
    bool OpenInput();
    void ReadLoop();
    void DoSeek();
    // Asks the reader to seek again further before the target, when the last seek landed after it
    // or before the last key frame of the input; false when it has gone back as far as it can.
    bool SeekEarlier();
    // Video thread: true when frame (null: none before the end) shows the last seek landed late
    // and a repeated seek was asked for.
    bool LandedTooLate(AVFrame* frame);
    void CloseComponents();
    // Reader: carries out a pending track request.
    bool TrackRequested();
    void SwitchTrack();
    bool SwitchAudio(int streamIndex);
    bool SwitchSubtitle(int streamIndex);
    void StopSubtitleThread();
    // Reader: reads again from the playing position so that a newly chosen stream starts there;
    // the streams that play on skip the packets they were given already.
    void Rejoin(int switchedIndex);
    bool AlreadyQueued(const AVPacket& packet);
    void RememberQueued(const AVPacket& packet);
    void ListTracks();
    static bool InterruptCheck(void* owner);
    void StampOperation() { operationStart_ = av_gettime_relative(); }
    void ClearOperation() {
        int64_t expected = operationStart_.load();
        if (expected != 0) operationStart_.compare_exchange_strong(expected, -1);
    }

    // Components
    bool OpenComponent(int streamIndex);
    bool OpenAudioDevice(AVCodecContext* context);
    ff::CodecContextPtr OpenDecoder(int streamIndex);

    // Video
    void VideoThread();
    void DecodeVideo();
    int DecodeVideoFrame(AVFrame* frame);
    void OnVideoFlush();
    bool ConfigureVideoFilters(const AVFrame* frame);
    // Switches the deinterlacer off after it failed; false when it was not on.
    bool StopDeinterlacing();
    // Video thread: the pictures cannot be shown; the player stops and says why.
    void FailVideo(const std::string& text);
    bool QueuePicture(AVFrame* picture, double pts, int64_t pos, int serial);
    double ComputeTargetTime(double pts);
    void SetupFrameDuration();

    // Audio
    static void AudioCallbackThunk(void* opaque, Uint8* stream, int len);
    void AudioCallback(Uint8* stream, int len);
    int DecodeAudioBlock();
    bool ConvertAudio(const AVFrame* frame, int& bytes);
    // A block of the stream that joins after a switch: false when it lies wholly before the
    // sound heard; else its samples before that are cut off and the clock follows it again.
    bool RejoinBlock(double& blockStart, int& bytes);

    // Subtitles
    void SubtitleThread();
    void DecodeSubtitles();

    // Display
    void RefreshThread();
    bool ShowDuePicture();
    void Display(QueuedPicture& picture);
    // The subtitle of the current track due at pts (seconds), or null.
    QueuedSubtitle* SubtitleFor(double pts);
    // Shows clean with the subtitle due at pts drawn on a copy of it.
    void Compose(const AVFrame* clean, double pts);
    void RedrawSubtitles();
    void ShowFrame(const AVFrame* frame);
    void ShowVisualisation();
    QSize SurfaceSize() const;

    PlayStreamHost& host_;
    PlayControls& controls_;
    TVideoOutput* output_;
    void* eventOwner_;
    PlayStreamOptions options_;

    // Input; the reader owns it while running, the object after.
    ff::InputContextPtr input_;
    bool stillImage_ = false;
    bool liveCapture_ = false;
    int64_t startTime_ = 0;
    int64_t duration_ = -1;

    // Control; flags polled across threads are atomic.
    std::atomic<bool> abort_{false};
    std::atomic<bool> closed_{false};
    std::mutex closeLock_;  // serialises Close
    std::atomic<bool> paused_{false};
    bool lastPaused_ = false;  // reader only
    int readPauseReturn_ = 0;
    mutable std::mutex seekLock_;  // guards the seek request fields
    bool seekRequest_ = false;
    uint64_t seekGeneration_ = 0;  // counts requests, so one made during a seek is not lost
    int64_t seekPos_ = 0;
    int64_t seekRel_ = 0;
    int seekFlags_ = 0;
    int64_t seekMargin_ = 0;              // µs before the target a repeated seek goes to
    std::atomic<int64_t> seekTarget_{0};  // target of the last seek, for accurate seeking
    std::atomic<bool> seekHappened_{false};
    std::atomic<uint64_t> seekCount_{0};
    // Formats without an index (MPEG-TS/PS) may land after the target: the video thread checks
    // the first picture after a seek and has the seek repeated earlier when it is late.
    std::atomic<bool> landingCheck_{false};
    std::atomic<int64_t> landingMargin_{0};
    std::atomic<int> startPaused_{0};
    // Requests to show one picture while paused (an open, a seek, a step), and the requests the
    // last picture shown served. A count, not a flag: a step asked for while the refresh is
    // showing the picture before it must not be cleared by that showing.
    std::atomic<unsigned> showRequests_{0};
    unsigned showRequestsServed_ = 0;         // refresh only
    std::atomic<bool> startPauseDue_{false};  // the opening pause is to be reported
    std::atomic<bool> readerInRead_{false};
    std::atomic<bool> endOfInput_{false};
    bool endLogged_ = false;                   // reader only
    bool readErrorLogged_ = false;             // reader only
    std::atomic<int64_t> operationStart_{-1};  // µs; -1 no deadline, 0 cancelled
    std::atomic<bool> interruptLogged_{false};
    std::atomic<bool> timedOut_{false};  // an I/O operation overran its deadline
    std::atomic<int> readerState_{0};    // 0 opening, 1 ready, -1 failed
    std::atomic<bool> readerFinished_{false};
    std::thread reader_;

    std::vector<TPlayerTrack> tracks_;  // written before the reader reports ready
    std::mutex trackLock_;              // guards the track request
    bool trackRequest_ = false;
    bool trackSubtitle_ = false;
    int trackIndex_ = -1;
    // Reader only, by stream index: byte position and dts of the last packet queued, and after a
    // rejoin the same of the packets to skip as already queued (-1 / AV_NOPTS_VALUE: none).
    struct QueuedMark {
        int64_t Pos = -1;
        int64_t Dts = AV_NOPTS_VALUE;
        bool Skipping = false;
    };
    std::vector<QueuedMark> lastQueued_;
    std::vector<QueuedMark> skipQueued_;

    PacketQueue audioQueue_;
    PacketQueue videoQueue_;
    PacketQueue subtitleQueue_;

    // Video
    int videoIndex_ = -1;
    AVStream* videoStream_ = nullptr;
    ff::CodecContextPtr videoCodec_;
    std::thread videoThread_;
    PictureQueue pictures_;
    ff::FilterGraphPtr filterGraph_;  // video thread only
    AVFilterContext* filterSource_ = nullptr;
    AVFilterContext* filterSink_ = nullptr;
    int filterWidth_ = 0, filterHeight_ = 0, filterFormat_ = -1;
    bool deinterlace_ = false;     // video thread, from the options until it fails
    std::string filterError_;      // video thread: why the last filter graph could not be built
    int videoDecoderSerial_ = -1;  // video thread only
    // Video thread: the packet serial whose first picture (or end of input) was handed on. While
    // paused the decoder works only for a newer one, i.e. for a seek.
    int servedSerial_ = 0;
    bool videoPacketPending_ = false;
    ff::PacketPtr videoPacket_;
    bool accurateSeekActive_ = false;
    int64_t accurateTarget_ = 0;          // in the stream's time base
    bool coverTarget_ = false;            // video thread: drop pictures due before the target
    int unanchoredLeft_ = 0;              // video thread: pictures without a pts still to drop after a seek
    bool guessedTimesAfterSeek_ = false;  // the demuxer guesses times from a seek point
    bool checkLanding_ = false;           // video thread: the next picture is the first after a seek
    bool awaitingSeek_ = false;           // video thread: pictures are dropped until the repeated seek
    int64_t landingTarget_ = 0;           // in the stream's time base
    std::atomic<double> videoClock_{0};   // pts of the next picture, video thread
    double frameDuration_ = 0.04;
    mutable std::mutex timingLock_;  // guards the frame timer and the skip factor
    double frameTimer_ = 0;
    double frameLastPts_ = NAN;
    double frameLastDelay_ = 0.04;
    double skipFrames_ = 1.0;
    double skipFramesIndex_ = 0;
    double pausedAt_ = 0;
    PlayClock videoClockShown_;  // the shown picture's pts running with the wall clock
    std::atomic<int64_t> currentPos_{-1};
    std::atomic<double> lastDisplayDifference_{NAN};
    std::atomic<bool> refreshPending_{false};
    mutable std::mutex currentLock_;  // guards current_, cleanCurrent_ and displayRect_
    ff::FramePtr current_;
    ff::FramePtr cleanCurrent_;     // current_ before a subtitle was drawn on it
    int drawnSubtitleSerial_ = -1;  // play thread: the subtitle drawn on current_ (-1: none)
    double drawnSubtitlePts_ = NAN;
    QRect displayRect_;
    int videoSerialShown_ = 0;

    // Audio (decoded inside SDL's callback)
    std::atomic<int> audioIndex_{-1};
    std::atomic<AVStream*> audioStream_{nullptr};  // changes with a track switch
    ff::CodecContextPtr audioCodec_;
    SDL_AudioDeviceID audioDevice_ = 0;
    SDL_AudioSpec audioSpec_{};
    int audioBytesPerSecond_ = 0;
    ff::SwrContextPtr resampler_;
    int resamplerFormat_ = -1, resamplerRate_ = 0;
    AVChannelLayout resamplerLayout_{};
    ff::FramePtr audioFrame_;
    ff::PacketPtr audioPacket_;
    bool audioPacketPending_ = false;
    int audioDecoderSerial_ = -1;
    std::vector<uint8_t> audioBuffer_;  // converted samples, grows only
    int audioBufferSize_ = 0;
    int audioBufferIndex_ = 0;
    double audioPts_ = NAN;  // end of the decoded audio, seconds
    bool audioDropping_ = false;
    int64_t audioDropTarget_ = 0;
    PlayClock audioClock_;
    std::atomic<double> lastCallbackTime_{0};
    bool audioBufferSilent_ = false;           // the buffer holds silence, not samples
    int64_t silenceSinceData_ = 0;             // bytes of silence written since the last samples
    std::atomic<bool> audioPlayedOut_{false};  // every decoded sample has left the device
    // Audio callback (set under the device lock): a newly chosen stream joins the sound where it
    // is heard; samples before that are dropped.
    bool audioRejoin_ = false;

    // Subtitles
    std::atomic<int> subtitleIndex_{-1};
    AVStream* subtitleStream_ = nullptr;     // reader only
    std::atomic<bool> subtitleStop_{false};  // ends the subtitle thread (a switch, the close)
    ff::CodecContextPtr subtitleCodec_;
    std::thread subtitleThread_;
    SubtitleQueue subtitles_;

    // Display
    std::thread refreshThread_;
    std::atomic<bool> showSpectrum_{false};
    double lastVisualisation_ = 0;
    AudioSpectrumView spectrum_;
};

}  // namespace player
