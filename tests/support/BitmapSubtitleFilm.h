/*
 * Builds a Matroska test film that carries a picture subtitle, which the ffmpeg program cannot
 * make from text. A black picture fixture is made first, and its video stream is copied into a new
 * output. BoxCue builds one cue, and libavcodec's DVD subtitle encoder encodes it in this process.
 * The encoded cue is written as a single packet at 1000 ms, just before the first video packet
 * that reaches 1 s, so the two streams are handed to the muxer in time order.
 */
#pragma once

#include <QString>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "engine/core/FFPtr.h"
#include "support/TestSupport.h"

namespace testsupport {

// The white box of the picture subtitle on its 320x240 canvas, shown from 1 to 2 s.
constexpr int kBoxX = 100, kBoxY = 80, kBoxW = 120, kBoxH = 80;

// avsubtitle_free releases the rects and their buffers but not the AVSubtitle itself, which was
// made with new, so it is deleted here as well.
struct SubtitleDeleter {
    void operator()(AVSubtitle* s) const {
        avsubtitle_free(s);
        delete s;
    }
};

// One cue: a box of colour 1 (opaque white) on colour 0 (clear).
inline std::unique_ptr<AVSubtitle, SubtitleDeleter> BoxCue() {
    std::unique_ptr<AVSubtitle, SubtitleDeleter> sub(new AVSubtitle{});
    // The end time is counted from the packet's pts, so a cue stamped at 1000 ms stays on screen
    // from 1 s to 2 s.
    sub->end_display_time = 1000;
    sub->rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    if (!sub->rects) return nullptr;
    AVSubtitleRect* r = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    if (!r) return nullptr;
    sub->rects[0] = r;
    sub->num_rects = 1;
    r->type = SUBTITLE_BITMAP;
    r->x = kBoxX;
    r->y = kBoxY;
    r->w = kBoxW;
    r->h = kBoxH;
    r->nb_colors = 4;
    // The line size equals the width, so the rows are packed with no padding: 120 bytes per row
    // and 120 × 80 = 9600 bytes in all.
    r->linesize[0] = kBoxW;
    r->data[0] = static_cast<uint8_t*>(av_malloc(kBoxW * kBoxH));
    r->data[1] = static_cast<uint8_t*>(av_mallocz(256 * 4));
    if (!r->data[0] || !r->data[1]) return nullptr;
    // Every pixel gets palette index 1, so the whole rectangle is the box.
    std::memset(r->data[0], 1, kBoxW * kBoxH);
    // The palette holds 32-bit ARGB entries and was zeroed, so index 0 is fully transparent and
    // index 1 becomes opaque white.
    reinterpret_cast<uint32_t*>(r->data[1])[1] = 0xFFFFFFFF;
    return sub;
}

// A 4 s black 320x240 film with a DVD subtitle track: the box from 1 to 2 s. The ffmpeg program
// makes no picture subtitles from text, so the cue is encoded here and muxed beside the picture.
inline QString BitmapFilm(const testsupport::TempDir& dir) {
    const QString picture = testsupport::Fixture(
        "bitmapsubs_black.mkv",
        {"-f", "lavfi", "-i", "color=black:size=320x240:rate=25:duration=4", "-c:v", "mpeg4", "-q:v", "2"});
    if (picture.isEmpty()) return QString();
    const QString path = dir.File("film.mkv");
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, picture.toUtf8().constData(), nullptr, nullptr) < 0) return QString();
    ff::InputContextPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0) return QString();
    raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", path.toUtf8().constData()) < 0)
        return QString();
    ff::OutputContextPtr out(raw);
    AVStream* video = avformat_new_stream(out.get(), nullptr);
    if (!video || avcodec_parameters_copy(video->codecpar, in->streams[0]->codecpar) < 0) return QString();
    // The tag is cleared so that the Matroska muxer chooses its own tag instead of keeping the one
    // from the input file.
    video->codecpar->codec_tag = 0;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    ff::CodecContextPtr enc(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!enc) return QString();
    enc->width = 320;
    enc->height = 240;
    // A millisecond time base matches the 1000 ms timestamps used for the cue packet below.
    enc->time_base = {1, 1000};
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) return QString();
    AVStream* subs = avformat_new_stream(out.get(), nullptr);
    if (!subs || avcodec_parameters_from_context(subs->codecpar, enc.get()) < 0) return QString();
    subs->time_base = {1, 1000};
    if (avio_open(&out->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out.get(), nullptr) < 0)
        return QString();

    auto cue = BoxCue();
    if (!cue) return QString();
    // The buffer is 1 MiB, which is room for the encoded cue; a size of zero or less is treated as
    // failure.
    std::vector<uint8_t> buffer(1 << 20);
    const int size =
        avcodec_encode_subtitle(enc.get(), buffer.data(), static_cast<int>(buffer.size()), cue.get());
    if (size <= 0) return QString();
    ff::PacketPtr pkt = ff::MakePacket();
    bool cueWritten = false;
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        // Only stream 0, the picture, is copied. Each other packet is unreferenced, because
        // av_read_frame reuses pkt.
        if (pkt->stream_index != 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        av_packet_rescale_ts(pkt.get(), in->streams[0]->time_base, video->time_base);
        // Timestamps are compared in their own time bases. At 25 fps the video dts values run 0,
        // 40, 80 … ms, so frame 25, at 1000 ms, is the first one that triggers the cue, and the
        // cue is written just before it.
        if (!cueWritten && av_compare_ts(pkt->dts, video->time_base, 1000, subs->time_base) >= 0) {
            ff::PacketPtr sp = ff::MakePacket();
            if (av_new_packet(sp.get(), size) < 0) return QString();
            std::memcpy(sp->data, buffer.data(), size);
            sp->stream_index = subs->index;
            sp->pts = sp->dts = 1000;
            sp->duration = 1000;
            sp->flags |= AV_PKT_FLAG_KEY;
            if (av_interleaved_write_frame(out.get(), sp.get()) < 0) return QString();
            cueWritten = true;
        }
        pkt->stream_index = video->index;
        if (av_interleaved_write_frame(out.get(), pkt.get()) < 0) return QString();
    }
    // If no video packet reached 1 s, the cue was never written and no film is returned.
    if (av_write_trailer(out.get()) < 0 || !cueWritten) return QString();
    return path;
}

}  // namespace testsupport
