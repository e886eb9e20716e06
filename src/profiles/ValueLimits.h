#pragma once

#include <QString>

// What a format or a user's choice may ask of an encoder. Values outside these ranges are
// mistakes (a typed extra digit, a damaged file) that would only fail deep inside a conversion.
inline constexpr int kMinPictureSide = 16;
inline constexpr int kMaxPictureSide = 8192;
inline constexpr double kMaxFrameRate = 240;
// Slower rates stretch every picture: "0.0001" turns a short clip into hours of copies. Only a
// source that is slower still may keep its own pace.
inline constexpr double kMinFrameRate = 1;
inline constexpr int kMaxVideoBitRate = 1000000;  // kbit/s
inline constexpr int kMaxAudioBitRate = 10000;    // kbit/s
inline constexpr int kMinSampleRate = 1000;
inline constexpr int kMaxSampleRate = 384000;
inline constexpr int kMaxChannels = 8;

// Each returns an empty text for a sound value, else what is wrong with it.
QString CheckPictureSize(const QString& size);  // "WxH" or "Keep original"
// A number of frames per second or "Keep original", from lowest (exclusive when 0) to kMaxFrameRate.
QString CheckFrameRate(const QString& rate, double lowest = kMinFrameRate);
// The lowest rate for a source of sourceFps frames per second (0 = unknown or no pictures).
double LowestFrameRate(double sourceFps);
QString CheckVideoBitRate(int kbps);  // -1 = the source's
QString CheckAudioBitRate(int kbps);  // -1 = the encoder's own
QString CheckSampleRate(int hz);
QString CheckChannels(int channels);

struct TFormatInfo;
// The first unsound default of a format (its video values only when it has video), or empty.
QString CheckFormatValues(const TFormatInfo& format);
