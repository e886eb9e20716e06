#pragma once

// The figures of a progress report and the status line, from a snapshot of the output streams.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EventRecords.h"

namespace pipeline {

struct ProgressStream {
    bool EncodesVideo = false;  // a video stream that is encoded (a copied one does not count)
    bool Encoded = false;       // encoded rather than copied
    int64_t Frames = 0;         // frames encoded so far
    int Quality = -1;           // last coded frame's quality in lambda units, -1 none
    int64_t EndTime = 0;        // µs written so far
};

struct ProgressSnapshot {
    std::vector<ProgressStream> Streams;  // all output streams of the job, in order
    int FileIndex = 0;                    // input read last
    double Elapsed = 0;                   // seconds since the job started
    int64_t Size = 0;                     // bytes of the first output
    int64_t TotalDuration = -1;
    int64_t Dup = 0, Drop = 0;
    bool Final = false;
};

// False while the first encoded video stream has no frame yet: then nothing is reported at all.
bool MakeProgressReport(const ProgressSnapshot& snapshot, TProgressInfo& info, std::string& status);

}  // namespace pipeline
