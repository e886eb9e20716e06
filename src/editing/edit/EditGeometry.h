#pragma once

#include <QSize>

#include "profiles/TRect.h"

// Conversions between a preview picture and the frame it shows. picture is where the frame of
// width x height is drawn in the preview (the frame fitted into the preview box).
namespace editgeometry {

// Preview coordinates to frame pixels, clamped to the frame.
TRect ToFrame(const TRect& preview, const TRect& picture, int width, int height);
// Frame pixels to preview coordinates.
TRect ToPreview(const TRect& frame, const TRect& picture, int width, int height);

// The preview box is shown scaled to the panel that holds it: shown pixels per box pixel, the
// box fitted into shown (1 for an empty box).
double ViewScale(QSize shown, QSize box);
// Box coordinates to shown pixels.
TRect ToView(const TRect& box, double scale);
// Shown pixels to box coordinates, clamped to within; an edge that lies on within's shown edge
// takes within's edge exactly, so rounding never turns "the whole picture" into a crop.
TRect ToBox(const TRect& view, const TRect& within, double scale);

}  // namespace editgeometry
