#pragma once

#include <span>
#include <string>

// One row of a codec table: the name the catalogue and the windows show, and the engine encoder.
struct TCodecRow {
    const char* DisplayName;
    const char* EngineName;
};

// Display name to engine encoder, in lookup order (the first match wins).
std::span<const TCodecRow> VideoCodecTable();
std::span<const TCodecRow> AudioCodecTable();

// Output targets and norms that a norm-linked encoder item selects.
inline constexpr int kTargetDvd = 3;
inline constexpr int kTargetDv = 4;
inline constexpr int kTargetNormPal = 1;
inline constexpr int kTargetNormNtsc = 2;

// The engine video encoder for a display name (letter case ignored), or empty when no row
// matches. A name containing "PAL" or "NTSC" sets targetNorm and target (DV for "dvvideo"
// items, DVD otherwise); both stay untouched for other names.
std::string MapVideoCodec(const std::string& name, int& target, int& targetNorm);

// The engine audio encoder for a display name (letter case ignored), or empty. "aac" answers
// "libfaac" when the linked libraries have that encoder, else the native "aac".
std::string MapAudioCodec(const std::string& name);
