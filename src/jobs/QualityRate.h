#pragma once

#include <cstdint>
#include <string>

// When a stream that already has the format's codec is "no lower quality" than what encoding it
// at the user's quality would give, so that copying it loses nothing. Two ways to be so:
// - the quality is "best" (kNoLowerQualityFloor and up): the user wants the picture kept as it
//   is, and a copy keeps it exactly, where any encode loses a generation;
// - the source spends no more bits than the encode would: the rate an encoder of that codec
//   typically spends at that quality on a picture of that size and frame rate is at least the
//   source's rate, so the encode could only lose detail without saving space.
// The rates are a model of typical footage, not a promise for one file; they lean towards
// encoding, as a wrong copy keeps a larger file where a wrong encode only costs time.

inline constexpr int kNoLowerQualityFloor = 90;

// The video rate (kbit/s) an encoder of codec (libavcodec name, "h264") typically spends at
// quality (0..100) on width x height pictures at fps; 0 when the codec or the picture is unknown.
int QualityVideoKbit(int quality, const std::string& codec, int width, int height, double fps);

// The audio rate (kbit/s) encoders spend at quality for the channels.
int QualityAudioKbit(int quality, int channels);

// Whether a source stream of sourceKbit (0: unknown) is no lower quality than an encode at
// quality that would spend qualityKbit (0: unknown).
bool NoLowerQuality(int quality, int64_t sourceKbit, int qualityKbit);
