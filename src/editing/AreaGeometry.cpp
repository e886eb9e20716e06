/*
 * Pure geometry for the crop area editor. HitZone turns a press position into a zone. ApplyDrag
 * takes the bounds at the press plus the cursor travel and returns the new bounds: it clamps them
 * to the area, keeps the edges that are not dragged, keeps a locked height-to-width ratio, and
 * holds both sides at or above MinimumSide.
 */
#include "editing/AreaGeometry.h"

#include <algorithm>

#include "common/Rounding.h"

namespace area {

// Corners are tested before edges and left before right. On a control too small for the strips to
// separate, the earlier zone wins.
TZone HitZone(int x, int y, int w, int h, bool handlesVisible) {
    if (!handlesVisible) return zMove;
    const int t = HitTolerance;
    const bool left = x <= t, right = x >= w - t, top = y <= t, bottom = y >= h - t;
    const bool middleY = h / 2 - t <= y && y <= h / 2 + t;
    // middleX leaves out the left and right strips. For example, with w = 100, h = 60 and
    // tolerance 5, the point (3, 30) is left and inside 25..35, so it grabs zLeft.
    const bool middleX = t < x && x < w - t && w / 2 - t <= x && x <= w / 2 + t;
    if (left && top) return zTopLeft;
    if (left && bottom) return zBottomLeft;
    if (left && middleY) return zLeft;
    if (right && top) return zTopRight;
    if (right && bottom) return zBottomRight;
    if (right && middleY) return zRight;
    if (top && middleX) return zTop;
    if (bottom && middleX) return zBottom;
    return zMove;
}

namespace {

// Rounds half to even, so 2.5 becomes 2 and 3.5 becomes 4.
int Round(double v) { return static_cast<int>(RoundHalfEven(v)); }

}  // namespace

TBounds ApplyDrag(const TDrag& d) {
    const TArea& a = d.Area;
    const TBounds& s = d.Start;
    // L, T, R and B are the edges before this step. The sides a zone does not drag stay at these.
    const int L = d.Current.Left, T = d.Current.Top, R = d.Current.Right(), B = d.Current.Bottom();
    const int m = MinimumSide(d.BorderFrameSize);
    const double k = d.Scale;
    const bool locked = k > 0;

    // The edges a drag can take, each within the area and short of the opposite edge.
    const int dragLeft = std::min(std::max(s.Left + d.Dx, a.Left), R - m);
    // The widest allowed is measured from the left edge at the press up to the area's right.
    const int dragWidth = std::max(std::min(s.Width + d.Dx, a.Right - s.Left), m);
    // The top edge is also held at least 2 × frame + 2 above the area's bottom.
    const int dragTop =
        std::min({std::max(s.Top + d.Dy, a.Top), a.Bottom - 2 * d.BorderFrameSize - 2, B - m});
    const int dragHeight = std::max(std::min(s.Height + d.Dy, a.Bottom - s.Top), m);

    TBounds n = d.Current;
    bool keepRight = false, keepBottom = false;  // which edges stay where they were
    const bool leftSide = d.Zone == zLeft || d.Zone == zTopLeft || d.Zone == zBottomLeft;
    const bool rightSide = d.Zone == zRight || d.Zone == zTopRight || d.Zone == zBottomRight;
    switch (d.Zone) {
        case zMove:
            // A rectangle larger than the area shrinks to it first, so the clamp has a range.
            n.Width = std::min(n.Width, std::max(0, a.Right - a.Left));
            n.Height = std::min(n.Height, std::max(0, a.Bottom - a.Top));
            // For example, with an area of 0..640, a width of 200, a start left of 500 and Dx 100,
            // the left edge becomes clamp(600, 0, 440) = 440.
            n.Left = std::clamp(s.Left + d.Dx, a.Left, std::max(a.Left, a.Right - n.Width));
            n.Top = std::clamp(s.Top + d.Dy, a.Top, std::max(a.Top, a.Bottom - n.Height));
            return n;
        case zTop:
            keepBottom = true;
            n.Top = dragTop;
            n.Height = B - n.Top;
            if (!locked) break;
            keepRight = true;
            // A locked top drag keeps the bottom-right corner and derives the width from the
            // height. For example, k = 0.5 and a height of 300 give a width of 600. If that
            // crosses the area's left, the width stops there and the height is derived back from
            // the ratio.
            n.Width = Round(n.Height / k);
            n.Left = R - n.Width;
            if (n.Left < a.Left) {
                n.Left = a.Left;
                n.Width = R - a.Left;
                n.Height = Round(n.Width * k);
                n.Top = B - n.Height;
            }
            break;
        case zBottom:
            n.Height = dragHeight;
            if (!locked) break;
            // The left edge stays put. If the derived width passes the area's right, the width is
            // cut to the area and the height follows the ratio.
            n.Width = Round(n.Height / k);
            if (L + n.Width > a.Right) {
                n.Width = a.Right - L;
                n.Height = Round(k * n.Width);
            }
            break;
        default:
            break;
    }
    if (leftSide || rightSide) {
        // The dragged side moves in x; the top or bottom follows the cursor (free) or the ratio.
        keepRight = leftSide;
        if (leftSide) {
            n.Left = dragLeft;
            n.Width = R - n.Left;
        } else {
            n.Width = dragWidth;
        }
        // The top corners grow up from a fixed bottom. With a locked ratio, the left edge does
        // too; the right edge grows down from T.
        const bool upward = d.Zone == zTopLeft || d.Zone == zTopRight || (locked && d.Zone == zLeft);
        keepBottom = upward;
        if (!locked) {
            if (d.Zone == zTopLeft || d.Zone == zTopRight) {
                n.Top = dragTop;
                n.Height = B - n.Top;
            } else if (d.Zone == zBottomLeft || d.Zone == zBottomRight) {
                n.Height = dragHeight;
            }
        } else if (upward) {
            n.Height = Round(k * n.Width);
            n.Top = B - n.Height;
            if (n.Top < a.Top) {
                n.Top = a.Top;
                n.Height = B - a.Top;
                n.Width = Round(n.Height / k);
            }
        } else {
            n.Height = Round(k * n.Width);
            // For example, k = 0.75 and a width of 400 give a height of 300. With T = 200 and an
            // area bottom of 450, the height is cut to 250 and the width becomes round(333.3) =
            // 333.
            if (T + n.Height > a.Bottom) {
                n.Height = a.Bottom - T;
                n.Width = Round(n.Height / k);
            }
        }
        if (keepRight) n.Left = R - n.Width;
    }
    // A locked ratio can derive a side below the minimum: take the smallest box of that ratio
    // with both sides at the minimum, grown away from the edges that stay.
    if (n.Width < m || n.Height < m) {
        if (locked) {
            // For example, m = 24 and k = 0.5 give 24 × 12. The height is below the minimum, so
            // the box becomes 48 wide and 24 high.
            n.Width = m;
            n.Height = Round(k * m);
            if (n.Height < m) {
                n.Height = m;
                n.Width = Round(m / k);
            }
        } else {
            n.Width = std::max(n.Width, m);
            n.Height = std::max(n.Height, m);
        }
        if (keepRight) n.Left = R - n.Width;
        if (keepBottom) n.Top = B - n.Height;
    }
    return n;
}

}  // namespace area
