#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
}

// The codec text shown for a stream: "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)" when a
// decoder is known, otherwise the best name the library or the stream's codec tag offers.
std::string CodecDescriptionText(const AVCodecParameters& parameters);
