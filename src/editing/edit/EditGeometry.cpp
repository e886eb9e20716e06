#include "editing/edit/EditGeometry.h"

#include <algorithm>

#include "common/Rounding.h"

namespace editgeometry {

namespace {

int Scale(int value, int to, int from) {
    return from > 0 ? static_cast<int>(RoundHalfEven(static_cast<double>(value) * to / from)) : 0;
}

}  // namespace

TRect ToFrame(const TRect& preview, const TRect& picture, int width, int height) {
    TRect r{Scale(preview.Left - picture.Left, width, picture.Width()),
            Scale(preview.Top - picture.Top, height, picture.Height()),
            Scale(preview.Right - picture.Left, width, picture.Width()),
            Scale(preview.Bottom - picture.Top, height, picture.Height())};
    r.Left = std::max(0, r.Left);
    r.Top = std::max(0, r.Top);
    r.Right = std::min(width, r.Right);
    r.Bottom = std::min(height, r.Bottom);
    return r;
}

TRect ToPreview(const TRect& frame, const TRect& picture, int width, int height) {
    return {Scale(frame.Left, picture.Width(), width) + picture.Left,
            Scale(frame.Top, picture.Height(), height) + picture.Top,
            Scale(frame.Right, picture.Width(), width) + picture.Left,
            Scale(frame.Bottom, picture.Height(), height) + picture.Top};
}

}  // namespace editgeometry
