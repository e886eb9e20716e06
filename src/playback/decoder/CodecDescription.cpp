/*
 * Builds the codec text for a stream through a chain of fallbacks: a known decoder's short name
 * with its trimmed long name, a fixed name for the transport-stream id, the library descriptor's
 * name, and finally the stream's codec tag as four characters plus hex, or as hex alone.
 */
#include "playback/decoder/CodecDescription.h"

#include "engine/core/EngineError.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The MPEG-2 transport-stream pseudo codec has no decoder but a well-known name.
constexpr int kMpeg2TsCodecId = 0x20000;

// Strips bytes up to and including space from both ends; they are compared as unsigned, so UTF-8
// bytes above 0x7F are kept and a null pointer gives an empty string.
std::string Trimmed(const char* text) {
    if (!text) return {};
    std::string s(text);
    size_t begin = 0;
    while (begin < s.size() && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
    size_t end = s.size();
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
    return s.substr(begin, end - begin);
}

bool Printable(unsigned char c) { return c >= 32 && c <= 126; }

}  // namespace

std::string CodecDescriptionText(const AVCodecParameters& parameters) {
    if (const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id)) {
        const std::string longName = Trimmed(decoder->long_name);
        // A decoder whose long name is missing or blank shows only its short name, never "name()".
        if (longName.empty()) return decoder->name;
        return FormatText("%s(%s)", decoder->name, longName.c_str());
    }
    if (static_cast<int>(parameters.codec_id) == kMpeg2TsCodecId) return "mpeg2ts";
    // The library's own name for a codec it can carry but not decode.
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id)) {
        const std::string name = Trimmed(descriptor->name);
        if (!name.empty()) return name;
    }
    // The tag's low byte is its first character; for example, 0x31637661 gives 'a','v','c','1' and
    // so "avc1 / 0x31637661".
    const uint32_t tag = parameters.codec_tag;
    const unsigned char c[4] = {
        static_cast<unsigned char>(tag & 0xFF), static_cast<unsigned char>((tag >> 8) & 0xFF),
        static_cast<unsigned char>((tag >> 16) & 0xFF), static_cast<unsigned char>((tag >> 24) & 0xFF)};
    if (Printable(c[0]) && Printable(c[1]) && Printable(c[2]) && Printable(c[3]))
        return FormatText("%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
    // Any byte outside 32..126 falls back to hex alone, padded to at least four digits, so a zero
    // tag gives "0x0000".
    return FormatText("0x%04x", tag);
}
