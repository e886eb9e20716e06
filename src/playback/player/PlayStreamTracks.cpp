// Switching the sound or subtitle stream of an open file while it plays (reader thread).
#include <cmath>

#include "playback/player/PlayStream.h"
#include "playback/player/PlayerLog.h"

namespace player {

namespace {

// Seconds before the playing position the reader goes back to when a stream joins, so that its
// first packets are there in time.
constexpr double RejoinLead = 0.1;

std::string Tag(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

}  // namespace

void PlayStream::ListTracks() {
    const AVFormatContext* ic = input_.get();
    int sounds = 0, subtitles = 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* stream = ic->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) continue;
        // A stream no decoder reads cannot be chosen.
        if (!avcodec_find_decoder(stream->codecpar->codec_id)) continue;
        TPlayerTrack track;
        track.StreamIndex = int(i);
        track.Subtitle = type == AVMEDIA_TYPE_SUBTITLE;
        track.Number = track.Subtitle ? ++subtitles : ++sounds;
        track.Language = Tag(stream->metadata, "language");
        if (track.Language == "und") track.Language.clear();
        track.Title = Tag(stream->metadata, "title");
        const char* codec = avcodec_get_name(stream->codecpar->codec_id);
        track.Codec = codec ? codec : "";
        track.Default = stream->disposition & AV_DISPOSITION_DEFAULT;
        tracks_.push_back(track);
    }
    lastQueued_.assign(ic->nb_streams, QueuedMark());
    skipQueued_.assign(ic->nb_streams, QueuedMark());
}

bool PlayStream::RequestTrack(bool subtitle, int streamIndex) {
    bool known = subtitle && streamIndex < 0;
    for (const TPlayerTrack& track : tracks_)
        known = known || (track.StreamIndex == streamIndex && track.Subtitle == subtitle);
    if (!known || closed_ || abort_) return false;
    // Sound needs its device, subtitles a picture to be drawn on.
    if (subtitle ? videoIndex_ < 0 : audioDevice_ == 0) return false;
    std::lock_guard<std::mutex> lock(trackLock_);
    trackRequest_ = true;
    trackSubtitle_ = subtitle;
    trackIndex_ = streamIndex;
    return true;
}

bool PlayStream::TrackRequested() {
    std::lock_guard<std::mutex> lock(trackLock_);
    return trackRequest_;
}

void PlayStream::SwitchTrack() {
    bool subtitle;
    int index;
    {
        std::lock_guard<std::mutex> lock(trackLock_);
        if (!trackRequest_) return;
        trackRequest_ = false;
        subtitle = trackSubtitle_;
        index = trackIndex_;
    }
    const bool switched = subtitle ? SwitchSubtitle(index) : SwitchAudio(index);
    // A pending seek reads everything again anyway.
    if (switched && index >= 0 && !SeekPending()) Rejoin(index);
}

bool PlayStream::SwitchAudio(int streamIndex) {
    if (streamIndex == audioIndex_ || audioDevice_ == 0) return false;
    AVStream* stream = input_->streams[streamIndex];
    ff::CodecContextPtr codec = OpenDecoder(streamIndex);
    if (!codec) {
        Log(llError, "%s: cannot play sound stream %d", options_.FileName.c_str(), streamIndex);
        return false;
    }
    AVStream* old = audioStream_;
    SDL_LockAudioDevice(audioDevice_);
    audioCodec_.swap(codec);
    audioStream_ = stream;
    audioIndex_ = streamIndex;
    // Samples of the old stream still waiting are not played.
    audioBufferIndex_ = audioBufferSize_;
    audioPacketPending_ = false;
    av_packet_unref(audioPacket_.get());
    resampler_.reset();
    resamplerFormat_ = -1;
    audioQueue_.Flush();
    audioQueue_.PutFlushMarker();
    audioRejoin_ = true;
    // Until the new stream is heard the clock runs on with the wall clock, so the pictures go on.
    audioClock_.SetMaxRun(INFINITY);
    SDL_UnlockAudioDevice(audioDevice_);
    if (old) old->discard = AVDISCARD_ALL;
    stream->discard = AVDISCARD_DEFAULT;
    Log(llInfo, "sound stream %d plays", streamIndex);
    return true;
}

void PlayStream::StopSubtitleThread() {
    subtitleStop_ = true;
    subtitleQueue_.Abort();
    subtitles_.WakeAll();
    if (subtitleThread_.joinable()) subtitleThread_.join();
}

bool PlayStream::SwitchSubtitle(int streamIndex) {
    if (streamIndex == subtitleIndex_ || videoIndex_ < 0) return false;
    ff::CodecContextPtr codec;
    if (streamIndex >= 0) {
        codec = OpenDecoder(streamIndex);
        if (!codec) {
            Log(llError, "%s: cannot show subtitle stream %d", options_.FileName.c_str(), streamIndex);
            return false;
        }
    }
    StopSubtitleThread();
    if (subtitleStream_) subtitleStream_->discard = AVDISCARD_ALL;
    subtitleCodec_ = std::move(codec);
    subtitleStream_ = streamIndex >= 0 ? input_->streams[streamIndex] : nullptr;
    // A new serial: the display drops what the old track left in its queue.
    subtitleQueue_.Flush();
    subtitleQueue_.Start();
    if (streamIndex < 0) {
        subtitleQueue_.Flush();  // nobody reads the marker
        subtitleIndex_ = -1;
        Log(llInfo, "subtitles off");
        return true;
    }
    subtitleIndex_ = streamIndex;
    subtitleStream_->discard = AVDISCARD_DEFAULT;
    subtitleStop_ = false;
    try {
        subtitleThread_ = std::thread(&PlayStream::SubtitleThread, this);
    } catch (const std::system_error&) {
        Log(llError, "SDL_CreateThread() failed.");
        subtitleIndex_ = -1;
        subtitleStream_->discard = AVDISCARD_ALL;
        subtitleStream_ = nullptr;
        subtitleQueue_.Flush();
        return false;
    }
    Log(llInfo, "subtitle stream %d shows", streamIndex);
    return true;
}

void PlayStream::Rejoin(int switchedIndex) {
    const double clock = MasterClock();
    if (std::isnan(clock)) return;
    const int64_t target = std::llrint((clock - RejoinLead) * 1000000.0);
    AVFormatContext* ic = input_.get();
    StampOperation();
    const int ret = avformat_seek_file(ic, -1, INT64_MIN, target, target, 0);
    ClearOperation();
    if (ret < 0) {
        // The new stream starts where the reader is.
        Log(llInfo, "%s: cannot read the new stream from the playing position", options_.FileName.c_str());
        return;
    }
    for (size_t i = 0; i < skipQueued_.size(); ++i) {
        skipQueued_[i] = lastQueued_[i];
        skipQueued_[i].Skipping =
            int(i) != switchedIndex && (lastQueued_[i].Pos >= 0 || lastQueued_[i].Dts != AV_NOPTS_VALUE);
    }
    endOfInput_ = false;
    endLogged_ = false;
}

bool PlayStream::AlreadyQueued(const AVPacket& packet) {
    const int index = packet.stream_index;
    if (index < 0 || size_t(index) >= skipQueued_.size() || !skipQueued_[index].Skipping) return false;
    QueuedMark& mark = skipQueued_[index];
    bool queued;
    if (packet.pos >= 0 && mark.Pos >= 0)
        queued = packet.pos <= mark.Pos;
    else
        queued = packet.dts != AV_NOPTS_VALUE && mark.Dts != AV_NOPTS_VALUE && packet.dts <= mark.Dts;
    // From the first new packet on the stream is read as before.
    if (!queued) mark.Skipping = false;
    return queued;
}

void PlayStream::RememberQueued(const AVPacket& packet) {
    const int index = packet.stream_index;
    if (index < 0) return;
    if (size_t(index) >= lastQueued_.size()) {
        lastQueued_.resize(index + 1);
        skipQueued_.resize(index + 1);
    }
    lastQueued_[index].Pos = packet.pos;
    lastQueued_[index].Dts = packet.dts;
}

}  // namespace player
