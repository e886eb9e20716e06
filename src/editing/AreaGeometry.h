#pragma once

// The crop area editor's arithmetic as pure functions: which zone a press grabs and where a drag
// puts the rectangle.

namespace area {

// Numbered as the editor's zones always were (stored nowhere, but kept for readers of old notes).
enum TZone {
    zLeft = 0,
    zRight = 1,
    zTop = 2,
    zBottom = 3,
    zMove = 4,
    zTopLeft = 5,
    zTopRight = 6,
    zBottomLeft = 7,
    zBottomRight = 8
};

// How far from an edge or handle centre a press still grabs it (pixels).
constexpr int HitTolerance = 5;

// The zone at (x, y) inside a control of w × h; with the handles hidden everything moves.
TZone HitZone(int x, int y, int w, int h, bool handlesVisible);

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TBounds&) const = default;
};

struct TArea {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

struct TDrag {
    TZone Zone = zMove;
    TBounds Start;    // at mouse down
    TBounds Current;  // before this step
    int Dx = 0;       // cursor travel since mouse down
    int Dy = 0;
    double Scale = 0;  // locked height ÷ width; 0 = free
    int BorderFrameSize = 4;
    TArea Area;
};

// The smallest width and height a drag leaves.
inline int MinimumSide(int borderFrameSize) { return 6 * borderFrameSize; }

// The bounds after one drag step: the dragged edge or corner follows the cursor inside the area,
// the opposite one stays, a locked ratio is kept, and neither side goes below the minimum.
TBounds ApplyDrag(const TDrag& drag);

}  // namespace area
