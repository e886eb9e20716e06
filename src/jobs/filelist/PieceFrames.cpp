/*
 * Measures the key frames of encoded sample pieces and uses them to scale a sampled byte count up
 * to a whole file's length. ReadPieceFrames walks every packet of one piece's picture stream;
 * StretchPieces sums several such results and takes out the key-frame bytes the pieces carry
 * beyond what an equally long stretch of the whole would hold.
 */
#include "jobs/filelist/PieceFrames.h"

#include <algorithm>

#include "engine/core/FFPtr.h"

extern "C" {
#include <libavformat/avformat.h>
}

std::optional<TPieceFrames> ReadPieceFrames(const QString& path) {
    AVFormatContext* raw = nullptr;
    const std::string name = path.toStdString();
    if (avformat_open_input(&raw, name.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    ff::InputContextPtr input(raw);
    int video = -1;
    // The first video stream wins; an attached picture such as cover art is also a video stream
    // and is passed over.
    for (unsigned i = 0; i < input->nb_streams && video < 0; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video = static_cast<int>(i);
    }
    if (video < 0) return std::nullopt;
    const AVStream* stream = input->streams[video];
    TPieceFrames frames;
    // The average rate is preferred over the base rate; a rate with a zero part leaves FrameRate
    // at 0.
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) frames.FrameRate = av_q2d(rate);
    int64_t lastKeyUs = AV_NOPTS_VALUE;
    ff::PacketPtr pkt = ff::MakePacket();
    while (av_read_frame(input.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY)) {
            ++frames.Keys;
            frames.KeyBytes += pkt->size;
            // A key packet with neither pts nor dts still counts toward Keys and KeyBytes but not
            // toward the gap.
            const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (ts != AV_NOPTS_VALUE) {
                const int64_t us = av_rescale_q(ts, stream->time_base, AV_TIME_BASE_Q);
                if (lastKeyUs != AV_NOPTS_VALUE)
                    frames.LongestKeyGapUs = std::max(frames.LongestKeyGapUs, us - lastKeyUs);
                lastKeyUs = us;
            }
        }
        av_packet_unref(pkt.get());
    }
    // A video stream without any key packet is treated like an unreadable file.
    if (frames.Keys == 0) return std::nullopt;
    return frames;
}

int64_t StretchPieces(int64_t bytes, int64_t sampledUs, int64_t wholeUs,
                      const std::vector<TPieceFrames>& pieces) {
    // Non-positive input gives 0, which also keeps the division below from dividing by zero.
    if (bytes <= 0 || sampledUs <= 0 || wholeUs <= 0) return 0;
    const double stretch = static_cast<double>(wholeUs) / sampledUs;
    // A piece that was the whole file has exactly the key frames the file gets.
    if (pieces.empty() || sampledUs >= wholeUs) return static_cast<int64_t>(bytes * stretch);
    int keys = 0;
    int64_t keyBytes = 0;
    int64_t gapUs = 0;
    double frameRate = 0;
    for (const TPieceFrames& piece : pieces) {
        keys += piece.Keys;
        keyBytes += piece.KeyBytes;
        gapUs = std::max(gapUs, piece.LongestKeyGapUs);
        frameRate = std::max(frameRate, piece.FrameRate);
    }
    if (keys == 0) return static_cast<int64_t>(bytes * stretch);
    const int64_t pieceUs = sampledUs / static_cast<int64_t>(pieces.size());
    if (gapUs <= 0) {
        const double unseen = frameRate > 0 ? kUnseenKeyIntervalFrames * 1e6 / frameRate : 10e6;
        // Example: 25 frames a second gives 250 * 1e6 / 25 = 10 s; with 2 s pieces the gap stays
        // 10 s, with 12 s pieces it becomes 12 s.
        gapUs = std::max(static_cast<int64_t>(unseen), pieceUs);
    }
    // A stretch of pieceUs cut from the whole holds pieceUs / gap key frames on average.
    const double share = static_cast<double>(pieceUs) / gapUs;
    double extra = 0;
    for (const TPieceFrames& piece : pieces) extra += std::max(0.0, piece.Keys - share);
    const double meanKey = static_cast<double>(keyBytes) / keys;
    // Example: three 2 s pieces (sampledUs 6 s, wholeUs 60 s, stretch 10), one 200000-byte key
    // each, gap 10 s: share 0.2, extra 3 * 0.8 = 2.4, so 2000000 bytes give (2000000 - 480000) *
    // 10 = 15200000.
    const double corrected = (bytes - extra * meanKey) * stretch;
    return static_cast<int64_t>(std::max(corrected, 0.0));
}
