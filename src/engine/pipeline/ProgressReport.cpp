/*
 * Builds the figures and status line from one snapshot. Frame count and fps come from the first
 * encoded video stream, quality from the last stream, and time and bitrate from the earliest end
 * time among all streams.
 */
#include "engine/pipeline/ProgressReport.h"

#include <algorithm>
#include <climits>

#include "engine/core/EngineError.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace pipeline {

bool MakeProgressReport(const ProgressSnapshot& s, TProgressInfo& info, std::string& status) {
    if (s.Streams.empty()) return false;
    const ProgressStream* firstVideo = nullptr;
    for (const ProgressStream& p : s.Streams)
        if (p.EncodesVideo) {
            firstVideo = &p;
            break;
        }
    // Nothing is reported until that stream has coded a frame.
    if (firstVideo && firstVideo->Frames == 0) return false;

    info.FileIndex = s.Final ? -1 : s.FileIndex;
    info.FrameNumber = firstVideo ? static_cast<int32_t>(firstVideo->Frames) : -1;
    // Example: 250 frames in 10 s gives 25. Within the first second the figure is 0.
    info.FPS =
        firstVideo ? (s.Elapsed > 1 ? static_cast<int32_t>(firstVideo->Frames / s.Elapsed + 0.5) : 0) : -1;
    const ProgressStream& last = s.Streams.back();
    info.Quality = (last.Encoded && last.Quality >= 0) ? static_cast<float>(last.Quality) / FF_QP2LAMBDA : -1;
    info.CurrentSize = s.Size;
    int64_t minTime = INT64_MAX;
    // The time that every stream has reached. Example: 1000000 bytes at 8000000 µs gives 8000000
    // bits / 8000 ms = 1000 kbit/s.
    for (const ProgressStream& p : s.Streams) minTime = std::min(minTime, p.EndTime);
    // kbit/s: bits per millisecond.
    info.BitRate = minTime > 0 ? static_cast<float>(s.Size * 8.0 / (minTime / 1000.0)) : 0;
    info.CurrentDuration = last.EndTime;
    info.TotalDuration = s.TotalDuration;

    status.clear();
    bool first = true;
    for (const ProgressStream& p : s.Streams) {
        if (!p.EncodesVideo) continue;
        const double q = p.Quality >= 0 ? p.Quality / static_cast<double>(FF_QP2LAMBDA) : -1;
        if (first) {
            status += FormatText("frame=%5d fps=%3d q=%3.1f ", info.FrameNumber, info.FPS, q);
            if (s.Final) status += "L";
            first = false;
        } else {
            status += FormatText("q=%2.1f ", q);
        }
    }
    // Example: 3723450000 µs gives t = 372345, shown as 01:02:03.45.
    const int64_t t = std::max<int64_t>(minTime, 0) / 10000;  // hundredths of a second
    status += FormatText("size=%8.0fkB time=%02d:%02d:%02d.%02d bitrate=%6.1fkbits/s", s.Size / 1024.0,
                         static_cast<int>(t / 360000), static_cast<int>((t / 6000) % 60),
                         static_cast<int>((t / 100) % 60), static_cast<int>(t % 100), info.BitRate);
    // Dup and drop appear only when either count is nonzero.
    if (s.Dup || s.Drop)
        status += FormatText(" dup=%d drop=%d", static_cast<int>(s.Dup), static_cast<int>(s.Drop));
    return true;
}

}  // namespace pipeline
