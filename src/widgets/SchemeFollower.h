#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "widgets/ColorScheme.h"

class QDBusMessage;

// Follows the desktop's light or dark choice while the program runs: listens to the desktop
// portal's SettingChanged signal and, when its color-scheme changes, puts the new palette on the
// application, swaps the colours of every style sheet set through SetSchemeStyleSheet and lets
// Restyle dress the open windows again (their skin pictures). ZORBIN_COLOR_SCHEME, when set, keeps
// the scheme it names. Lives as long as the program's windows; one per program.
class TSchemeFollower : public QObject {
    Q_OBJECT
public:
    explicit TSchemeFollower(QObject* parent = nullptr);

    // What the window layers add after the palette and style sheets changed (the dialogs' frame
    // pictures); called with the new scheme.
    std::function<void(TColorScheme)> Restyle;

    // Shows scheme on every open window; what a change of the desktop's setting calls.
    void Follow(TColorScheme scheme);

private slots:
    void PortalSettingChanged(const QDBusMessage& message);
};

// Sets lightStyle on widget through SchemeStyleSheet and keeps it, so a later change of scheme
// sets it again with the other colours.
void SetSchemeStyleSheet(class QWidget* widget, const QString& lightStyle);
