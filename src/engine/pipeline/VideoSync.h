#pragma once

// How many times a filtered picture goes to the encoder, by the sync method: duplicated to fill
// a gap at a constant frame rate, dropped when it comes too early, or passed on with its own time.
// The arithmetic is the reference transcoder's, in units of the encoder's time base.

#include <cstdint>

namespace pipeline {

enum VideoSyncMethod { vsPassthrough = 0, vsCfr = 1, vsVfr = 2, vsDrop = 3, vsVsCfr = 0xfe };

struct VideoSyncState {
    int64_t SyncOpts = 0;     // time of the next output frame
    int64_t FrameNumber = 0;  // frames sent so far
    int64_t LastNb0[3] = {0, 0, 0};
    bool LastDropped = false;
};

// Past this gap between pictures (in seconds) a timestamp is taken as broken, not as a pause.
inline constexpr int64_t kDtsErrorThreshold = 3600 * 30;
// More copies of one picture than this are never encoded: the picture is skipped instead.
inline constexpr int64_t kMaxDuplication = kDtsErrorThreshold * 30;

struct VideoSyncResult {
    int64_t Frames = 0;            // copies of a picture to encode (0 = drop it)
    int64_t FromPrevious = 0;      // of those, how many repeat the previous picture first
    int64_t Duplicated = 0;        // for the dup counter
    bool DroppedPrevious = false;  // the previous picture turned out to be dropped
    int64_t TooLarge = 0;          // copies that would have been needed when the picture is skipped
};

// syncIpts: the picture's time; duration: its length (both in encoder time base units).
// Updates state.SyncOpts for the methods that follow the picture's own time.
VideoSyncResult DecideVideoFrames(VideoSyncState& state, int method, double syncIpts, double duration,
                                  int64_t maxFrames);

}  // namespace pipeline
