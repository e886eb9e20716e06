/*
 * Implements the decoder base class. LoadFile checks the libraries, closes what was open, opens a
 * non-blocking demuxer context, lets OnBeforeFindStreamInfo see it, and probes it.
 * RefreshStreamInfo then recounts the file size and the streams of each kind. AttachContext adopts
 * a context without owning it, and CloseFile drops either kind. The Get*Info methods read straight
 * from context_ and report problems through Fail (logged) or FailSilently; both set LastError.
 * Every cached counter is -1 while no context is open.
 */
#include "playback/decoder/CustomDecoder.h"

#include <charconv>
#include <climits>
#include <filesystem>
#include <system_error>

#include "engine/core/DisplayRotation.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FFLoader.h"
#include "engine/core/FormatIO.h"
#include "engine/core/MainThread.h"
#include "engine/core/UnicodeProtocol.h"
#include "playback/decoder/CodecDescription.h"

namespace {

// Library bit rates are 64-bit, but the info records hold 32 bits; 5,000,000,000 becomes INT32_MAX
// instead of wrapping.
int32_t ClampToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A metadata number such as "2009"; anything else (absent, "3/12", "abc") gives 0.
int32_t MetadataNumber(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    size_t end = text.size();
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    // Empty or whitespace-only text gives 0.
    if (begin == end) return 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    // from_chars does not accept a leading '+', so it is skipped here; "-5" still parses as -5.
    if (*first == '+') ++first;
    int32_t value = 0;
    const auto result = std::from_chars(first, last, value);
    // The whole trimmed text must be consumed: "3/12" stops at '/' and gives 0, and a value too
    // large for int32 fails with out-of-range and also gives 0.
    return (result.ec == std::errc() && result.ptr == last) ? value : 0;
}

std::string MetadataValue(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    // A missing key or an entry without a value gives an empty string.
    return entry && entry->value ? std::string(entry->value) : std::string();
}

int64_t ToMicroseconds(int64_t value, AVRational timeBase) {
    // AV_NOPTS_VALUE becomes -1; otherwise, for example, 90000 ticks in a 1/90000 time base give
    // 1,000,000 µs.
    return value == AV_NOPTS_VALUE ? -1 : av_rescale_q(value, timeBase, AV_TIME_BASE_Q);
}

// Fills the fields shared by video and audio records. StartTime and Duration stay in stream ticks
// and keep AV_NOPTS_VALUE as is, while the -Us fields become -1 for it.
template <typename Info>
void FillCommonStreamInfo(AVStream* stream, Info& info) {
    info.Language = MetadataValue(stream->metadata, "language");
    info.CodecName = CodecDescriptionText(*stream->codecpar);
    // Read before the conversions so that a zero denominator is repaired before any rescale.
    const AVRational timeBase = TCustomDecoder::StreamTimeBase(stream);
    info.StartTime = stream->start_time;
    info.StartTimeUs = ToMicroseconds(stream->start_time, timeBase);
    info.Duration = stream->duration;
    info.DurationUs = ToMicroseconds(stream->duration, timeBase);
}

// Opens fileName into a fresh engine context that does not block on reads. On failure the
// context is already freed and *result is null.
int OpenNonBlockingInput(AVFormatContext** result, const std::string& fileName,
                         const AVInputFormat* inputFormat) {
    *result = avformat_alloc_context();
    // On allocation failure *result stays null, so the caller has nothing to free.
    if (!*result) return AVERROR(ENOMEM);
    PrepareFormatContext(*result);
    (*result)->flags |= AVFMT_FLAG_NONBLOCK;
    return avformat_open_input(result, fileName.c_str(), inputFormat, nullptr);
}

// The file on disk an input names, also behind a "unicode:" address; empty for other inputs.
std::string LocalFilePath(const char* url) {
    if (!url) return std::string();
    // For a "unicode:" address the path behind it is used.
    if (IsUnicodeAddress(url)) return UnicodeAddressPath(url);
    // Any other address comes back unchanged; RefreshStreamInfo uses it only if it exists on disk
    // as a non-directory.
    return url;
}

// Pairs a library with the text thrown when it is not loaded.
struct TRequiredLibrary {
    TLibraryKind Kind;
    const char* MissingText;
};
// Checked in this order; the first missing one is reported.
constexpr TRequiredLibrary kRequiredLibraries[] = {
    {lkAVCodec, "LibAVCodec not loaded."},
    {lkAVFormat, "LibAVFormat not loaded."},
    {lkAVUtil, "LibAVUtil not loaded."},
    {lkSwScale, "LibSwScale not loaded."},
};

}  // namespace

TCustomDecoder::TCustomDecoder() = default;

TCustomDecoder::~TCustomDecoder() {
    // Derived classes close their own state first; this only drops the context.
    context_ = nullptr;
    // context_ is nulled first so it never points at a freed context; the reset closes the file
    // only when this decoder opened it.
    ownedContext_.reset();
}

AVRational TCustomDecoder::StreamTimeBase(AVStream* stream) {
    // Example: 25/0 becomes 25/25, and 0/0 becomes 0/1. The stream is changed in place.
    if (stream->time_base.den == 0)
        stream->time_base.den = stream->time_base.num != 0 ? stream->time_base.num : 1;
    return stream->time_base;
}

void TCustomDecoder::CheckLibraries() {
    const TFFLoader& loader = TFFLoader::Instance();
    for (const TRequiredLibrary& library : kRequiredLibraries) {
        // Throws on the first missing library in table order, so only one is reported.
        if (!loader.LibraryLoaded(library.Kind)) throw EEngineError(library.MissingText);
    }
}

bool TCustomDecoder::LoadFile(const std::string& fileName, const std::string& formatName) {
    // Checked before CloseFile, so a missing library throws without closing the file already open.
    CheckLibraries();
    // Closing first means any failure below leaves the decoder closed instead of on the old file.
    CloseFile();

    const AVInputFormat* inputFormat = nullptr;
    if (!formatName.empty()) {
        inputFormat = av_find_input_format(formatName.c_str());
        // The decoder is already closed here; LastError is set but nothing is logged.
        if (!inputFormat) return FailSilently(FormatText("Unknown input format: %s", formatName.c_str()));
    }

    AVFormatContext* raw = nullptr;
    const int ret = OpenNonBlockingInput(&raw, fileName, inputFormat);
    if (ret < 0) {
        Fail(llError, ErrorText(fileName, ret));
        // raw is already null here, so this only resets the counters and the format name.
        CloseFile();
        return false;
    }
    // Ownership is taken before the event and the probe, so the failure path's CloseFile frees the
    // context.
    ownedContext_.reset(raw);
    context_ = raw;

    if (OnBeforeFindStreamInfo) {
        // The handler gets the opened but unprobed context and can adjust it before stream info is
        // searched.
        auto fire = [this, raw] { OnBeforeFindStreamInfo(this, raw); };
        if (triggerEventInMainThread_)
            CallInMainThread(fire);
        else
            fire();
    }

    if (avformat_find_stream_info(context_, nullptr) < 0) {
        FailSilently(FormatText("%s: could not find codec parameters", fileName.c_str()));
        CloseFile();
        return false;
    }
    // Counted only after probing, because avformat_find_stream_info can add streams that a
    // headerless input announces only in its packets.
    RefreshStreamInfo();
    // Recorded only on success; CloseFile cleared it on every earlier path.
    formatName_ = formatName;
    return true;
}

void TCustomDecoder::CloseFile() {
    context_ = nullptr;
    ownedContext_.reset();
    formatName_.clear();
    // A virtual call, so a derived override also resets its own state; with context_ null the
    // counters all become -1.
    RefreshStreamInfo();
}

void TCustomDecoder::AttachContext(AVFormatContext* context) {
    CheckLibraries();
    CloseFile();
    // ownedContext_ stays empty, so OwnsContext is false and this context is never freed here. A
    // null context leaves the decoder closed.
    context_ = context;
    RefreshStreamInfo();
}

void TCustomDecoder::ResetCounters() {
    // -1 means unknown or no file open, as opposed to a counted zero.
    fileSize_ = -1;
    streamCount_ = programCount_ = -1;
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
    firstAudioStreamIndex_ = firstVideoStreamIndex_ = firstSubtitleStreamIndex_ = -1;
}

void TCustomDecoder::RefreshStreamInfo() {
    ResetCounters();
    if (!context_) return;

    // Inputs such as image sequences have no I/O context of their own; a real file still has a
    // size on disk.
    const int64_t demuxerSize = context_->pb ? avio_size(context_->pb) : -1;
    // avio_size gives 0 or a negative error for inputs of unknown size; only then is the disk
    // consulted.
    fileSize_ = demuxerSize;
    const std::string localPath = LocalFilePath(context_->url);
    if (demuxerSize <= 0 && !localPath.empty()) {
        std::error_code ec;
        const std::filesystem::path path(localPath);
        // Filesystem errors are reported through ec and read as false, so nothing throws; a failed
        // file_size leaves -1.
        if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) {
            const auto size = std::filesystem::file_size(path, ec);
            fileSize_ = ec ? -1 : static_cast<int64_t>(size);
        }
    }

    streamCount_ = static_cast<int32_t>(context_->nb_streams);
    programCount_ = static_cast<int32_t>(context_->nb_programs);
    // Zeroed only once a context exists, which tells "no streams of this kind" (0) apart from "no
    // file" (-1).
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
    for (int32_t i = 0; i < streamCount_; ++i) {
        switch (context_->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                // The post-increment records only the first stream of a kind: for audio, video,
                // audio the result is audio 2 with first 0, and video 1 with first 1.
                if (videoStreamCount_++ == 0) firstVideoStreamIndex_ = i;
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (audioStreamCount_++ == 0) firstAudioStreamIndex_ = i;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (subtitleStreamCount_++ == 0) firstSubtitleStreamIndex_ = i;
                break;
            // Other kinds, such as data or attachments, are counted only in streamCount_.
            default:
                break;
        }
    }
}

std::string TCustomDecoder::GetFileName() {
    if (!context_) {
        Fail(llWarning, "file not loaded.");
        return std::string();
    }
    return context_->url ? std::string(context_->url) : std::string();
}

bool TCustomDecoder::GetFileStreamInfo(TFileStreamInfo& info) {
    // Reset first, so a failure returns a default record rather than stale values.
    info = TFileStreamInfo();
    if (!context_) return Fail(llWarning, "file not loaded.");
    // Container times are already in AV_TIME_BASE (µs) units; unknown becomes -1.
    info.StartTime = context_->start_time == AV_NOPTS_VALUE ? -1 : context_->start_time;
    info.Duration = context_->duration == AV_NOPTS_VALUE ? -1 : context_->duration;
    info.BitRate = ClampToInt32(context_->bit_rate);
    // Current demuxers keep no numeric creation time (only the "creation_time" text).
    info.Timestamp = 0;
    const AVDictionary* metadata = context_->metadata;
    info.Year = MetadataNumber(MetadataValue(metadata, "year"));
    info.Track = MetadataNumber(MetadataValue(metadata, "track"));
    info.Title = MetadataValue(metadata, "title");
    info.Author = MetadataValue(metadata, "author");
    info.Copyright = MetadataValue(metadata, "copyright");
    info.Comment = MetadataValue(metadata, "comment");
    info.Album = MetadataValue(metadata, "album");
    info.Genre = MetadataValue(metadata, "genre");
    return true;
}

bool TCustomDecoder::IsStreamOfKind(int streamIndex, AVMediaType kind) const {
    // A bounds check against the live stream count; no error is recorded here.
    return context_ && streamIndex >= 0 && streamIndex < static_cast<int>(context_->nb_streams) &&
           context_->streams[streamIndex]->codecpar->codec_type == kind;
}

int TCustomDecoder::ResolveStreamIndex(int streamIndex, AVMediaType kind) {
    const bool video = kind == AVMEDIA_TYPE_VIDEO;
    // -1 uses the cached first index; any kind other than video is treated as audio both here and
    // in the messages.
    if (streamIndex == -1) {
        const int first = video ? firstVideoStreamIndex_ : firstAudioStreamIndex_;
        if (first < 0) Fail(llError, video ? "no video stream." : "no audio stream.");
        return first;
    }
    // Other negatives, such as -2, are invalid rather than meaning "first".
    if (streamIndex < 0 || streamIndex >= streamCount_) {
        Fail(llError, FormatText("stream index #%d is invalid.", streamIndex));
        return -1;
    }
    if (!IsStreamOfKind(streamIndex, kind)) {
        Fail(llError,
             FormatText(video ? "stream #%d is not video stream." : "stream #%d is not audio stream.",
                        streamIndex));
        return -1;
    }
    return streamIndex;
}

bool TCustomDecoder::GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info) {
    info = TVideoStreamInfo();
    if (!context_) return Fail(llWarning, "file not loaded.");
    const int index = ResolveStreamIndex(streamIndex, AVMEDIA_TYPE_VIDEO);
    if (index < 0) return false;
    AVStream* stream = context_->streams[index];
    FillCommonStreamInfo(stream, info);
    const AVCodecParameters* par = stream->codecpar;
    info.BitRate = ClampToInt32(par->bit_rate);
    info.Width = par->width;
    info.Height = par->height;
    info.PixelFormat = par->format;
    const AVRational sar = par->sample_aspect_ratio;
    // A zero numerator or denominator gives 0, and then DisplayAspect is 0. For 720x576 with SAR
    // 16/15 the result is 720·16/15/576 ≈ 1.333.
    const double aspect = sar.den != 0 ? static_cast<double>(sar.num) / sar.den : 0.0;
    info.DisplayAspect = par->height != 0 ? static_cast<float>(par->width * aspect / par->height) : 0.0f;
    // avg_frame_rate is preferred only when both its parts are non-zero; otherwise the stream's
    // r_frame_rate is reported even if it is also 0/0.
    const AVRational rate = (stream->avg_frame_rate.num != 0 && stream->avg_frame_rate.den != 0)
                                ? stream->avg_frame_rate
                                : stream->r_frame_rate;
    info.FrameRateNum = rate.num;
    info.FrameRateDen = rate.den;
    info.Rotation = DisplayRotation(*stream);
    return true;
}

bool TCustomDecoder::GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info) {
    info = TAudioStreamInfo();
    if (!context_) return Fail(llWarning, "file not loaded.");
    const int index = ResolveStreamIndex(streamIndex, AVMEDIA_TYPE_AUDIO);
    if (index < 0) return false;
    AVStream* stream = context_->streams[index];
    FillCommonStreamInfo(stream, info);
    const AVCodecParameters* par = stream->codecpar;
    info.BitRate = ClampToInt32(par->bit_rate);
    // The channel count comes from the channel layout, not a separate field.
    info.Channels = par->ch_layout.nb_channels;
    info.SampleRate = par->sample_rate;
    info.SampleFormat = par->format;
    return true;
}

bool TCustomDecoder::IsVideoStream(int streamIndex) const {
    return IsStreamOfKind(streamIndex, AVMEDIA_TYPE_VIDEO);
}

bool TCustomDecoder::IsAudioStream(int streamIndex) const {
    return IsStreamOfKind(streamIndex, AVMEDIA_TYPE_AUDIO);
}

bool TCustomDecoder::Fail(TLogLevel level, const std::string& text) {
    // Only the latest failure is kept; a later success does not clear it.
    lastError_ = text;
    LogText(level, text);
    return false;
}

bool TCustomDecoder::FailSilently(const std::string& text) {
    lastError_ = text;
    return false;
}

void TCustomDecoder::LogText(TLogLevel level, const std::string& text) const {
    // The decoder passes itself as the sender, so log lines can be traced to this instance.
    TFFLogger::Instance().Log(this, level, text);
}
