#include "jobs/QualityTable.h"

#include <algorithm>
#include <cstdio>

#include "common/Rounding.h"

namespace {

using C = TQualityControl;

// Quality 62, where quality mode starts, lands on each encoder's own default or its makers'
// recommendation for a good picture; 100 is where a bigger file no longer looks better, 0 where
// a smaller one is no longer watchable. 50 is "medium": clearly smaller than the default with
// artefacts only in hard scenes.
constexpr TQualityRow kRows[] = {
    // x264 CRF: 62 gives 23 (its default); 14 at 100 is visually lossless for most sources, 45
    // at 0 is about the last usable picture (51 is mush).
    {"libx264", C::Crf, 45, 26, 14, 1},
    // x265 CRF runs about 5 above x264's for the same picture: 28 (its default) at 62.
    {"libx265", C::Crf, 48, 31, 18, 1},
    // VP9 CRF with a zero bit rate is its constant quality mode: 31-34 is Google's advice for
    // HD at 62, 15 at 100, 58 at 0 (63 is the floor).
    {"libvpx-vp9", C::Crf, 58, 38, 15, 1},
    // VP8 has only constrained quality: the same scale as VP9 under a high bit-rate ceiling.
    {"libvpx", C::Crf, 56, 30, 6, 1},
    // AV1 CRF (0-63) behaves like VP9's; SVT-AV1 takes no 0 ("off"), so 100 stops at 16.
    {"libaom-av1", C::Crf, 58, 36, 16, 1},
    {"libsvtav1", C::Crf, 58, 38, 16, 1},
    // Quantiser scale of the MPEG-family encoders (2-31, smaller is better): 2 at 100 is near
    // transparent, 31 at 0 the coarsest, 6 at 62 a good DVD-like picture.
    {"mpeg4", C::QScale, 31, 7, 2, 1},
    {"libxvid", C::QScale, 31, 7, 2, 1},
    {"msmpeg4", C::QScale, 31, 7, 2, 1},
    {"msmpeg4v2", C::QScale, 31, 7, 2, 1},
    {"wmv1", C::QScale, 31, 7, 2, 1},
    {"wmv2", C::QScale, 31, 7, 2, 1},
    {"mpeg1video", C::QScale, 31, 7, 2, 1},
    {"mpeg2video", C::QScale, 31, 7, 2, 1},
    {"flv", C::QScale, 31, 7, 2, 1},
    {"h263", C::QScale, 31, 7, 2, 1},
    {"mjpeg", C::QScale, 31, 7, 2, 1},
    // Theora's quality runs the other way (0-10, larger is better); the engine takes no 0.
    {"libtheora", C::QScale, 1, 5, 10, 1},
    // LAME VBR level (9 worst, 0 best): V4 (about 165 kbit/s) at 62, V0 at 100, V9 at 0.
    {"libmp3lame", C::AudioQScale, 9, 5, 0, 1},
    // Vorbis quality (-1 to 10): 5 (about 160 kbit/s stereo) at 62; above 8 only grows.
    {"libvorbis", C::AudioQScale, 0, 4, 8, 0.5},
    // Opus and AAC have no quality scale in these libraries: kbit/s per channel. Opus is
    // transparent near 64 per channel, so 62 gives about 53; AAC needs more for the same.
    {"libopus", C::BitRate, 8, 40, 96, 1},
    {"aac", C::BitRate, 24, 64, 128, 1},
    {"libfaac", C::BitRate, 24, 64, 128, 1},
};

const char* const kQualityWords[] = {"low", "fair", "medium", "good", "very good", "best"};

}  // namespace

std::span<const TQualityRow> QualityTable() { return kRows; }

const TQualityRow* FindQualityRow(const std::string& encoder) {
    for (const TQualityRow& row : kRows)
        if (encoder == row.Encoder) return &row;
    return nullptr;
}

double QualityValue(const TQualityRow& row, int quality) {
    const double q = std::clamp(quality, 0, 100);
    const double value = q <= 50 ? row.AtWorst + (row.AtMiddle - row.AtWorst) * q / 50
                                 : row.AtMiddle + (row.AtBest - row.AtMiddle) * (q - 50) / 50;
    return static_cast<double>(RoundHalfEven(value / row.Step)) * row.Step;
}

std::string QualityValueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

QString QualityWord(int quality) {
    const int q = std::clamp(quality, 0, 100);
    const int index = q < 20 ? 0 : q < 40 ? 1 : q < 60 ? 2 : q < 80 ? 3 : q < 90 ? 4 : 5;
    return QString::fromLatin1(kQualityWords[index]);
}

QString QualityText(int quality) {
    return QStringLiteral("Quality: %1 (%2)").arg(std::clamp(quality, 0, 100)).arg(QualityWord(quality));
}
