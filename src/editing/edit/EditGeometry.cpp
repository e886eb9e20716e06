/*
 * Converts rectangles between three spaces: the preview box, the pixels of the frame shown in it,
 * and the panel pixels the box is drawn at. ToFrame and ToPreview scale by the fitted picture's
 * size against the frame size, rounding half to even. ToView and ToBox scale by one factor from
 * ViewScale, rounding with lround. Only ToFrame and ToBox clamp their results.
 */
#include "editing/edit/EditGeometry.h"

#include <algorithm>
#include <cmath>

#include "common/Rounding.h"

namespace editgeometry {

namespace {

// value * to / from, rounded half to even, or 0 when from is not positive; 50 of a 200-pixel
// picture on a 640-pixel frame gives 160.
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

namespace editgeometry {

namespace {

int Times(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

// The box edge shown at view, or edge itself when view is where edge is shown.
int Back(int view, int edge, double scale) {
    // With scale 0.5 and within.Left 3, the edge shows at lround(1.5) = 2, and scaling 2 back
    // would give 4; the exact-match test returns 3 instead.
    return view == Times(edge, scale) ? edge : Times(view, 1 / scale);
}

}  // namespace

double ViewScale(QSize shown, QSize box) {
    if (box.isEmpty() || shown.isEmpty()) return 1;
    // The smaller ratio fits the whole box: shown 300x200 with box 400x200 gives 0.75.
    return std::min(double(shown.width()) / box.width(), double(shown.height()) / box.height());
}

TRect ToView(const TRect& box, double scale) {
    return {Times(box.Left, scale), Times(box.Top, scale), Times(box.Right, scale), Times(box.Bottom, scale)};
}

TRect ToBox(const TRect& view, const TRect& within, double scale) {
    if (scale <= 0) return within;
    TRect r{Back(view.Left, within.Left, scale), Back(view.Top, within.Top, scale),
            Back(view.Right, within.Right, scale), Back(view.Bottom, within.Bottom, scale)};
    r.Left = std::clamp(r.Left, within.Left, within.Right);
    r.Top = std::clamp(r.Top, within.Top, within.Bottom);
    r.Right = std::clamp(r.Right, r.Left, within.Right);
    r.Bottom = std::clamp(r.Bottom, r.Top, within.Bottom);
    return r;
}

}  // namespace editgeometry
