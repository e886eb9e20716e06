/*
 * Reads a written output back and returns a text naming what is wrong with it, or an empty text
 * when nothing is. Problem opens the file and gives the best video stream and the best audio
 * stream each a TStreamProbe. It reads packets until each probe has a frame or kMaxPackets is
 * reached, feeding every packet into one TPacketSpan, then drains the decoders. The length comes
 * from the container unless that length was guessed from the bit rate. In that case ReadToTheEnd
 * goes on filling the same span, so the length runs from the first packet read to the end of the
 * file.
 */
#include "engine/job/OutputCheck.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FFPtr.h"
#include "engine/core/FormatIO.h"

namespace {

// One decoder of the first stream of a kind; counts whether it gave a frame.
struct TStreamProbe {
    // Stays negative when no stream of the kind exists; Problem tells a missing stream from an
    // undecodable one by this index.
    int Index = -1;
    ff::CodecContextPtr Decoder;
    bool GotFrame = false;

    // When no decoder exists or it fails to open, Decoder stays empty and Done reports true, so
    // this kind does not hold up the read loop.
    void Open(const AVFormatContext* ic, AVMediaType type) {
        Index = av_find_best_stream(const_cast<AVFormatContext*>(ic), type, -1, -1, nullptr, 0);
        if (Index < 0) return;
        const AVStream* st = ic->streams[Index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return;
        Decoder.reset(avcodec_alloc_context3(codec));
        if (!Decoder || avcodec_parameters_to_context(Decoder.get(), st->codecpar) < 0) {
            Decoder.reset();
            return;
        }
        Decoder->thread_count = 1;
        if (avcodec_open2(Decoder.get(), codec, nullptr) < 0) Decoder.reset();
    }

    // packet null: drain.
    void Feed(const AVPacket* packet, AVFrame* frame) {
        if (!Decoder || GotFrame) return;
        // A rejected real packet is skipped. During draining, frames are still collected even if
        // the send fails, for example when the decoder was already sent its end.
        if (avcodec_send_packet(Decoder.get(), packet) < 0 && packet) return;
        while (avcodec_receive_frame(Decoder.get(), frame) >= 0) {
            GotFrame = true;
            av_frame_unref(frame);
        }
    }

    bool Done() const { return !Decoder || GotFrame; }
};

// Start and end of the packets read, µs.
struct TPacketSpan {
    int64_t First = AV_NOPTS_VALUE;
    int64_t End = AV_NOPTS_VALUE;

    void Add(const AVFormatContext* ic, const AVPacket* packet) {
        // The pts is preferred and the dts is the fallback; a packet with neither does not move
        // the span.
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time == AV_NOPTS_VALUE) return;
        const AVRational base = ic->streams[packet->stream_index]->time_base;
        const int64_t start = av_rescale_q(time, base, AV_TIME_BASE_Q);
        // A negative duration counts as 0. For example, pts 90000 and duration 3003 in 1/90000
        // give a start of 1000000 µs and an end of 1033367 µs.
        const int64_t end = av_rescale_q(time + std::max<int64_t>(packet->duration, 0), base, AV_TIME_BASE_Q);
        if (First == AV_NOPTS_VALUE || start < First) First = start;
        if (End == AV_NOPTS_VALUE || end > End) End = end;
    }
};

int ReadPackets(AVFormatContext* ic, AVPacket* packet, TPacketSpan& span) {
    int read = 0;
    while (av_read_frame(ic, packet) >= 0) {
        span.Add(ic, packet);
        av_packet_unref(packet);
        ++read;
    }
    return read;
}

// Reads on to the end of a file without a declared duration (MPEG-TS, raw streams, DV) to find
// where it ends: the rest of a small file, or the tail of a large one.
void ReadToTheEnd(AVFormatContext* ic, AVPacket* packet, TPacketSpan& span) {
    const int64_t size = ic->pb ? avio_size(ic->pb) : -1;
    // Without a known size the length stays unknown.
    if (size < 0) return;
    // For example, in a 5 MB file read up to 4 MB, the remaining 1 MB is at most kTailBytes and is
    // read straight through.
    if (size - avio_tell(ic->pb) <= TOutputCheck::kTailBytes) {
        ReadPackets(ic, packet, span);
        return;
    }
    // A demuxer that counts its pictures instead of reading times (DV) loses count after a jump
    // to a byte position, and its last times mean nothing: ask it to go near the end by time.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0) {
        const int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
        // For example, a start of 0 and an estimated length of 60 s give a target of 50 s; an
        // estimated length under 10 s gives the start itself.
        const int64_t target = start + std::max<int64_t>(0, ic->duration - TOutputCheck::kTailTime);
        if (avformat_seek_file(ic, -1, INT64_MIN, target, target, 0) >= 0 &&
            ReadPackets(ic, packet, span) > 0)
            return;
    }
    // This is reached when the seek by time fails or gives no packets. Because First keeps the
    // start read earlier, the length covers the whole file.
    if (av_seek_frame(ic, -1, size - TOutputCheck::kTailBytes, AVSEEK_FLAG_BYTE) < 0) return;
    ReadPackets(ic, packet, span);
}

}  // namespace

TOutputCheck::TOutputCheck(std::string path, std::string shownName)
    : path_(std::move(path)), shownName_(std::move(shownName)) {}

std::string TOutputCheck::Problem(const TOutputExpectation& expected) {
    // These are reset first so the accessors describe only this call, even after an early return.
    videoFrame_ = audioFrame_ = false;
    duration_ = -1;
    const char* name = shownName_.c_str();

    ff::InputContextPtr input;
    int result = OpenInputContext(input, "file:" + path_, nullptr, nullptr);
    if (result >= 0) result = avformat_find_stream_info(input.get(), nullptr);
    if (result < 0)
        return FormatText("%s: the output cannot be read back (%s)", name, ErrorMessage(result).c_str());
    AVFormatContext* ic = input.get();

    TStreamProbe video, audio;
    video.Open(ic, AVMEDIA_TYPE_VIDEO);
    audio.Open(ic, AVMEDIA_TYPE_AUDIO);
    if (expected.Video && video.Index < 0) return FormatText("%s: the output has no video stream", name);
    if (expected.Audio && audio.Index < 0) return FormatText("%s: the output has no audio stream", name);
    // Presence is demanded only for the kinds expected; with neither expected, at least one of the
    // two streams must exist.
    if (!expected.Video && !expected.Audio && video.Index < 0 && audio.Index < 0)
        return FormatText("%s: the output has no video or audio stream", name);

    ff::PacketPtr packet(av_packet_alloc());
    ff::FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return FormatText("%s: the output cannot be read back (out of memory)", name);
    TPacketSpan span;
    for (int n = 0; n < kMaxPackets && !(video.Done() && audio.Done()); ++n) {
        if (av_read_frame(ic, packet.get()) < 0) break;
        span.Add(ic, packet.get());
        if (packet->stream_index == video.Index) video.Feed(packet.get(), frame.get());
        if (packet->stream_index == audio.Index) audio.Feed(packet.get(), frame.get());
        av_packet_unref(packet.get());
    }
    // Draining releases frames a decoder still holds, so a file whose few packets gave no frame
    // yet can still pass.
    video.Feed(nullptr, frame.get());
    audio.Feed(nullptr, frame.get());
    videoFrame_ = video.GotFrame;
    audioFrame_ = audio.GotFrame;
    if (expected.Video && !videoFrame_) return FormatText("%s: the output holds no decodable picture", name);
    if (expected.Audio && !audioFrame_) return FormatText("%s: the output holds no decodable sound", name);
    if (!videoFrame_ && !audioFrame_)
        return FormatText("%s: the output holds no decodable picture or sound", name);

    // A duration guessed from the bit rate says nothing about the file's real length.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        duration_ = ic->duration;
    else {
        ReadToTheEnd(ic, packet.get(), span);
        if (span.First != AV_NOPTS_VALUE) duration_ = span.End - span.First;
    }
    // A negative span, from odd timestamps, counts as unknown.
    if (duration_ < 0) duration_ = -1;
    if (expected.Duration > 0 && duration_ >= 0) {
        // The allowance is max(1 s, 10% of expected). For 60 s that is 6 s, so under 54 s fails;
        // for 5 s, 0.5 s rises to 1 s, so under 4 s fails.
        const int64_t shortfall =
            std::max<int64_t>(kMinShortfall, static_cast<int64_t>(expected.Duration * kShortfallShare));
        if (duration_ < expected.Duration - shortfall)
            return FormatText("%s: the output lasts %s instead of about %s", name,
                              TimeText(duration_).c_str(), TimeText(expected.Duration).c_str());
    }
    return std::string();
}
