/*
 * Draws the skin pictures with QPainter instead of reading files. A catalogue, built once on first
 * use, maps each picture name to a logical size and a painting function. The states up, down, hot
 * and disabled share one drawing routine that picks its colours by TLook. Colours come from
 * TSchemeColour constants converted at paint time, so each drawing follows the scheme current when
 * it is made. DrawPicture looks a name up, makes a transparent image of the size times the scale
 * with that device pixel ratio, and lets the function paint in logical coordinates.
 */
#include "widgets/SkinArt.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>

namespace skin {

namespace {

using TPainterFn = std::function<void(QPainter&)>;

// Size is the picture's logical extent; Paint must stay inside it, since DrawPicture makes the
// image exactly that large.
struct TArt {
    QSize Size;  // logical pixels
    TPainterFn Paint;
};

// Element states share one drawing with different colours.
enum TLook { lkUp, lkDown, lkHot, lkDisabled };

// Keeps the hue, drops saturation to zero and raises lightness by 60, capped at 255. For example,
// lightness 100 becomes 160 and lightness 220 becomes 255.
QColor Disabled(const QColor& c) {
    QColor grey = QColor::fromHsl(c.hslHue(), 0, std::min(255, c.lightness() + 60));
    return grey;
}

void DrawRail(QPainter& p, const QColor& colour) {
    // A 4-pixel rail in the middle of a 12-pixel band: the band is what a click hits.
    p.fillRect(QRectF(0, 4, 16, 4), colour);
}

// The knob sits at (9, 11) in an 18 by 22 picture. Hot grows the radius from 7 to 8.
void Tick(QPainter& p, TLook look) {
    const QPointF centre(9, 11);
    const double radius = look == lkHot ? 8 : 7;
    // Soft shadow under the knob.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is shifted 1 pixel down. At radius 8 it reaches 8.5 around (9, 12), spanning x
    // 0.5 to 17.5 and y 3.5 to 20.5, so it stays inside the 18 by 22 picture.
    p.drawEllipse(centre + QPointF(0, 1), radius + 0.5, radius + 0.5);
    QColor ring = look == lkDown ? AccentDown : look == lkHot ? AccentHot : Accent;
    if (look == lkDisabled) ring = Disabled(Accent);
    p.setBrush(look == lkDown ? ring : QColor(Qt::white));
    p.setPen(QPen(ring, 2));
    // The ellipse is drawn at radius minus 1 with a 2-pixel pen, so the outer edge of the ring
    // lands on radius.
    p.drawEllipse(centre, radius - 1, radius - 1);
    if (look != lkDisabled) {
        p.setPen(Qt::NoPen);
        // The centre dot inverts the face: white on the filled down knob, ring-coloured on the
        // white face otherwise. Disabled knobs have no dot.
        p.setBrush(look == lkDown ? QColor(Qt::white) : ring);
        p.drawEllipse(centre, 2.5, 2.5);
    }
}

// A flag on a staff: the staff is on the segment's side (right for the start marker).
void SegmentMarker(QPainter& p, TLook look, bool start) {
    QColor colour = look == lkDown ? MarkerDown : look == lkHot ? MarkerHot : Marker;
    if (look == lkDisabled) colour = Disabled(Marker);
    // The start marker's staff is at x 7, filling x 6 to 8 at the right edge of its 8-wide
    // picture. The end marker's staff is at x 1, filling x 0 to 2 at the left edge.
    const double staff = start ? 7 : 1;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(staff - 1, 0, 2, 14));
    QPainterPath flag;
    const double tip = start ? 0 : 8;
    // The flag is a triangle on the lower half, from y 7 to 14, pointing away from the staff: to x
    // 0 for the start marker and to x 8 for the end marker.
    flag.moveTo(staff, 7);
    flag.lineTo(staff, 14);
    flag.lineTo(tip, 14);
    flag.closeSubpath();
    p.drawPath(flag);
}

// A round transport button with its symbol.
void TransportButton(QPainter& p, TLook look, const std::function<void(QPainter&)>& symbol) {
    // A 28-pixel circle inset by 2 in the 32 by 32 picture, which leaves room for the shadow drawn
    // 1 pixel lower.
    const QRectF circle(2, 2, 28, 28);
    QColor fill = look == lkDown ? AccentDown : look == lkHot ? AccentHot : Accent;
    if (look == lkDisabled) fill = Disabled(Accent);
    p.setPen(Qt::NoPen);
    // The pressed button casts a fainter shadow, alpha 20 against 35.
    p.setBrush(QColor(0, 0, 0, look == lkDown ? 20 : 35));
    p.drawEllipse(circle.translated(0, 1));
    p.setBrush(fill);
    p.drawEllipse(circle);
    // The brush is set to white before the symbol is drawn, so symbols that only draw shapes come
    // out white-filled on the button.
    p.setBrush(Qt::white);
    symbol(p);
}

void PlaySymbol(QPainter& p) {
    QPainterPath path;
    path.moveTo(13, 10);
    path.lineTo(22.5, 16);
    path.lineTo(13, 22);
    path.closeSubpath();
    // The triangle also gets a rounded white outline, which softens its corners.
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

void PauseSymbol(QPainter& p) {
    p.drawRoundedRect(QRectF(11.5, 10, 3.5, 12), 1, 1);
    p.drawRoundedRect(QRectF(17, 10, 3.5, 12), 1, 1);
}

void StopSymbol(QPainter& p) { p.drawRoundedRect(QRectF(11, 11, 10, 10), 1.5, 1.5); }

// Buttons of a title band, light on the dark band, in box.
void BandButton(QPainter& p, TLook look, bool close, const QRectF& box = QRectF(0, 0, 28, 24)) {
    // Up and disabled buttons draw only the glyph. Hot and pressed buttons add a rounded backing:
    // red for close, translucent white for minimise.
    if (look == lkHot || look == lkDown) {
        QColor back = close ? QColor(0xdc, 0x26, 0x26) : QColor(255, 255, 255, 40);
        if (look == lkDown) back = close ? QColor(0xb9, 0x1c, 0x1c) : QColor(255, 255, 255, 70);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    }
    // Disabled lowers the glyph's alpha from 230 to 90.
    p.setPen(QPen(QColor(255, 255, 255, look == lkDisabled ? 90 : 230), 1.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    if (close) {
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
    } else {
        // The minimise bar is 9 pixels wide, half a pixel below the box's centre.
        p.drawLine(c + QPointF(-4.5, 0.5), c + QPointF(4.5, 0.5));
    }
}

// The dark band behind a title, height high.
void Band(QPainter& p, const QRectF& area, double height) {
    // The gradient runs over height rather than over the area, so pieces of different widths cut
    // from the same band shade alike from top to bottom.
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, Header.lighter(118));
    gradient.setColorAt(1, Header);
    p.fillRect(area, gradient);
}

void HeadBack(QPainter& p) {
    // An 8 by 36 tile with a faint 1-pixel rule on its last row.
    Band(p, QRectF(0, 0, 8, 36), 36);
    p.fillRect(QRectF(0, 35, 8, 1), QColor(255, 255, 255, 25));
}

// A dialog's header piece: the band with a faint light edge along the top.
void DialogHead(QPainter& p, double width) {
    Band(p, QRectF(0, 0, width, kDialogHeadHeight), kDialogHeadHeight);
    p.fillRect(QRectF(0, 0, width, 1), QColor(255, 255, 255, 30));
}

// A dialog's header button: the band under the button picture, so the picture is whole.
void DialogButton(QPainter& p, TLook look, bool close) {
    const QSizeF size = kDialogButtonSize;
    DialogHead(p, size.width());
    // The button box is the band size less 4 in height, moved down 2. For 30 by 28 that is (0, 2,
    // 30, 24), so the hot backing sits inside the band.
    BandButton(p, look, close, QRectF(QPointF(0, 2), size - QSizeF(0, 4)));
}

// Shown in the video panel while a file without pictures plays.
void Music(QPainter& p) {
    // The tile is inset 4 pixels in the 96 by 96 picture.
    const QRectF tile(4, 4, 88, 88);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, AccentHot);
    gradient.setColorAt(1, QColor(0x7c, 0x3a, 0xed));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, 20, 20);
    p.setBrush(Qt::white);
    // Two note heads with stems rising from their right edges, joined by a slanted beam.
    p.drawEllipse(QRectF(26, 58, 16, 12));
    p.drawEllipse(QRectF(54, 52, 16, 12));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(40, 64), QPointF(40, 28));
    p.drawLine(QPointF(68, 58), QPointF(68, 22));
    p.setPen(Qt::NoPen);
    QPainterPath beam;
    beam.moveTo(38, 26);
    beam.lineTo(70, 20);
    beam.lineTo(70, 29);
    beam.lineTo(38, 35);
    beam.closeSubpath();
    p.drawPath(beam);
}

// The file list's header band: light, with a rule under it.
void ListHead(QPainter& p) {
    // Local light and dark pairs. The band reads light on the light scheme and dark on the dark
    // one, while Rail draws the rule on its last row.
    constexpr TSchemeColour top{0xffffffff, 0xff2a303c}, bottom{0xffeef1f5, 0xff222732};
    QLinearGradient gradient(0, 0, 0, 26);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(QRectF(0, 0, 8, 26), gradient);
    p.fillRect(QRectF(0, 25, 8, 1), Rail);
}

// The file list's small icons: file, merge group, segment, audio.
void ListIcon(QPainter& p, int kind) {
    // kind indexes this array: 0 file, 1 merge group, 2 segment, 3 audio.
    const QColor colours[] = {Accent, QColor(0x7c, 0x3a, 0xed), Marker, QColor(0x7c, 0x3a, 0xed)};
    // Each kind draws its own shape in its array colour.
    const QColor colour = colours[kind];
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Audio is two eighth notes: two heads, two stems and a beam along their tops.
    if (kind == 3) {
        p.drawEllipse(QRectF(2.5, 10.5, 5, 4));
        p.drawEllipse(QRectF(9.5, 9, 5, 4));
        p.drawRect(QRectF(6.5, 3, 1.5, 9.5));
        p.drawRect(QRectF(13.5, 1.5, 1.5, 9.5));
        QPainterPath beam;
        beam.moveTo(6.5, 3);
        beam.lineTo(15, 1.5);
        beam.lineTo(15, 4);
        beam.lineTo(6.5, 5.5);
        beam.closeSubpath();
        p.drawPath(beam);
        return;
    }
    if (kind == 1) {
        // Two clips joined into one.
        p.setBrush(colour.lighter(140));
        // The back clip is lighter, and the front clip overlaps its lower right.
        p.drawRoundedRect(QRectF(1, 1.5, 10, 8), 2, 2);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(5, 6.5, 10, 8), 2, 2);
        return;
    }
    // A film frame; a segment is a shorter piece of one.
    const QRectF frame = kind == 2 ? QRectF(3, 3, 10, 10) : QRectF(1, 3, 14, 10);
    p.drawRoundedRect(frame, 2, 2);
    p.setBrush(Qt::white);
    // Holes every 3 pixels along the top and bottom edges. The 14-wide file frame from x 1 to 15
    // gets holes at 3, 6, 9 and 12. The 10-wide segment frame from x 3 to 13 gets holes at 5, 8
    // and 11.
    for (double x = frame.left() + 2; x < frame.right() - 1; x += 3) {
        p.drawRect(QRectF(x, frame.top() + 1.5, 1.5, 1.5));
        p.drawRect(QRectF(x, frame.bottom() - 3, 1.5, 1.5));
    }
}

// The function-local static is built on first call and shared afterwards; C++ guarantees the
// initialisation runs once even across threads.
const std::map<QString, TArt>& Catalogue() {
    static const std::map<QString, TArt> art = [] {
        std::map<QString, TArt> m;
        m["Track"] = {{16, 12}, [](QPainter& p) { DrawRail(p, Rail); }};
        m["MoveTrack"] = {{16, 12}, [](QPainter& p) { DrawRail(p, Accent); }};
        const std::pair<const char*, TLook> looks[] = {
            {"Up", lkUp}, {"Down", lkDown}, {"Hot", lkHot}, {"Disabled", lkDisabled}};
        // Each state suffix yields one entry per element family, such as TickHot and btnPlayDown.
        for (const auto& [suffix, look] : looks) {
            const QString s = QString::fromLatin1(suffix);
            // The state is copied into a local so each lambda captures its own value.
            const TLook l = look;
            m["Tick" + s] = {{18, 22}, [l](QPainter& p) { Tick(p, l); }};
            m["SegmentStart" + s] = {{8, 14}, [l](QPainter& p) { SegmentMarker(p, l, true); }};
            m["SegmentEnd" + s] = {{8, 14}, [l](QPainter& p) { SegmentMarker(p, l, false); }};
            m["btnPlay" + s] = {{32, 32}, [l](QPainter& p) { TransportButton(p, l, PlaySymbol); }};
            m["btnPause" + s] = {{32, 32}, [l](QPainter& p) { TransportButton(p, l, PauseSymbol); }};
            m["btnStop" + s] = {{32, 32}, [l](QPainter& p) { TransportButton(p, l, StopSymbol); }};
            m["btnClose" + s] = {{28, 24}, [l](QPainter& p) { BandButton(p, l, true); }};
            m["btnMinimize" + s] = {{28, 24}, [l](QPainter& p) { BandButton(p, l, false); }};
        }
        // HeadBack is stored as the function itself; its signature already matches TPainterFn.
        m["HeadBack"] = {{8, 36}, HeadBack};
        // The dialog frame: header pieces, a hairline border on the other sides, header buttons.
        for (const char* head : {"head_Left", "head_mid", "head_right"})
            m[head] = {{8, kDialogHeadHeight}, [](QPainter& p) { DialogHead(p, 8); }};
        const std::pair<const char*, QSize> edges[] = {
            {"Top_Left", {1, 1}},  {"top_mid", {8, 1}},     {"top_right", {1, 1}},  {"mid_left", {1, 8}},
            {"mid_right", {1, 8}}, {"bottom_left", {1, 1}}, {"bottom_mid", {8, 1}}, {"bottom_right", {1, 1}}};
        // The border pieces are solid fills of DialogBorder at their listed sizes; corners are 1
        // by 1 and the stretched sides are 8 long.
        for (const auto& [edge, size] : edges)
            m[edge] = {size, [size](QPainter& p) { p.fillRect(QRect(QPoint(), size), DialogBorder); }};
        // The dialog buttons have no disabled state, unlike the title band buttons above.
        const std::pair<const char*, TLook> buttonLooks[] = {{"up", lkUp}, {"hot", lkHot}, {"down", lkDown}};
        for (const auto& [suffix, look] : buttonLooks) {
            const TLook l = look;
            m[QStringLiteral("close_") + suffix] = {kDialogButtonSize,
                                                    [l](QPainter& p) { DialogButton(p, l, true); }};
            m[QStringLiteral("min_") + suffix] = {kDialogButtonSize,
                                                  [l](QPainter& p) { DialogButton(p, l, false); }};
        }
        m["Music"] = {{96, 96}, Music};
        m["ListHead"] = {{8, 26}, ListHead};
        const char* const listIcons[] = {"ListIconFile", "ListIconMerge", "ListIconSegment", "ListIconAudio"};
        // The index is captured so each icon lambda draws its own kind.
        for (int i = 0; i < 4; ++i) m[listIcons[i]] = {{16, 16}, [i](QPainter& p) { ListIcon(p, i); }};
        return m;
    }();
    return art;
}

}  // namespace

// Names come out in the map's key order, not in the order they were added.
QStringList PictureNames() {
    QStringList names;
    for (const auto& [name, art] : Catalogue()) names << name;
    return names;
}

// Unknown names and scales below 1 give a null image. For btnPlayUp at scale 2, the result is a 64
// by 64 image with device pixel ratio 2, on which the painter still draws in 32 by 32 coordinates.
QImage DrawPicture(const QString& name, int scale) {
    const auto found = Catalogue().find(name);
    if (found == Catalogue().end() || scale < 1) return QImage();
    const TArt& art = found->second;
    QImage image(art.Size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // Filling with transparent is needed because a new QImage's pixels are uninitialised.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    art.Paint(p);
    p.end();
    return image;
}

}  // namespace skin
