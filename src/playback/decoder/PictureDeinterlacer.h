#pragma once

#include "engine/core/FFPtr.h"

// Deinterlaces single pictures with libavfilter's yadif (one frame out per frame in, field
// parity taken from the picture). A picture is handled on its own: yadif sees it as the whole
// clip, so it needs no neighbours and adds no delay.
class TPictureDeinterlacer {
public:
    // Writes the deinterlaced copy of picture into out (unreferenced first). Throws
    // EEngineError when the filter cannot run on the picture.
    void Run(const AVFrame& picture, AVFrame& out);
};
