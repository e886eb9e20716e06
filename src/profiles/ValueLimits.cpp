/*
 * Range checks for format and option values. Each check returns empty text when the value is
 * accepted, or a message naming the value and its allowed range, which OutOfRange builds.
 * CheckFormatValues runs the checks in sequence and stops at the first fault.
 */
#include "profiles/ValueLimits.h"

#include "profiles/FileOption.h"
#include "profiles/FormatInfo.h"

namespace {

QString OutOfRange(const char* what, const QString& value, double lo, double hi) {
    return QStringLiteral("%1 %2 is outside %3 to %4").arg(QLatin1String(what), value).arg(lo).arg(hi);
}

}  // namespace

QString CheckPictureSize(const QString& size) {
    // The match is exact: case-sensitive and untrimmed.
    if (size == kKeepOriginal) return QString();
    int w = 0, h = 0;
    if (!ParseResolution(size, w, h))
        return QStringLiteral("\"%1\" is not a picture size (WIDTHxHEIGHT)").arg(size);
    // For example, "8x600" fails because its width 8 is below kMinPictureSide.
    if (w < kMinPictureSide || h < kMinPictureSide || w > kMaxPictureSide || h > kMaxPictureSide)
        return QStringLiteral("picture size %1 has a side outside %2 to %3 pixels")
            .arg(size)
            .arg(kMinPictureSide)
            .arg(kMaxPictureSide);
    return QString();
}

QString CheckFrameRate(const QString& rate, double lowest) {
    if (rate == kKeepOriginal) return QString();
    bool ok = false;
    const double value = rate.trimmed().toDouble(&ok);
    if (!ok) return QStringLiteral("\"%1\" is not a frame rate").arg(rate);
    // Because of !(value > 0), zero and NaN are rejected even when lowest is 0. For example, with
    // lowest 0.5, "0.5" passes and "0.4" fails.
    if (!(value > 0) || value < lowest || value > kMaxFrameRate)
        return OutOfRange("frame rate", rate, lowest, kMaxFrameRate);
    return QString();
}

double LowestFrameRate(double sourceFps) {
    // A 0.5 fps source gives 0.5. A 25 fps source, or 0 for unknown, gives kMinFrameRate.
    return sourceFps > 0 && sourceFps < kMinFrameRate ? sourceFps : kMinFrameRate;
}

QString CheckVideoBitRate(int kbps) {
    // -1 is accepted as a marker, but 0 is rejected here. CheckFormatValues avoids this by
    // skipping 0 before calling.
    if (kbps == -1 || (kbps >= 1 && kbps <= kMaxVideoBitRate)) return QString();
    return OutOfRange("video bit rate (kbit/s)", QString::number(kbps), 1, kMaxVideoBitRate);
}

QString CheckAudioBitRate(int kbps) {
    if (kbps == -1 || (kbps >= 1 && kbps <= kMaxAudioBitRate)) return QString();
    return OutOfRange("audio bit rate (kbit/s)", QString::number(kbps), 1, kMaxAudioBitRate);
}

QString CheckSampleRate(int hz) {
    if (hz >= kMinSampleRate && hz <= kMaxSampleRate) return QString();
    return OutOfRange("sample rate (Hz)", QString::number(hz), kMinSampleRate, kMaxSampleRate);
}

QString CheckChannels(int channels) {
    if (channels >= 1 && channels <= kMaxChannels) return QString();
    return OutOfRange("channel count", QString::number(channels), 1, kMaxChannels);
}

QString CheckFormatValues(const TFormatInfo& f) {
    QString fault;
    // Any one of encoder, size or rate marks the format as having video. An audio-only format
    // therefore skips the video checks.
    const bool video = !f.VideoEncoder.isEmpty() || !f.Resolution.isEmpty() || !f.FrameRate.isEmpty();
    if (video) {
        if (!f.Resolution.isEmpty()) fault = CheckPictureSize(f.Resolution);
        if (fault.isEmpty() && !f.FrameRate.isEmpty()) fault = CheckFrameRate(f.FrameRate);
        // 0 leaves the rate to the encoder.
        if (fault.isEmpty() && f.VideoBitrate != 0) fault = CheckVideoBitRate(f.VideoBitrate);
    }
    if (fault.isEmpty() && f.AudioBitrate != 0) fault = CheckAudioBitRate(f.AudioBitrate);
    // Sample rate and channel count are always checked, so a format whose values are 0 fails here.
    if (fault.isEmpty()) fault = CheckSampleRate(f.SampleRate);
    if (fault.isEmpty()) fault = CheckChannels(f.Channel);
    return fault;
}
