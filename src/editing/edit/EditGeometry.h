#pragma once

#include "profiles/TRect.h"

// Conversions between a preview picture and the frame it shows. picture is where the frame of
// width x height is drawn in the preview (the frame fitted into the preview box).
namespace editgeometry {

// Preview coordinates to frame pixels, clamped to the frame.
TRect ToFrame(const TRect& preview, const TRect& picture, int width, int height);
// Frame pixels to preview coordinates.
TRect ToPreview(const TRect& frame, const TRect& picture, int width, int height);

}  // namespace editgeometry
