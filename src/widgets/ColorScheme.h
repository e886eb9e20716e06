#pragma once

// Light or dark: the program follows the desktop. The application palette carries the choice, so
// every colour of the skin (SkinArt.h) and every window reads it from one place.

#include <QString>

enum class TColorScheme { Light, Dark };

// What the desktop asks for: ZORBIN_COLOR_SCHEME ("dark" or "light") wins, then the desktop
// portal's color-scheme setting, then the lightness of the platform theme's palette.
TColorScheme DesktopColorScheme();

// Puts the scheme's palette on the application (a Qt(Gui)Application must exist). Light on a
// light platform palette leaves the palette as the platform made it.
void ApplyColorScheme(TColorScheme scheme);

// The scheme the application palette shows now; light without an application.
TColorScheme CurrentColorScheme();
inline bool IsDarkScheme() { return CurrentColorScheme() == TColorScheme::Dark; }

// A window's style sheet written for the light scheme, with its light colours swapped for their
// dark counterparts when the scheme is dark.
QString SchemeStyleSheet(const QString& lightStyle);
