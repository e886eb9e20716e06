#pragma once

// How an output stream's size is chosen: at a bit rate, at a quality, or to fill a target size.
inline constexpr int kRateByBitRate = 0;
inline constexpr int kRateByQuality = 1;
inline constexpr int kRateByTargetSize = 2;

// The quality scale users see: 0 (smallest file) to 100 (best picture).
inline constexpr int kMinQuality = 0;
inline constexpr int kMaxQuality = 100;
// The quality a first switch to quality mode starts at: a good picture at a moderate size.
inline constexpr int kDefaultQuality = 62;
