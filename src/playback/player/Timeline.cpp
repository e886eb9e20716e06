/*
 * Builds a seek timeline for a file and converts between its units and media time. With a usable
 * frame rate and a stream or container duration, the timeline counts frames. Otherwise it counts
 * microseconds of the media duration. FormatTimeText and ParseTimeText render and read HH:MM:SS
 * text in microseconds.
 */
#include "playback/player/Timeline.h"

#include <QStringList>

#include "common/Rounding.h"
#include "playback/decoder/CustomDecoder.h"
#include "playback/decoder/StreamInfo.h"

TTimeline TimelineFor(int32_t frameRateNum, int32_t frameRateDen, int64_t streamDurationUs,
                      int64_t containerDurationUs, int64_t mediaDuration) {
    TTimeline t;
    if (frameRateNum > 0 && frameRateDen > 0) {
        // The stream's duration is used when positive, else the container's.
        const int64_t duration = streamDurationUs > 0 ? streamDurationUs : containerDurationUs;
        if (duration > 0) {
            // Frames from rate and duration, e.g. 25/1 fps over 4,000,000 us gives 100 units at 25
            // per second.
            t.Length = MulDivHalfEven(frameRateNum, duration, int64_t(frameRateDen) * 1000000);
            t.UnitsPerSecond = double(frameRateNum) / frameRateDen;
        }
    }
    // No rate, no duration, or under one frame: fall back to one unit per microsecond of
    // mediaDuration, never negative.
    if (t.Length < 1 || t.UnitsPerSecond <= 0) {
        t.Length = std::max<int64_t>(0, mediaDuration);
        t.UnitsPerSecond = 1000000;
    }
    return t;
}

TTimeline TimelineOf(TCustomDecoder& decoder, int64_t mediaDuration) {
    TFileStreamInfo file;
    decoder.GetFileStreamInfo(file);
    for (int i = 0; i < decoder.StreamCount(); ++i) {
        if (!decoder.IsVideoStream(i)) continue;
        TVideoStreamInfo video;
        // Only the first video stream counts; if its info cannot be read, the microsecond fallback
        // is used.
        if (!decoder.GetVideoStreamInfo(i, video)) break;
        return TimelineFor(video.FrameRateNum, video.FrameRateDen, video.DurationUs, file.Duration,
                           mediaDuration);
    }
    return TimelineFor(0, 0, -1, -1, mediaDuration);
}

int64_t PositionToTime(int64_t position, int64_t mediaDuration, int64_t timelineLength) {
    if (timelineLength <= 0 || mediaDuration <= 0) return 0;
    // E.g. 100 frames over 4,000,000 us turns position 25 into 1,000,000 us; both conversions give
    // 0 for empty lengths.
    return MulDivHalfEven(position, mediaDuration, timelineLength);
}

int64_t TimeToPosition(int64_t time, int64_t mediaDuration, int64_t timelineLength) {
    if (timelineLength <= 0 || mediaDuration <= 0) return 0;
    return MulDivHalfEven(time, timelineLength, mediaDuration);
}

QString FormatTimeText(int64_t us) {
    // Truncates to whole seconds and hours do not wrap, e.g. 3,725,000,000 us gives "01:02:05".
    const int64_t seconds = us / 1000000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 60 / 60),
                             static_cast<long long>((seconds / 60) % 60),
                             static_cast<long long>(seconds % 60));
}

std::optional<int64_t> ParseTimeText(const QString& text) {
    const QStringList parts = text.trimmed().split(':');
    if (parts.size() != 3) return std::nullopt;
    int64_t value[3];
    for (int i = 0; i < 3; ++i) {
        const QString part = parts[i].trimmed();
        bool ok = !part.isEmpty();
        for (QChar c : part) ok = ok && c.isDigit() && c.unicode() < 128;
        // Each part is one to nine ASCII digits; minutes and seconds are not limited to 59, so
        // "0:90:00" reads as 5400 s.
        if (!ok || part.size() > 9) return std::nullopt;
        value[i] = part.toLongLong();
    }
    return (value[0] * 3600 + value[1] * 60 + value[2]) * 1000000;
}
