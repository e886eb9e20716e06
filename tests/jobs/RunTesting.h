#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "jobs/ConversionRun.h"
#include "support/TestSupport.h"
#include "support/WaitForRun.h"

// The clip of the run tests: 0.6 s.
inline QString SmallClip() { return testsupport::SmallClip("jobs_clip_0.6s.mkv", "0.6"); }

// A plain entry as the add-files command makes it, converting to a small MP4.
inline TFileOption Entry(const QString& source, const QString& output, int64_t duration = 600'000) {
    TFileOption e;
    e.Reset(false);
    e.FileName = source;
    e.FileExt = ".mp4";
    e.OutputFileName = output;
    e.VideoCodec = "MPEG-4";
    e.AudioCodec = "aac";
    e.SourceResolution = "160x120";
    e.Resolution = "160x120";
    e.FrameRate = "Keep original";
    e.VideoBitRate = 300;
    e.AudioBitRate = 64;
    e.SampleRate = 44100;
    e.Channels = 2;
    e.Duration = duration;
    return e;
}
