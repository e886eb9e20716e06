#include "jobs/QualityRate.h"

#include <algorithm>
#include <cmath>

#include "jobs/QualityTable.h"

namespace {

// H.264 at x264's CRF 23 spends about 0.1 bit per pixel on typical footage, and every 6 CRF
// steps halve or double that; the quality-to-CRF line is x264's row of the quality table.
constexpr double kBitsPerPixelAtCrf23 = 0.1;
constexpr double kCrfStepsPerHalving = 6.0;

// What each codec spends for the picture H.264 gives at 1.0 (published encoder comparisons,
// rounded towards spending more, so a copy is not chosen too eagerly).
struct TCodecEfficiency {
    const char* Codec;
    double Share;
};
constexpr TCodecEfficiency kEfficiency[] = {
    {"h264", 1.0},  {"hevc", 0.6},      {"vp9", 0.65},       {"av1", 0.5},        {"vp8", 1.2},
    {"mpeg4", 1.8}, {"msmpeg4v3", 2.0}, {"mpeg2video", 2.5}, {"mpeg1video", 3.0},
};

// Encoders aim at their rate on average: a source a little above it holds no more detail.
constexpr double kRateTolerance = 1.05;

// Audio encoders at a quality: AAC's bit rate per channel, as the quality table gives it.
constexpr const char* kAudioReference = "aac";

}  // namespace

int QualityVideoKbit(int quality, const std::string& codec, int width, int height, double fps) {
    const auto found = std::find_if(std::begin(kEfficiency), std::end(kEfficiency),
                                    [&](const TCodecEfficiency& e) { return codec == e.Codec; });
    const TQualityRow* x264 = FindQualityRow("libx264");
    if (found == std::end(kEfficiency) || !x264 || width <= 0 || height <= 0 || !(fps > 0)) return 0;
    const double crf = QualityValue(*x264, quality);
    const double bitsPerPixel = kBitsPerPixelAtCrf23 * std::pow(2.0, (23.0 - crf) / kCrfStepsPerHalving);
    const double kbit = bitsPerPixel * width * height * fps * found->Share / 1000.0;
    return static_cast<int>(std::lround(std::min(kbit, 1e9)));
}

int QualityAudioKbit(int quality, int channels) {
    const TQualityRow* row = FindQualityRow(kAudioReference);
    if (!row || channels <= 0) return 0;
    return static_cast<int>(std::lround(QualityValue(*row, quality))) * channels;
}

bool NoLowerQuality(int quality, int64_t sourceKbit, int qualityKbit) {
    if (quality >= kNoLowerQualityFloor) return true;
    return sourceKbit > 0 && qualityKbit > 0 && sourceKbit <= qualityKbit * kRateTolerance;
}
