#pragma once

// The skin pictures of the windows, drawn in code: the skin tool writes them under skin/Form at
// build time, and a control whose picture is missing paints the same picture itself.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace skin {

// The theme's colours.
inline const QColor Accent(0x25, 0x63, 0xeb);
inline const QColor AccentHot(0x3b, 0x82, 0xf6);
inline const QColor AccentDown(0x1d, 0x4e, 0xd8);
inline const QColor Rail(0xd4, 0xd9, 0xe1);
inline const QColor Marker(0xf5, 0x9e, 0x0b);
inline const QColor MarkerHot(0xfb, 0xbf, 0x24);
inline const QColor MarkerDown(0xd9, 0x77, 0x06);
inline const QColor Ink(0x1f, 0x29, 0x37);
inline const QColor Muted(0x6b, 0x72, 0x80);
inline const QColor Surface(0xf5, 0xf7, 0xfa);
inline const QColor Header(0x1e, 0x29, 0x3b);
inline const QColor DialogBorder(0xb8, 0xc1, 0xce);

// The dialog frame's header band and the size of its buttons (close, minimise).
inline constexpr int kDialogHeadHeight = 28;
inline constexpr QSize kDialogButtonSize(30, 28);

// Names of every picture (without ".png"), e.g. "Track", "TickHot", "btnPlayUp".
QStringList PictureNames();
// The picture drawn at scale (1 or 2: device pixels per logical pixel), its device pixel ratio
// set; a null image for an unknown name.
QImage DrawPicture(const QString& name, int scale);

}  // namespace skin
