/*
 * Finds the video key frame at or before a start and formats it as text. KeyFrameAtOrBefore seeks
 * backward with libavformat and returns the first video key packet's time, in µs from the file's
 * start time.
 */
#include "jobs/KeyFrames.h"

#include <algorithm>

#include "engine/core/FFPtr.h"

extern "C" {
#include <libavformat/avformat.h>
}

int64_t KeyFrameAtOrBefore(const QString& path, int64_t startUs) {
    AVFormatContext* raw = nullptr;
    const std::string name = path.toStdString();
    if (avformat_open_input(&raw, name.c_str(), nullptr, nullptr) < 0) return -1;
    ff::InputContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return -1;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0 || (input->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return -1;
    const int64_t origin = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    // A file whose timestamps begin at 10 s is sought at 10 s plus startUs; a negative start
    // counts as 0.
    const int64_t target = origin + std::max<int64_t>(startUs, 0);
    if (avformat_seek_file(input.get(), -1, INT64_MIN, target, target, 0) < 0) return -1;
    const AVRational timeBase = input->streams[video]->time_base;
    ff::PacketPtr pkt = ff::MakePacket();
    // The seek went to the key frame at or before the start: the first picture read is it.
    for (int read = 0; read < 4000 && av_read_frame(input.get(), pkt.get()) >= 0; ++read) {
        const bool found = pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY);
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        av_packet_unref(pkt.get());
        if (!found) continue;
        if (ts == AV_NOPTS_VALUE) return -1;
        // The result is clamped to 0..startUs, so it is never later than the asked start or before
        // the file's start.
        return std::clamp<int64_t>(av_rescale_q(ts, timeBase, AV_TIME_BASE_Q) - origin, 0, startUs);
    }
    return -1;
}

QString KeyFrameStartText(int64_t keyFrameUs) {
    // Time is cut to hundredths: 4 960 000 µs gives cs 496, shown as 00:00:04.96; a negative value
    // shows as zero.
    const int64_t cs = std::max<int64_t>(keyFrameUs, 0) / 10000;
    return QString::asprintf("starts %02lld:%02lld:%02lld.%02lld (key frame)",
                             static_cast<long long>(cs / 360000), static_cast<long long>(cs / 6000 % 60),
                             static_cast<long long>(cs / 100 % 60), static_cast<long long>(cs % 100));
}
