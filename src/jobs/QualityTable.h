#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string>

// The one place where the quality users see (0 = smallest file, 100 = best picture) becomes an
// encoder's own quality control. Each row gives the control's value at quality 0, 50 and 100;
// values between are read off the straight lines through those three points.

enum class TQualityControl {
    Crf,          // constant rate factor, the encoder's private "crf"; the bit rate is set to 0
    QScale,       // the video quantiser scale (smaller is better)
    AudioQScale,  // the audio VBR level or quality
    BitRate,      // no quality control of its own: a bit rate chosen from the quality, per channel
};

struct TQualityRow {
    const char* Encoder;  // engine encoder name
    TQualityControl Control;
    double AtWorst;   // value at quality 0
    double AtMiddle;  // value at quality 50
    double AtBest;    // value at quality 100
    double Step;      // the value is rounded to a multiple of this
};

std::span<const TQualityRow> QualityTable();

// The row of encoder; none when the encoder has no quality control we know (it keeps its bit rate).
const TQualityRow* FindQualityRow(const std::string& encoder);

// The control's value for quality (clamped to 0..100), rounded to the row's step.
double QualityValue(const TQualityRow& row, int quality);

// The value as the engine's option line takes it ("23", "4.5").
std::string QualityValueText(double value);

// A word for the quality as users read it: "Quality: 62 (good)".
QString QualityWord(int quality);
QString QualityText(int quality);
