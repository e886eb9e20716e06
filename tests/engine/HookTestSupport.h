#pragma once

// Tiny video fixtures and the decoded luma planes of outputs, for the picture-hook tests.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/core/FFPtr.h"
#include "support/TestSupport.h"

namespace hooktest {

constexpr int kWidth = 64, kHeight = 48, kFrames = 10;

// 1 s of 64x48 at 10 fps, lossless, so that outputs can be compared picture by picture.
inline QString VideoFixture() {
    return testsupport::Fixture("hooks-v.nut", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                                                "-c:v", "ffv1", "-pix_fmt", "yuv420p"});
}

// Output record options that keep the pictures exact: raw pictures in NUT.
inline std::string RawVideoLines() { return "vcodec=rawvideo\npix_fmt=yuv420p"; }

// The luma plane of every picture of the file's first video stream.
inline std::vector<std::vector<uint8_t>> LumaPlanes(const QString& file) {
    std::vector<std::vector<uint8_t>> planes;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.toUtf8().constData(), nullptr, nullptr) < 0) return planes;
    ff::InputContextPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0) return planes;
    const int index = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return planes;
    const AVCodecParameters* par = ic->streams[index]->codecpar;
    ff::CodecContextPtr dec(avcodec_alloc_context3(avcodec_find_decoder(par->codec_id)));
    avcodec_parameters_to_context(dec.get(), par);
    if (avcodec_open2(dec.get(), avcodec_find_decoder(par->codec_id), nullptr) < 0) return planes;
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            std::vector<uint8_t> plane;
            for (int y = 0; y < frame->height; ++y)
                plane.insert(plane.end(), frame->data[0] + y * frame->linesize[0],
                             frame->data[0] + y * frame->linesize[0] + frame->width);
            planes.push_back(std::move(plane));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == index) avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        drain();
    }
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    return planes;
}

inline double Mean(const std::vector<uint8_t>& plane) {
    double sum = 0;
    for (uint8_t v : plane) sum += v;
    return plane.empty() ? 0 : sum / plane.size();
}

}  // namespace hooktest
