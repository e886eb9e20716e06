#include "engine/pipeline/VideoSync.h"

#include <algorithm>
#include <cmath>

namespace pipeline {

VideoSyncResult DecideVideoFrames(VideoSyncState& state, int method, double syncIpts, double duration,
                                  int64_t maxFrames) {
    int64_t nbFrames = 1, nb0Frames = 0;
    double delta0 = syncIpts - static_cast<double>(state.SyncOpts);  // drift of this picture
    double delta = delta0 + duration;
    if (delta0 < 0 && delta > 0 && method != vsPassthrough && method != vsDrop) {
        // Overlaps the previous output frame: clip it instead of dropping it.
        syncIpts = static_cast<double>(state.SyncOpts);
        duration += delta0;
        delta0 = 0;
    }
    switch (method) {
        case vsVsCfr:
            if (state.FrameNumber == 0 && delta0 >= 0.5) {
                // Start where the input starts instead of repeating the first picture.
                delta = duration;
                delta0 = 0;
                state.SyncOpts = llrint(syncIpts);
            }
            [[fallthrough]];
        case vsCfr:
            if (delta < -1.1) {
                nbFrames = 0;
            } else if (delta > 1.1) {
                nbFrames = llrint(delta);
                if (delta0 > 1.1) nb0Frames = llrint(delta0 - 0.6);
            }
            break;
        case vsVfr:
            if (delta <= -0.6)
                nbFrames = 0;
            else if (delta > 0.6)
                state.SyncOpts = llrint(syncIpts);
            break;
        default:
            state.SyncOpts = llrint(syncIpts);
            break;
    }
    nbFrames = std::max<int64_t>(0, std::min(nbFrames, maxFrames - state.FrameNumber));
    nb0Frames = std::min(nb0Frames, nbFrames);

    VideoSyncResult result;
    result.Frames = nbFrames;
    result.FromPrevious = nb0Frames;
    state.LastNb0[2] = state.LastNb0[1];
    state.LastNb0[1] = state.LastNb0[0];
    state.LastNb0[0] = nb0Frames;
    result.DroppedPrevious = nb0Frames == 0 && state.LastDropped;
    const int64_t kept = (nb0Frames && state.LastDropped) + (nbFrames > nb0Frames);
    if (nbFrames > kept) {
        if (nbFrames > kMaxDuplication) {
            // A timestamp jump of days, not a gap worth filling: the picture is skipped, and so
            // is every later one while the jump lasts, instead of encoding copies for ever.
            result.TooLarge = nbFrames;
            result.Frames = 0;
            result.FromPrevious = 0;
            return result;
        }
        result.Duplicated = nbFrames - kept;
    }
    state.LastDropped = nbFrames == nb0Frames;
    return result;
}

}  // namespace pipeline
