/*
 * Plays one opened input. A reader thread opens it, opens a decoder for the chosen audio, video
 * and subtitle streams, and fills their packet queues. The video and subtitle threads it starts
 * fill the picture and subtitle queues, and the SDL audio callback plays the sound. A refresh
 * thread posts Refresh events, and the play thread answers each with RefreshStep, which shows the
 * picture that is due, or the audio visualisation, and reports the position. Seek and track
 * requests are stored under seekLock_ and carried out by the reader between reads; Close raises
 * abort_, joins every thread, and lets the reader close the components it opened.
 */
#include "playback/player/PlayStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/core/DisplayRotation.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FormatIO.h"
#include "engine/core/InterruptCB.h"
#include "playback/player/PictureFit.h"
#include "playback/player/PlayerLog.h"
#include "playback/player/VideoOutput.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace player {

const PlayerEventTypes& EventTypes() {
    static const PlayerEventTypes types = [] {
        // The five types are registered once, on the first call (a function-local static is
        // initialised once even across threads). If SDL has no types left, SDL_USEREVENT and the
        // four numbers after it are used.
        Uint32 first = SDL_RegisterEvents(5);
        if (first == Uint32(-1)) first = SDL_USEREVENT;
        return PlayerEventTypes{first, first + 1, first + 2, first + 3, first + 4};
    }();
    return types;
}

void PushPlayerEvent(Uint32 type, void* owner, int code, int width, int height) {
    SDL_Event event{};
    event.type = type;
    event.user.code = code;
    event.user.data1 = owner;
    // Width goes into the high bits and height into the low 16, so 1280×720 packs as (1280 << 16)
    // | 720; only the low 16 bits of the height survive.
    event.user.data2 = reinterpret_cast<void*>((intptr_t(width) << 16) | (height & 0xffff));
    SDL_PushEvent(&event);
}

namespace {

// µs before the target of the first repeated seek, when a seek landed after its target.
constexpr int64_t FirstLandingMargin = 1000000;

void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsCaptureDevice(const AVInputFormat* format) {
    // A format without a private class counts as no device; any of the three device-input
    // categories counts as one.
    const AVClass* cls = format ? format->priv_class : nullptr;
    if (!cls) return false;
    const AVClassCategory category = cls->category;
    return category == AV_CLASS_CATEGORY_DEVICE_VIDEO_INPUT ||
           category == AV_CLASS_CATEGORY_DEVICE_AUDIO_INPUT || category == AV_CLASS_CATEGORY_DEVICE_INPUT;
}

}  // namespace

PlayStream::PlayStream(PlayStreamHost& host, TVideoOutput* output, void* eventOwner)
    : host_(host), controls_(host.Controls()), output_(output), eventOwner_(eventOwner) {}

PlayStream::~PlayStream() {
    Close();
    // The input context is freed only after Close has joined every thread that reads it.
    input_.reset();
}

bool PlayStream::Open(const PlayStreamOptions& options) {
    options_ = options;
    // An opening pause owes one picture, hence the show request; pausedAt_ lets the later resume
    // shift the pictures' display times.
    if (options.StartPaused) {
        paused_ = true;
        startPaused_ = 1;
        ++showRequests_;
        pausedAt_ = NowSeconds();
        audioClock_.SetPaused(true);
    }
    controls_.Stepping = false;
    videoPacket_ = ff::MakePacket();
    audioPacket_ = ff::MakePacket();
    audioFrame_ = ff::MakeFrame();
    // closed_ is set on each failure, so a later Close or destructor has nothing to stop.
    if (!videoPacket_ || !audioPacket_ || !audioFrame_) {
        host_.SetLastError("av_mallocz() failed.");
        closed_ = true;
        return false;
    }
    try {
        reader_ = std::thread(&PlayStream::ReaderThread, this);
    } catch (const std::system_error&) {
        host_.SetLastError("SDL_CreateThread() failed.");
        closed_ = true;
        return false;
    }
    // The refresh thread is not started until the reader has reported the input opened (1) or
    // failed (-1).
    WaitUntil([this] { return readerState_ != 0; }, 10);
    if (readerState_ < 0) {
        // The failed reader has already closed its components and is returning; join only waits
        // for it to end.
        abort_ = true;
        reader_.join();
        closed_ = true;
        return false;
    }
    try {
        refreshThread_ = std::thread(&PlayStream::RefreshThread, this);
    } catch (const std::system_error&) {
        host_.SetLastError("SDL_CreateThread() failed.");
        // Close joins the reader, which closes the components on its way out.
        Close();
        return false;
    }
    return true;
}

void PlayStream::Close() {
    // closeLock_ lets the first of several concurrent or repeated calls do the work; the rest find
    // closed_ set.
    std::lock_guard<std::mutex> lock(closeLock_);
    if (closed_) return;
    abort_ = true;
    // Aborting the queues and waking the picture and subtitle waiters releases every thread
    // blocked in a Get or a wait, so the joins below can return.
    audioQueue_.Abort();
    videoQueue_.Abort();
    subtitleQueue_.Abort();
    pictures_.WakeAll();
    subtitleStop_ = true;
    subtitles_.WakeAll();
    if (reader_.joinable()) reader_.join();  // the reader closes the stream components
    if (refreshThread_.joinable()) refreshThread_.join();
    // The buffers are freed only after every thread that writes them has been joined.
    pictures_.Clear();
    subtitles_.Clear();
    {
        std::lock_guard<std::mutex> current(currentLock_);
        current_.reset();
        cleanCurrent_.reset();
    }
    closed_ = true;
}

void PlayStream::StepToNextFrame() {
    // Asks for one more picture to be shown; a paused stream is resumed so that the picture can
    // come.
    ++showRequests_;
    if (paused_) TogglePause();
}

void PlayStream::CancelOpen() {
    // InterruptCheck reads a zero operation start as a cancel, so an open or read blocked inside
    // FFmpeg returns.
    operationStart_ = 0;
    abort_ = true;
}

// ---------------------------------------------------------------------------------------------
// Reader

bool PlayStream::InterruptCheck(void* owner) {
    // Returns true to stop a blocking FFmpeg call: a zero start means canceled, and a positive
    // start older than InterruptTimeoutUs means timed out; any other start leaves the decision to
    // abort_. The log line appears once per operation because interruptLogged_ is cleared before
    // each one.
    auto* self = static_cast<PlayStream*>(owner);
    const int64_t start = self->operationStart_;
    if (start == 0) {
        if (!self->interruptLogged_.exchange(true)) Log(llInfo, "connecting/reading canceled");
        return true;
    }
    if (start > 0 && av_gettime_relative() - start > InterruptTimeoutUs) {
        // timedOut_ later picks the wording of the read error shown to the host.
        self->timedOut_ = true;
        if (!self->interruptLogged_.exchange(true)) Log(llInfo, "connecting/reading timeout");
        return true;
    }
    return self->abort_;
}

void PlayStream::ReaderThread() {
    TInterruptRegistration registration(this, &PlayStream::InterruptCheck);
    bool opened = false;
    try {
        opened = OpenInput();
    } catch (const std::exception& e) {
        host_.SetLastError(e.what());
    }
    // abort_ is raised before CloseComponents so that any decoder thread already started stops;
    // readerState_ is set last, so Open sees the components already closed.
    if (!opened) {
        abort_ = true;
        CloseComponents();
        readerState_ = -1;
        return;
    }
    readerState_ = 1;
    bool failed = false;
    try {
        ReadLoop();
        // ReadLoop returns with abort_ still clear only when it broke off on a lasting input
        // error.
        failed = !abort_;
    } catch (const std::exception& e) {
        Log(llError, "%s", e.what());
        failed = true;
    }
    // A reader that gave up tells the play thread, then waits to be closed like any other.
    if (failed) PushPlayerEvent(EventTypes().Quit, eventOwner_);
    while (!abort_) SleepMs(10);
    CloseComponents();
}

bool PlayStream::OpenInput() {
    const std::string& file = options_.FileName;
    AVDictionary* raw = nullptr;
    // A frame size is passed to the demuxer as its video_size option, for example "640x480".
    if (options_.FrameWidth > 0 && options_.FrameHeight > 0)
        av_dict_set(&raw, "video_size",
                    FormatText("%dx%d", options_.FrameWidth, options_.FrameHeight).c_str(), 0);
    for (const auto& [key, value] : options_.FormatOptions) av_dict_set(&raw, key.c_str(), value.c_str(), 0);
    ff::DictionaryPtr formatOptions(raw);
    const AVInputFormat* format = nullptr;
    // An unknown forced name yields null, which leaves the format to detection.
    if (!options_.ForcedFormat.empty()) format = av_find_input_format(options_.ForcedFormat.c_str());

    interruptLogged_ = false;
    // Each blocking call is stamped and cleared so that InterruptCheck can time it. The dictionary
    // is handed over raw and wrapped again afterwards, because the open call may replace it with
    // the options it did not use.
    StampOperation();
    raw = formatOptions.release();
    // An abort raised before the call skips it and fails as AVERROR_EXIT.
    int ret = abort_ ? AVERROR_EXIT : OpenInputContext(input_, file, format, &raw);
    formatOptions.reset(raw);
    ClearOperation();
    if (ret < 0) {
        const std::string text = ErrorText(file, ret);
        Log(llError, "%s", text.c_str());
        host_.SetLastError(text);
        return false;
    }
    AVFormatContext* ic = input_.get();

    host_.BeforeFindStreamInfo(ic);
    interruptLogged_ = false;
    StampOperation();
    ret = abort_ ? AVERROR_EXIT : avformat_find_stream_info(ic, nullptr);
    ClearOperation();
    if (ret < 0) {
        const std::string text = FormatText("%s: could not find codec parameters", file.c_str());
        Log(llError, "%s", text.c_str());
        host_.SetLastError(text);
        return false;
    }
    if (ic->pb) {
        // Clears the end and error marks left by probing, so that ReadLoop does not take them for
        // the end of the input.
        ic->pb->eof_reached = 0;
        ic->pb->error = 0;
    }
    // Single pictures come through the image demuxers ("image2", "png_pipe", "jpeg_pipe", ...).
    const std::string formatName = ic->iformat ? ic->iformat->name : "";
    stillImage_ = formatName == "image2" || EndsWith(formatName, "_pipe");
    liveCapture_ = IsCaptureDevice(ic->iformat);
    guessedTimesAfterSeek_ = ic->iformat && (ic->iformat->flags & AVFMT_TS_DISCONT);
    startTime_ = ic->start_time;
    // -1 stands for an unknown duration.
    duration_ = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;

    // Every stream starts discarded; OpenComponent sets AVDISCARD_DEFAULT only on the streams it
    // opens, so the demuxer drops the rest.
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    int video = -1, audio = -1, subtitle = -1;
    if (!options_.DisableVideo) {
        video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // A cover picture of an audio file is no video to play.
        if (video >= 0 && (ic->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) video = -1;
    }
    // Audio is picked in relation to the chosen video stream, and subtitles in relation to the
    // audio stream, or the video stream when there is no audio.
    if (!options_.DisableAudio) audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (!options_.DisableVideo)
        subtitle = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, audio >= 0 ? audio : video, nullptr, 0);
    ListTracks();
    if (audio >= 0) OpenComponent(audio);
    if (video >= 0) OpenComponent(video);
    // Subtitles are opened only while a video stream is open to draw them on.
    if (subtitle >= 0 && videoIndex_ >= 0) OpenComponent(subtitle);
    showSpectrum_ = videoIndex_ < 0;
    // Without video, the opening pause is reported at the first RefreshStep instead of after a
    // first picture.
    if (options_.StartPaused && videoIndex_ < 0) startPauseDue_ = true;

    // The indexes are set only by a successful OpenComponent, so a stream whose decoder failed
    // counts as absent.
    if (videoIndex_ < 0 && audioIndex_ < 0) {
        const std::string text = FormatText("%s: could not open codecs, no stream to play.", file.c_str());
        Log(llError, "%s", text.c_str());
        host_.SetLastError(text);
        return false;
    }
    return true;
}

void PlayStream::ReadLoop() {
    AVFormatContext* ic = input_.get();
    ff::PacketPtr packet = ff::MakePacket();
    if (!packet) throw EEngineError("av_mallocz() failed.");
    bool atEnd = false;
    const std::string& file = options_.FileName;
    while (!abort_) {
        // A change of pause is passed on to the demuxer; av_read_pause's result is kept in
        // readPauseReturn_.
        if (paused_ != lastPaused_) {
            lastPaused_ = paused_;
            if (lastPaused_)
                readPauseReturn_ = av_read_pause(ic);
            else
                av_read_play(ic);
        }
        // Track switches and seeks run between reads, and each one clears atEnd so that the end is
        // detected afresh.
        if (TrackRequested()) {
            SwitchTrack();
            atEnd = false;
        }
        if (SeekPending()) {
            DoSeek();
            atEnd = false;
        }
        const bool haveAudio = audioIndex_ >= 0, haveVideo = videoIndex_ >= 0,
                   haveSubtitle = subtitleIndex_ >= 0;
        // The reader waits while the queues together exceed MaxQueueSize, or while every open
        // stream already holds enough: more than MinAudioQueueSize bytes of audio, or more than
        // MinFrames packets of video or subtitles.
        if (audioQueue_.Size() + videoQueue_.Size() + subtitleQueue_.Size() > MaxQueueSize ||
            ((!haveAudio || audioQueue_.Size() > MinAudioQueueSize) &&
             (!haveVideo || videoQueue_.Count() > MinFrames) &&
             (!haveSubtitle || subtitleQueue_.Count() > MinFrames))) {
            SleepMs(10);
            continue;
        }
        if (atEnd) {
            // Lets the video decoder hand out its delayed pictures and report the end.
            if (haveVideo) videoQueue_.PutEmpty(videoIndex_);
            // A seek into the last GOP may still be repeated earlier: the video thread decides.
            if (!landingCheck_) controls_.FirstPictureAfterSeek.Set();
            SleepMs(10);
            // The end of input is declared only once all three packet queues have been drained.
            if (audioQueue_.Count() == 0 && videoQueue_.Count() == 0 && subtitleQueue_.Count() == 0)
                endOfInput_ = true;
            atEnd = false;
            continue;
        }
        readerInRead_ = true;
        interruptLogged_ = false;
        StampOperation();
        int ret = av_read_frame(ic, packet.get());
        ClearOperation();
        readerInRead_ = false;
        // After an abort the packet is not queued; its PacketPtr frees it when the loop ends.
        if (abort_) break;
        if (ret >= 0) {
            const int index = packet->stream_index;
            // Packets that AlreadyQueued matches are dropped. Packets of the open streams are
            // recorded with RememberQueued, and DoSeek clears each record's Skipping flag.
            if (AlreadyQueued(*packet)) {
                av_packet_unref(packet.get());
                continue;
            }
            if (index == audioIndex_ || index == videoIndex_ || index == subtitleIndex_)
                RememberQueued(*packet);
            // Put moves the packet's data into the queue and leaves the packet blank, so the next
            // read needs no unref.
            if (index == audioIndex_)
                audioQueue_.Put(packet.get());
            else if (index == videoIndex_)
                videoQueue_.Put(packet.get());
            else if (index == subtitleIndex_)
                subtitleQueue_.Put(packet.get());
            else
                av_packet_unref(packet.get());
            continue;
        }
        AVIOContext* pb = ic->pb;
        // EAGAIN is not an end: the marks are cleared and the read is tried again after the pause
        // below.
        if (ret == AVERROR(EAGAIN)) {
            if (pb) pb->eof_reached = 0, pb->error = 0;
        } else if (ret == AVERROR_EOF || (pb && pb->eof_reached)) {
            // The mark itself, not avio_feof: that reads again, with no deadline left to stop it.
            atEnd = true;
            if (!endLogged_ && !stillImage_) {
                Log(llInfo, "reach end of file: %s", file.c_str());
                endLogged_ = true;
            }
        } else if (pb && pb->error == AVERROR(EAGAIN)) {
            pb->eof_reached = 0;
            pb->error = 0;
        } else if (!readErrorLogged_ && !stillImage_) {
            Log(llError, "error #%d while reading file: %s", ret, file.c_str());
            readErrorLogged_ = true;
        }
        // A lasting error ends ReadLoop with abort_ still clear, which ReaderThread reports to the
        // play thread as a failure.
        if (pb && pb->error) {  // the input failed for good
            const std::string reason =
                timedOut_ ? std::string("connecting/reading timeout") : ErrorMessage(pb->error);
            host_.SetLastError(FormatText("error while reading file: %s: %s", file.c_str(), reason.c_str()));
            break;
        }
        // Short steps, so that a seek or a stop is not kept waiting.
        for (int i = 0; i < 10 && !abort_ && !SeekPending() && !TrackRequested(); ++i) SleepMs(10);
    }
}

bool PlayStream::SeekPending() const {
    std::lock_guard<std::mutex> lock(seekLock_);
    return seekRequest_;
}

bool PlayStream::RequestSeek(int64_t target, int64_t relative, int flags) {
    std::lock_guard<std::mutex> lock(seekLock_);
    // Requests made after Close are refused.
    if (closed_) return false;
    // A newer request replaces one not yet carried out: the last position asked for wins.
    controls_.Seeking = true;
    // The generation lets a DoSeek already running find out that a newer request came in while it
    // worked.
    ++seekGeneration_;
    seekPos_ = target;
    seekRel_ = relative;
    // Keeps only the low four bits of the flags.
    seekFlags_ = flags & 0xF;
    // A fresh request starts without a landing margin; only SeekEarlier sets one.
    seekMargin_ = 0;
    // SeekDone stays reset until DoSeek has carried out the newest request; TogglePause waits on
    // it.
    controls_.SeekDone.Reset();
    seekRequest_ = true;
    return true;
}

void PlayStream::DoSeek() {
    int64_t target, relative, margin;
    int flags;
    uint64_t generation;
    {
        // The request is copied under the lock, and the seek itself runs without it, so new
        // requests are not held up.
        std::lock_guard<std::mutex> lock(seekLock_);
        generation = seekGeneration_;
        target = seekPos_;
        relative = seekRel_;
        flags = seekFlags_;
        margin = seekMargin_;
    }
    AVFormatContext* ic = input_.get();
    // In µs, the demuxer's time base for stream -1. A relative step keeps the seek from landing
    // behind the old position: target 10 s with relative +5 s gives a minimum of 5 000 002 µs;
    // with relative −5 s the old position is 15 s and the maximum is 14 999 998 µs.
    const int64_t minimum = relative > 0 ? target - relative + 2 : INT64_MIN;
    const int64_t maximum = relative < 0 ? target - relative - 2 : INT64_MAX;
    const int64_t start = ic->start_time == AV_NOPTS_VALUE ? 0 : ic->start_time;
    interruptLogged_ = false;
    StampOperation();
    int ret = -1;
    // Not clamped to the start: a demuxer seeking by clock references lands after its target.
    if (margin > 0) ret = av_seek_frame(ic, -1, target - margin, AVSEEK_FLAG_BACKWARD);
    // Fallbacks: the windowed seek, then a plain seek to the target, then the same seek with the
    // backward flag flipped by the XOR.
    if (ret < 0) ret = avformat_seek_file(ic, -1, minimum, target, maximum, flags);
    if (ret < 0) ret = av_seek_frame(ic, -1, target, flags);
    if (ret < 0) ret = av_seek_frame(ic, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
    ClearOperation();
    // On failure the queues keep their content, and the flags that waiters watch are released.
    if (ret < 0) {
        Log(llError, "%s: error while seeking", options_.FileName.c_str());
        controls_.Seeking = false;
        controls_.FirstPictureAfterSeek.Set();
    } else {
        // A byte seek has no time target, so 0 is recorded.
        seekTarget_ = (flags & AVSEEK_FLAG_BYTE) ? 0 : target;
        ++seekCount_;
        for (QueuedMark& mark : skipQueued_) mark.Skipping = false;
        // Each flush drops the stale packets, and each marker starts a new serial that the
        // decoders and ShowDuePicture use to drop what was decoded before.
        if (audioIndex_ >= 0) {
            audioQueue_.Flush();
            audioQueue_.PutFlushMarker();
        }
        if (subtitleIndex_ >= 0) {
            subtitleQueue_.Flush();
            subtitleQueue_.PutFlushMarker();
        }
        if (videoIndex_ >= 0) {
            // Once a seek went a margin before the start there is nothing earlier to try.
            landingCheck_ = !(flags & AVSEEK_FLAG_BYTE) && target - margin > start - FirstLandingMargin;
            landingMargin_ = margin;
            controls_.FirstPictureAfterSeek.Reset();
            videoQueue_.Flush();
            videoQueue_.PutFlushMarker();
            seekHappened_ = true;
            // The new serial is in place: the next picture may be shown even while paused.
            if (paused_) ++showRequests_;
        }
    }
    endLogged_ = false;
    readErrorLogged_ = false;
    endOfInput_ = false;
    {
        std::lock_guard<std::mutex> lock(seekLock_);
        // A request made meanwhile stays pending and is carried out next.
        if (seekGeneration_ != generation) return;
        seekRequest_ = false;
    }
    controls_.SeekDone.Set();
    // With video, Seeking is left set here.
    if (videoIndex_ < 0) controls_.Seeking = false;
}

bool PlayStream::SeekEarlier() {
    // The margin doubles from 1 s on each call: 1, 2, 4, … 128 s. The next one would be 256 s,
    // beyond LastMargin, so the call returns false.
    constexpr int64_t LastMargin = 128000000;
    std::lock_guard<std::mutex> lock(seekLock_);
    if (closed_) return false;
    if (seekRequest_) return true;  // a newer seek replaces this one anyway
    const int64_t margin = landingMargin_ == 0 ? FirstLandingMargin : 2 * landingMargin_;
    if (margin > LastMargin) return false;
    // seekPos_ is kept, so DoSeek repeats the last target from margin µs earlier. The generation
    // and SeekDone are not touched.
    seekMargin_ = margin;
    seekRequest_ = true;
    controls_.Seeking = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stream components

ff::CodecContextPtr PlayStream::OpenDecoder(int streamIndex) {
    AVStream* stream = input_->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        Log(llError, "Cannot find decoder.");
        return nullptr;
    }
    ff::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        Log(llError, "avcodec_open() failed.");
        return nullptr;
    }
    // Gives the decoder the stream's time base for the packet timestamps.
    context->pkt_timebase = stream->time_base;
    context->workaround_bugs = 1;
    context->error_concealment = 3;
    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "threads", "auto", 0);
    ff::DictionaryPtr codecOptions(raw);
    // Handed over raw and wrapped again afterwards, so the options avcodec_open2 did not use are
    // still freed.
    raw = codecOptions.release();
    const int ret = avcodec_open2(context.get(), codec, &raw);
    codecOptions.reset(raw);
    if (ret < 0) {
        Log(llError, "avcodec_open() failed.");
        return nullptr;
    }
    return context;
}

bool PlayStream::OpenAudioDevice(AVCodecContext* context) {
    const int channels = context->ch_layout.nb_channels;
    // A sample rate or channel count that is zero or negative is refused before SDL is asked.
    if (context->sample_rate <= 0 || channels <= 0) {
        Log(llError, "Invalid sample rate or channel count.");
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = context->sample_rate;
    wanted.channels = channels == 1 ? 1 : 2;  // anything else plays as stereo
    wanted.format = AUDIO_S16SYS;
    wanted.samples = AudioBufferSamples;
    wanted.callback = &PlayStream::AudioCallbackThunk;
    wanted.userdata = this;
    // SDL may change the frequency; audioSpec_ receives what the device actually plays, and the
    // values below are taken from it.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &audioSpec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!audioDevice_) {
        Log(llError, "SDL_OpenAudio() failed: %s", SDL_GetError());
        return false;
    }
    // 16-bit samples: 48 000 Hz stereo gives 48 000 × 2 × 2 = 192 000 bytes per second.
    audioBytesPerSecond_ = audioSpec_.freq * audioSpec_.channels * 2;
    // The clock may run on for at most one device buffer: for example, 1024 samples at 48 kHz is
    // about 21.3 ms.
    audioClock_.SetMaxRun(double(audioSpec_.samples) / audioSpec_.freq);
    return true;
}

bool PlayStream::OpenComponent(int streamIndex) {
    AVStream* stream = input_->streams[streamIndex];
    ff::CodecContextPtr context = OpenDecoder(streamIndex);
    if (!context) return false;
    try {
        switch (context->codec_type) {
            case AVMEDIA_TYPE_AUDIO:
                // The device is opened first; if that fails, the context is freed and the stream
                // stays discarded.
                if (!OpenAudioDevice(context.get())) return false;
                audioCodec_ = std::move(context);
                audioStream_ = stream;
                audioIndex_ = streamIndex;
                audioQueue_.Start();
                stream->discard = AVDISCARD_DEFAULT;
                // The device is unpaused last, after the codec, stream and started queue are in
                // place for the callback.
                SDL_PauseAudioDevice(audioDevice_, 0);
                break;
            case AVMEDIA_TYPE_VIDEO:
                videoCodec_ = std::move(context);
                videoStream_ = stream;
                videoIndex_ = streamIndex;
                SetupFrameDuration();
                // frameTimer_ starts at the open, so the first picture's timing is measured from
                // now.
                frameTimer_ = NowSeconds();
                videoQueue_.Start();
                stream->discard = AVDISCARD_DEFAULT;
                deinterlace_ = options_.Deinterlace;
                // The thread starts after the queue's Start, so its first Get finds the flush
                // marker and the new serial.
                videoThread_ = std::thread(&PlayStream::VideoThread, this);
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                subtitleCodec_ = std::move(context);
                subtitleStream_ = stream;
                subtitleIndex_ = streamIndex;
                subtitleQueue_.Start();
                stream->discard = AVDISCARD_DEFAULT;
                subtitleStop_ = false;
                subtitleThread_ = std::thread(&PlayStream::SubtitleThread, this);
                break;
            default:
                // Streams of any other type are not played; the context is freed on return.
                return false;
        }
    } catch (const std::system_error&) {
        Log(llError, "SDL_CreateThread() failed.");
        return false;
    }
    return true;
}

void PlayStream::CloseComponents() {
    if (audioDevice_) {
        audioQueue_.Abort();
        // The device is closed first, so no callback is still using the audio codec and the
        // resampler freed below.
        SDL_CloseAudioDevice(audioDevice_);  // waits for a running callback
        audioDevice_ = 0;
    }
    videoQueue_.Abort();
    // Releases a video thread blocked in Get or WaitWritable, so the join can return before its
    // codec and filter graph are freed.
    pictures_.WakeAll();
    if (videoThread_.joinable()) videoThread_.join();
    StopSubtitleThread();
    filterGraph_.reset();
    resampler_.reset();
    av_channel_layout_uninit(&resamplerLayout_);
    audioCodec_.reset();
    videoCodec_.reset();
    subtitleCodec_.reset();
}

// ---------------------------------------------------------------------------------------------
// Pause and clocks

void PlayStream::TogglePause() {
    // Waits up to 250 ms for a running seek; if it has not finished, SeekDone is set anyway so
    // that later waits do not stall.
    if (!controls_.SeekDone.WaitFor(std::chrono::milliseconds(250))) controls_.SeekDone.Set();
    if (closed_ || abort_) return;
    const double now = NowSeconds();
    if (paused_) {
        {
            std::lock_guard<std::mutex> lock(timingLock_);
            // Pictures waiting for display keep their spacing after the pause. A step pauses
            // before its picture is shown: the time from there to the showing was no pause, and
            // counting it would push every later step's picture further out.
            const double shownAt = videoClockShown_.LastUpdated();
            // Paused at 10.0 s and resumed at 12.5 s gives a shift of 2.5 s for frameTimer_ and
            // every queued target. If a step showed a picture at 11.0 s, the shift is only 1.5 s;
            // shownAt counts only once a picture has been shown.
            const double shift =
                now - std::max(pausedAt_, std::isnan(videoClockShown_.Pts()) ? 0.0 : shownAt);
            frameTimer_ += shift;
            pictures_.ShiftTargets(shift);
        }
        const double shown = videoClockShown_.Pts();
        // The shown clock restarts from the same pts at now, so VideoClock does not jump forward
        // by the length of the pause.
        if (!std::isnan(shown)) videoClockShown_.SetAt(shown, now);
    } else {
        if (videoIndex_ >= 0) {
            // Pausing first waits up to 250 ms for the first picture after a seek, then gives up
            // the wait by setting the event itself.
            if (!controls_.FirstPictureAfterSeek.WaitFor(std::chrono::milliseconds(250)))
                controls_.FirstPictureAfterSeek.Set();
            if (closed_ || abort_) return;
        }
        std::lock_guard<std::mutex> lock(timingLock_);
        pausedAt_ = now;
    }
    paused_ = !paused_;
    audioClock_.SetPaused(paused_);
}

double PlayStream::VideoClock() const {
    // Until a picture has been shown, the stream's start time in seconds is reported.
    const double start = startTime_ == AV_NOPTS_VALUE ? 0.0 : startTime_ / 1000000.0;
    const double shown = videoClockShown_.Pts();
    if (std::isnan(shown)) return start;
    // While paused, the pts of the shown picture is returned; otherwise the clock runs on from
    // when it was shown.
    return paused_ ? shown : videoClockShown_.Get();
}

double PlayStream::MasterClock() const { return audioIndex_ >= 0 ? AudioClock() : VideoClock(); }

bool PlayStream::ShownPictureExists() const {
    std::lock_guard<std::mutex> lock(currentLock_);
    return current_ != nullptr;
}

double PlayStream::ShownPicturePts() const { return videoClockShown_.Pts(); }

int64_t PlayStream::AudioStreamDuration() const {
    const AVStream* stream = audioStream_;
    if (!stream || stream->duration == AV_NOPTS_VALUE) return -1;
    // Converted from the stream's time base to µs; -1 when it is unknown.
    return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
}

int PlayStream::Rotation() const {
    // Turning is applied only when Upright is set.
    return options_.Upright && videoStream_ ? DisplayRotation(*videoStream_) : 0;
}

// The size shown: a picture turned a quarter is as wide as it is stored high.
int PlayStream::VideoWidth() const {
    if (!videoStream_) return -1;
    const AVCodecParameters& par = *videoStream_->codecpar;
    // A 1920×1080 stream turned by 90 is reported 1080 wide and 1920 high.
    return Rotation() % 180 ? par.height : par.width;
}
int PlayStream::VideoHeight() const {
    if (!videoStream_) return -1;
    const AVCodecParameters& par = *videoStream_->codecpar;
    return Rotation() % 180 ? par.width : par.height;
}

bool PlayStream::QueuesEmpty() const {
    return audioQueue_.Count() == 0 && videoQueue_.Count() == 0 && subtitleQueue_.Count() == 0 &&
           pictures_.Count() == 0 && (audioIndex_ < 0 || audioPlayedOut_);
}

ff::FramePtr PlayStream::CurrentPicture() const {
    std::lock_guard<std::mutex> lock(currentLock_);
    if (!current_) return nullptr;
    // A new reference, taken under the lock, stays valid for the caller even after current_ is
    // replaced; null when it cannot be made.
    ff::FramePtr copy = ff::MakeFrame();
    if (copy && av_frame_ref(copy.get(), current_.get()) < 0) copy.reset();
    return copy;
}

QRect PlayStream::DisplayRect() const {
    std::lock_guard<std::mutex> lock(currentLock_);
    return displayRect_;
}

// ---------------------------------------------------------------------------------------------
// Display (play thread)

void PlayStream::RefreshThread() {
    while (!abort_) {
        // A new Refresh is posted only while refreshPending_ is clear, so Refresh events do not
        // pile up in the SDL queue.
        if (!refreshPending_.exchange(true)) PushPlayerEvent(EventTypes().Refresh, eventOwner_);
        SleepMs(showSpectrum_ ? VisualisationIntervalMs : RefreshIntervalMs);
    }
}

QSize PlayStream::SurfaceSize() const {
    // First choice is the size set in controls_, then the output's surface, then the filter size
    // rounded down to even, and last 640×480.
    const int w = controls_.ScreenWidth, h = controls_.ScreenHeight;
    if (w > 0 && h > 0) return QSize(w, h);
    if (output_) {
        const QSize size = output_->SurfaceSize();
        if (size.width() > 0 && size.height() > 0) return size;
    }
    if (filterWidth_ >= 2 && filterHeight_ >= 2) return QSize(filterWidth_ & ~1, filterHeight_ & ~1);
    return QSize(640, 480);
}

void PlayStream::ShowFrame(const AVFrame* frame) {
    const QSize surface = SurfaceSize();
    const double aspect =
        DisplayAspect(controls_.AspectRatio, frame->width, frame->height, frame->sample_aspect_ratio.num,
                      frame->sample_aspect_ratio.den, surface);
    const QRect rect = FitPicture(aspect, surface);
    {
        std::lock_guard<std::mutex> lock(currentLock_);
        // Stored under currentLock_ for DisplayRect, which may be read from another thread.
        displayRect_ = rect;
    }
    if (output_) output_->Present(frame, rect);
}

QueuedSubtitle* PlayStream::SubtitleFor(double pts) {
    if (subtitleIndex_ < 0) return nullptr;
    const int serial = subtitleQueue_.Serial();
    const int count = subtitles_.Count();
    for (int i = 0; i < count; ++i) {
        QueuedSubtitle& subtitle = subtitles_.Peek(i);
        // Subtitles of an older serial (before a seek or a track switch) never match.
        if (subtitle.Serial != serial) continue;
        const AVSubtitle& s = subtitle.Subtitle;
        // Display times are in ms after the subtitle's Pts: with Pts 12.0, a start of 0 and an end
        // of 2500, it is drawn for pts 12.0 to 14.5, both included.
        if (pts >= subtitle.Pts + s.start_display_time / 1000.0 &&
            pts <= subtitle.Pts + s.end_display_time / 1000.0)
            return &subtitle;
    }
    return nullptr;
}

void PlayStream::Compose(const AVFrame* clean, double pts) {
    QueuedSubtitle* subtitle = SubtitleFor(pts);
    // The subtitle is drawn on a copy: the clean picture stays for drawing another one on it.
    ff::FramePtr shown = ff::MakeFrame();
    if (!shown) return;
    bool drawn = false;
    // On any buffer or copy failure the frame is emptied and the clean picture is shown by
    // reference instead.
    if (subtitle) {
        shown->format = clean->format;
        shown->width = clean->width;
        shown->height = clean->height;
        if (av_frame_get_buffer(shown.get(), 0) >= 0 && av_frame_copy(shown.get(), clean) >= 0 &&
            av_frame_copy_props(shown.get(), clean) >= 0) {
            if (subtitle->Text.isEmpty())
                BlendSubtitle(shown.get(), *subtitle);
            else
                DrawTextSubtitle(shown.get(), subtitle->Text, subtitle->Drawn);
            drawn = true;
        } else {
            av_frame_unref(shown.get());
        }
    }
    // If even the reference fails, the current picture and the drawn-subtitle record stay as they
    // were.
    if (!drawn && av_frame_ref(shown.get(), clean) < 0) return;
    // RedrawSubtitles compares against this record to tell whether the picture must be composed
    // again.
    drawnSubtitleSerial_ = drawn ? subtitle->Serial : -1;
    drawnSubtitlePts_ = drawn ? subtitle->Pts : NAN;
    ff::FramePtr cleanRef = ff::MakeFrame();
    if (cleanRef && av_frame_ref(cleanRef.get(), clean) < 0) cleanRef.reset();
    {
        std::lock_guard<std::mutex> lock(currentLock_);
        current_ = std::move(shown);
        cleanCurrent_ = std::move(cleanRef);
    }
    // Presented through a fresh reference, outside currentLock_.
    ff::FramePtr current = CurrentPicture();
    if (current) ShowFrame(current.get());
}

void PlayStream::Display(QueuedPicture& picture) { Compose(picture.Frame.get(), picture.Pts); }

void PlayStream::RedrawSubtitles() {
    // The old track's subtitles go, so that the new one's find room.
    const int serial = subtitleQueue_.Serial();
    while (subtitles_.Count() > 0 && subtitles_.Peek(0).Serial != serial) subtitles_.Pop();
    ff::FramePtr clean;
    {
        std::lock_guard<std::mutex> lock(currentLock_);
        // Nothing has been shown yet, so there is nothing to redraw.
        if (!cleanCurrent_) return;
        clean = ff::MakeFrame();
        if (!clean || av_frame_ref(clean.get(), cleanCurrent_.get()) < 0) return;
    }
    const double pts = videoClockShown_.Pts();
    if (std::isnan(pts)) return;
    const QueuedSubtitle* subtitle = SubtitleFor(pts);
    const int drawnSerial = subtitle ? subtitle->Serial : -1;
    const double at = subtitle ? subtitle->Pts : NAN;
    // The subtitle on screen still applies, or there was none and still is none, so nothing is
    // drawn. With no subtitle the pts is not compared, because NaN never equals NaN.
    if (drawnSerial == drawnSubtitleSerial_ && (drawnSerial < 0 || at == drawnSubtitlePts_)) return;
    Compose(clean.get(), pts);
}

void PlayStream::Redisplay() {
    if (closed_) return;
    if (showSpectrum_) {
        // A zero time makes the next ShowVisualisation draw at once.
        lastVisualisation_ = 0;
        return;
    }
    ff::FramePtr current = CurrentPicture();
    if (current) ShowFrame(current.get());
}

void PlayStream::ShowVisualisation() {
    const double now = NowSeconds();
    // Draws at most once per VisualisationIntervalMs.
    if (now < lastVisualisation_ + VisualisationIntervalMs / 1000.0) return;
    lastVisualisation_ = now;
    if (!output_ || audioBytesPerSecond_ <= 0) return;
    // Samples still ahead of the speaker: SDL's two buffers plus what is left of ours.
    const int bytesPerSample = 2 * audioSpec_.channels;
    // Two SDL buffers in samples, less what has played since the last callback: a 4096-byte buffer
    // in stereo is 2 × 4096 / 4 = 2048 samples, and 10 ms at 48 kHz takes off 480, leaving 1568.
    int delay = 2 * int(audioSpec_.size) / bytesPerSample;
    const double sinceCallback = now - lastCallbackTime_;
    delay -= int(sinceCallback * audioSpec_.freq);
    if (delay < 0) delay = 0;
    const AVFrame* canvas = spectrum_.Render(SurfaceSize(), audioSpec_.channels, delay);
    if (!canvas) return;
    const QRect rect(QPoint(0, 0), QSize(canvas->width, canvas->height));
    {
        std::lock_guard<std::mutex> lock(currentLock_);
        displayRect_ = rect;
    }
    output_->Present(canvas, rect);
}

void PlayStream::RefreshStep() {
    if (closed_ || abort_) return;
    // The picture is shown before the pause report, so the opening pause is reported with its
    // picture already on screen.
    const bool report = ShowDuePicture();
    // A paused picture gets the subtitle decoded after it was shown, or loses a track turned off.
    if (paused_ && videoIndex_ >= 0) RedrawSubtitles();
    // The opening pause is reported once its first picture is on screen, whatever the queue holds.
    if (startPauseDue_ && (videoIndex_ < 0 || ShownPictureExists())) {
        startPauseDue_ = false;
        host_.PostState(psPause);
    }
    // Skipped when the step dropped late pictures.
    if (report) host_.ReportPositionAndEnd(*this);
}

// False when the step makes no position report: a picture is not due yet, or late ones were
// dropped.
bool PlayStream::ShowDuePicture() {
    bool dropped = false;
    if (videoIndex_ >= 0) {
        for (;;) {
            if (pictures_.Count() == 0) break;
            QueuedPicture& picture = pictures_.Peek(0);
            // A picture decoded under an older serial is dropped without being shown.
            if (picture.Serial != videoQueue_.Serial()) {
                pictures_.Pop();  // decoded before the last seek
                continue;
            }
            // Paused: only the picture owed to an open, a seek or a step is shown.
            const unsigned requests = showRequests_;
            // Paused, a picture is shown only while a show request is still unserved; the count of
            // served requests is updated once the picture is displayed.
            if (paused_ && requests == showRequestsServed_) return false;
            const double now = NowSeconds();
            const double target = pictures_.TargetAt(0);
            // Not due yet: the picture stays queued for a later step.
            if (now < target) return false;
            // The clock is set at the moment of showing, not at the target, so a late picture does
            // not carry the clock behind.
            videoClockShown_.SetAt(picture.Pts, now);
            currentPos_ = picture.Pos;
            double nextTarget;
            if (pictures_.Count() > 1)
                nextTarget = pictures_.TargetAt(1);
            else
                nextTarget = target + videoClock_ - picture.Pts;
            // Only when audio drives the clock, the input is not a live capture and playback is
            // running, for a late picture or the first after a seek. skipFrames_ then grows by
            // FrameSkipFactor each time.
            if (audioIndex_ >= 0 && !liveCapture_ && !paused_ && (now > nextTarget || seekHappened_)) {
                {
                    std::lock_guard<std::mutex> lock(timingLock_);
                    skipFrames_ *= 1.0 + FrameSkipFactor;
                }
                // The picture is dropped if another one is waiting, if it is more than half a
                // second late, or if a seek is pending.
                if (pictures_.Count() > 1 || now > nextTarget + 0.5 || SeekPending()) {
                    pictures_.Pop();
                    dropped = true;
                    continue;
                }
            }
            // Also after the subtitles were turned off: those of the old track go.
            {
                // The front subtitle is dropped while it belongs to an older serial, has ended at
                // this picture's pts, or the next one has already begun.
                while (subtitles_.Count() > 0) {
                    QueuedSubtitle& first = subtitles_.Peek(0);
                    const bool stale = first.Serial != subtitleQueue_.Serial();
                    const bool ended = picture.Pts > first.Pts + first.Subtitle.end_display_time / 1000.0;
                    bool superseded = false;
                    if (subtitles_.Count() > 1) {
                        QueuedSubtitle& second = subtitles_.Peek(1);
                        superseded = picture.Pts > second.Pts + second.Subtitle.start_display_time / 1000.0;
                    }
                    if (stale || ended || superseded)
                        subtitles_.Pop();
                    else
                        break;
                }
            }
            Display(picture);
            // How far audio is ahead of this picture at the moment it is shown.
            if (audioIndex_ >= 0) lastDisplayDifference_ = AudioClock() - picture.Pts;
            showRequestsServed_ = requests;
            pictures_.Pop();
            break;
        }
    } else if (audioIndex_ >= 0) {
        ShowVisualisation();
    }
    // A single dropped picture in this step suppresses the position report.
    return !dropped;
}

}  // namespace player
