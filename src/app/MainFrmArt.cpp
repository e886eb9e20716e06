/*
 * Draws the main window's icons with QPainter instead of loading image files. MainFrmIcon looks a
 * name up in DrawingOf to get a drawing function, then wraps it in TDrawnIconEngine. The engine
 * scales the 24 x 24 grid to whatever rectangle or pixmap size Qt asks for, and chooses the ink.
 * An unknown name gives a null icon.
 */
#include "app/MainFrmArt.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "widgets/SkinArt.h"

namespace {

using TDraw = std::function<void(QPainter&, const QColor& ink)>;

// Every drawing is made on a 24 x 24 grid and scaled to the icon's size.
void Add(QPainter& p, const QColor& ink) {
    // A 1.8 pen on the 24 grid keeps strokes near 2 px at 24 px, and they grow in step with larger
    // sizes.
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 4, 14, 16), 2, 2);
    p.drawLine(QPointF(7, 9), QPointF(13, 9));
    p.drawLine(QPointF(7, 13), QPointF(11, 13));
    // The disc uses the accent colour, not the ink, so it keeps its colour when disabled and is
    // only dimmed by the engine's opacity.
    p.setBrush(skin::Accent.Colour());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(17.5, 17.5), 5.5, 5.5);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17.5, 15), QPointF(17.5, 20));
    p.drawLine(QPointF(15, 17.5), QPointF(20, 17.5));
}

void Clip(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(6.5, 17.5), 3, 3);
    p.drawEllipse(QPointF(17.5, 17.5), 3, 3);
    // Each blade starts at its ring's rim rather than its centre, so no stroke runs through a
    // ring.
    p.drawLine(QPointF(8.5, 15.3), QPointF(18, 4));
    p.drawLine(QPointF(15.5, 15.3), QPointF(6, 4));
}

void Edit(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath pen;
    pen.moveTo(5, 19);
    pen.lineTo(6, 15);
    pen.lineTo(16, 5);
    pen.lineTo(19, 8);
    pen.lineTo(9, 18);
    // Closing the path joins the tip at (5, 19) back to (9, 18), giving the pencil a solid point.
    pen.closeSubpath();
    p.drawPath(pen);
    // This is the band across the pencil near its top end; the line at 399 is the ground it writes
    // on.
    p.drawLine(QPointF(13.5, 7.5), QPointF(16.5, 10.5));
    p.drawLine(QPointF(12, 20), QPointF(20, 20));
}

void Duplicate(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
    // The back sheet is an open outline that stops just short of the front square, which starts at
    // 8, so it reads as lying behind it.
    p.drawPolyline(
        QPolygonF({QPointF(16, 5), QPointF(16, 4), QPointF(4, 4), QPointF(4, 16), QPointF(5, 16)}));
}

// Two parts that become one.
void Merge(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4, 5), QPointF(11, 12), QPointF(4, 19)}));
    p.drawLine(QPointF(11, 12), QPointF(20, 12));
    p.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(20, 12), QPointF(16, 16)}));
}

void Remove(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    p.drawLine(QPointF(9.5, 7), QPointF(10, 4));
    p.drawLine(QPointF(10, 4), QPointF(14, 4));
    p.drawLine(QPointF(14, 4), QPointF(14.5, 7));
    // The bin's path is left open at the top, because the lid line at 422 already closes it.
    QPainterPath bin;
    bin.moveTo(6, 7);
    bin.lineTo(7, 20);
    bin.lineTo(17, 20);
    bin.lineTo(18, 7);
    p.drawPath(bin);
    p.drawLine(QPointF(10, 11), QPointF(10, 16));
    p.drawLine(QPointF(14, 11), QPointF(14, 16));
}

void Camera(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.moveTo(3, 8);
    body.lineTo(7, 8);
    body.lineTo(9, 5);
    body.lineTo(15, 5);
    body.lineTo(17, 8);
    body.lineTo(21, 8);
    body.lineTo(21, 19);
    body.lineTo(3, 19);
    body.closeSubpath();
    p.drawPath(body);
    p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
}

void Folder(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath folder;
    folder.moveTo(3, 6);
    folder.lineTo(9, 6);
    folder.lineTo(11, 8);
    folder.lineTo(21, 8);
    folder.lineTo(21, 19);
    folder.lineTo(3, 19);
    folder.closeSubpath();
    p.drawPath(folder);
}

void Minimize(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 12.5), QPointF(17, 12.5));
}

void Maximize(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7, 7, 10, 10), 1.5, 1.5);
}

void Restore(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6, 9, 9, 9), 1.5, 1.5);
    // Drawn the same way as Duplicate's back sheet: the rear square stops short of the front one.
    p.drawPolyline(
        QPolygonF({QPointF(9, 7), QPointF(9, 6), QPointF(18, 6), QPointF(18, 15), QPointF(17, 15)}));
}

void Close(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7.5, 7.5), QPointF(16.5, 16.5));
    p.drawLine(QPointF(16.5, 7.5), QPointF(7.5, 16.5));
}

// The logo ignores the ink, so the light flag and the disabled ink have no effect on it. When
// disabled it is only faded by the 0.55 opacity.
void Logo(QPainter& p, const QColor&) {
    QLinearGradient gradient(QPointF(2, 2), QPointF(22, 22));
    gradient.setColorAt(0, skin::AccentHot);
    gradient.setColorAt(1, QColor(0x7c, 0x3a, 0xed));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(2, 2, 20, 20), 6, 6);
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(9.5, 7.5);
    play.lineTo(17, 12);
    play.lineTo(9.5, 16.5);
    play.closeSubpath();
    p.drawPath(play);
}

// An empty function for any other name is what MainFrmIcon tests in order to return a null icon.
TDraw DrawingOf(const QString& name) {
    if (name == "add") return Add;
    if (name == "clip") return Clip;
    if (name == "edit") return Edit;
    if (name == "duplicate") return Duplicate;
    if (name == "remove") return Remove;
    if (name == "merge") return Merge;
    if (name == "camera") return Camera;
    if (name == "folder") return Folder;
    if (name == "minimize") return Minimize;
    if (name == "maximize") return Maximize;
    if (name == "restore") return Restore;
    if (name == "close") return Close;
    if (name == "logo") return Logo;
    return {};
}

// Paints the drawing at whatever size and density it is asked for, so it stays sharp at 2x.
class TDrawnIconEngine : public QIconEngine {
public:
    TDrawnIconEngine(TDraw draw, bool light) : draw_(std::move(draw)), light_(light) {}

    // A disabled icon is faded twice: once by the lighter ink chosen here, and again by the 0.55
    // opacity set below.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor ink = light_ ? QColor(255, 255, 255, 230) : skin::Ink;
        constexpr skin::TSchemeColour disabledInk{0xffb0b6c0, 0xff6b7280};
        if (mode == QIcon::Disabled) ink = light_ ? QColor(255, 255, 255, 90) : disabledInk.Colour();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Translating and then scaling maps grid units onto the rectangle. For example, a 48 x 48
        // rectangle gives a scale of 2, so grid point (12, 12) lands at (24, 24) from its corner.
        // save and restore hand the caller's painter back unchanged.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        if (mode == QIcon::Disabled) painter->setOpacity(0.55);
        draw_(*painter, ink);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // The buffer holds size times scale device pixels, but its device pixel ratio lets paint work
    // in logical units. For example, 16 x 16 at scale 2 is a 32 x 32 pixmap, painted through a 16
    // x 16 rectangle. The transparent fill is needed because a new QPixmap's contents are
    // undefined.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    // Qt clones the engine when an icon is detached, so the copy needs the same drawing and the
    // same light flag.
    QIconEngine* clone() const override { return new TDrawnIconEngine(draw_, light_); }

private:
    TDraw draw_;
    bool light_;
};

}  // namespace

QIcon MainFrmIcon(const QString& name) {
    TDraw draw = DrawingOf(name);
    if (!draw) return QIcon();
    // Only the four title-band buttons get the light ink, because they sit on the coloured title
    // band.
    const bool light = name == "minimize" || name == "maximize" || name == "restore" || name == "close";
    return QIcon(new TDrawnIconEngine(std::move(draw), light));
}
