/*
 * Maps the display names of codecs to the engine's encoder names through two fixed tables,
 * searched in order with letter case ignored. The video lookup also reads a PAL or NTSC hint in
 * the name: it sets the output target and norm, then redirects the lookup to the DV or MPEG-2 row.
 * The audio lookup swaps the aac row's encoder for "libfaac" when the linked libavcodec offers it.
 * The static_assert makes the build fail unless a record's no-time value equals the media
 * libraries' own.
 */
#include "jobs/CodecMap.h"

#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "profiles/FileOption.h"

static_assert(kNoTime == AV_NOPTS_VALUE, "records and the media libraries must agree on 'no time'");

namespace {

// Searched top to bottom and the first match wins, so only the first of any duplicate display name
// counts; "Xvid", "Divx" and "MPEG-4" all lead to the same mpeg4 encoder.
constexpr TCodecRow kVideoRows[] = {
    {"msmpegv2", "msmpeg4v2"},
    {"msmpegv3", "msmpeg4"},
    {"WMV1", "wmv1"},
    {"WMV2", "wmv2"},
    {"h.264", "libx264"},
    {"Xvid", "mpeg4"},
    {"Divx", "mpeg4"},
    {"vp8", "libvpx"},
    {"dvvideo", "dvvideo"},
    {"MPEG-1", "mpeg1video"},
    {"MPEG-2", "mpeg2video"},
    {"RealVideo", "rv20"},
    {"MPEG-4", "mpeg4"},
    {"flv", "flv"},
    {"MJPEG", "mjpeg"},
    {"h.263", "h263"},
    // Rows added after the original sixteen.
    {"h.265", "libx265"},
    {"vp9", "libvpx-vp9"},
    {"AV1", "libsvtav1"},
    {"Theora", "libtheora"},
};

constexpr TCodecRow kAudioRows[] = {
    {"mp3", "libmp3lame"},
    {"flac", "flac"},
    {"ac3", "ac3"},
    {"wma7", "wmav1"},
    {"wma8", "wmav2"},
    {"pcm", "pcm_s16le"},
    {"mp2", "mp2"},
    {"Vorbis", "libvorbis"},
    {"aac", "aac"},  // resolved at lookup: "libfaac" when the libraries offer it
    {"AMR_NB", "libopencore_amrnb"},
    // Rows added after the original ten.
    {"Opus", "libopus"},
    {"ALAC", "alac"},
};

// A linear scan with strcasecmp, so "H.264" finds the "h.264" row; null when nothing matches,
// which both mappers turn into an empty string.
const TCodecRow* FindRow(std::span<const TCodecRow> table, const std::string& name) {
    for (const TCodecRow& row : table)
        if (strcasecmp(row.DisplayName, name.c_str()) == 0) return &row;
    return nullptr;
}

}  // namespace

std::span<const TCodecRow> VideoCodecTable() { return kVideoRows; }
std::span<const TCodecRow> AudioCodecTable() { return kAudioRows; }

// Example: "DVD PAL" sets targetNorm to kTargetNormPal and target to kTargetDvd, then looks up
// "MPEG-2" and gives "mpeg2video". PAL is tested first, so a name holding both hints counts as
// PAL. Unlike the table lookup, the "dvvideo" test is case-sensitive.
std::string MapVideoCodec(const std::string& name, int& target, int& targetNorm) {
    std::string lookup = name;
    const bool pal = name.find("PAL") != std::string::npos;
    if (pal || name.find("NTSC") != std::string::npos) {
        targetNorm = pal ? kTargetNormPal : kTargetNormNtsc;
        if (name.find("dvvideo") != std::string::npos) {
            target = kTargetDv;
            lookup = "dvvideo";
        } else {
            target = kTargetDvd;
            lookup = "MPEG-2";
        }
    }
    const TCodecRow* row = FindRow(kVideoRows, lookup);
    return row ? row->EngineName : std::string();
}

std::string MapAudioCodec(const std::string& name) {
    const TCodecRow* row = FindRow(kAudioRows, name);
    if (!row) return std::string();
    // Tested on the matched row, so "AAC" also takes this path; the encoder query runs again on
    // every call.
    if (strcasecmp(row->DisplayName, "aac") == 0)
        return avcodec_find_encoder_by_name("libfaac") ? "libfaac" : "aac";
    return row->EngineName;
}
