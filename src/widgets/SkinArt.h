#pragma once

// The skin pictures of the windows, drawn in code: the skin tool writes them under skin/Form at
// build time, and a control whose picture is missing paints the same picture itself.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include "widgets/ColorScheme.h"

namespace skin {

// A colour of the theme in its light and its dark form; it reads as the one the application's
// scheme shows, so code that paints with it follows the desktop.
struct TSchemeColour {
    QRgb Light;
    QRgb Dark;

    QColor Colour() const { return QColor::fromRgba(IsDarkScheme() ? Dark : Light); }
    operator QColor() const { return Colour(); }
    QColor lighter(int factor = 150) const { return Colour().lighter(factor); }
    QString name() const { return Colour().name(); }
};

// The theme's colours.
inline constexpr TSchemeColour Accent{0xff2563eb, 0xff2563eb};
inline constexpr TSchemeColour AccentHot{0xff3b82f6, 0xff3b82f6};
inline constexpr TSchemeColour AccentDown{0xff1d4ed8, 0xff1d4ed8};
inline constexpr TSchemeColour Rail{0xffd4d9e1, 0xff3a4250};
inline constexpr TSchemeColour Marker{0xfff59e0b, 0xfff59e0b};
inline constexpr TSchemeColour MarkerHot{0xfffbbf24, 0xfffbbf24};
inline constexpr TSchemeColour MarkerDown{0xffd97706, 0xffd97706};
inline constexpr TSchemeColour Ink{0xff1f2937, 0xffe5e7eb};
inline constexpr TSchemeColour Muted{0xff6b7280, 0xff9ca3af};
inline constexpr TSchemeColour Surface{0xfff5f7fa, 0xff1f2430};
inline constexpr TSchemeColour Header{0xff1e293b, 0xff111827};
inline constexpr TSchemeColour DialogBorder{0xffb8c1ce, 0xff4b5563};
// Fields, lists and tiles: white on the light scheme.
inline constexpr TSchemeColour Base{0xffffffff, 0xff171b23};
// The main window's body and its lighter bands, and the rules between them.
inline constexpr TSchemeColour Body{0xfff3f5f9, 0xff1a1e27};
inline constexpr TSchemeColour Band{0xfffafbfd, 0xff212632};
inline constexpr TSchemeColour BandRule{0xffdde2ea, 0xff343b48};
// A selected tile's fill.
inline constexpr TSchemeColour SelectedFill{0xffdbeafe, 0xff1e3a8a};

// The dialog frame's header band and the size of its buttons (close, minimise).
inline constexpr int kDialogHeadHeight = 28;
inline constexpr QSize kDialogButtonSize(30, 28);

// Names of every picture (without ".png"), e.g. "Track", "TickHot", "btnPlayUp".
QStringList PictureNames();
// The picture drawn at scale (1 or 2: device pixels per logical pixel), its device pixel ratio
// set; a null image for an unknown name.
QImage DrawPicture(const QString& name, int scale);

}  // namespace skin
