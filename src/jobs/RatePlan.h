#pragma once

#include <QString>
#include <cstdint>
#include <string>

// The numbers behind the rate part of the output plan (OutputPlanRate.cpp): the target size
// arithmetic and which encoders run two passes. Pure functions, shared with the file list's
// estimate and the command line's checks.

// Bytes of one MB as target sizes count it: the binary one, so that "fits in 20 MB" holds under
// either reading of an upload limit.
inline constexpr int64_t kBytesPerMB = 1024 * 1024;
// Below this a picture is not worth having at any size; a target that leaves less is refused.
inline constexpr int kLeastTargetVideoKbit = 100;

// The share of an output's bytes the container adds (headers, indexes, packet framing), by the
// output's extension (".mp4").
double ContainerOverhead(const QString& extension);

// The video rate (kbit/s) that fills targetMB over durationUs with the audio at audioKbit;
// 0 or less when the sound and the container alone take the target.
int TargetVideoKbit(int targetMB, int64_t durationUs, int audioKbit, const QString& extension);

// The smallest whole target (MB) that leaves kLeastTargetVideoKbit for the picture.
int SmallestSensibleTargetMB(int64_t durationUs, int audioKbit, const QString& extension);

// Encoders whose second pass reads the first pass's statistics.
bool EncoderHasTwoPass(const std::string& encoder);

// The refusal text of a target too small for entry's length.
std::string TargetTooSmallText(int targetMB, int smallestMB);
