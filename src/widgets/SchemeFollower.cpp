/*
 * Keeps the application's colours in step with the desktop portal's color-scheme setting. The
 * constructor subscribes to the portal's SettingChanged signal on the session bus.
 * PortalSettingChanged filters and unwraps the value, then passes Light or Dark to Follow. Follow
 * applies the palette, rebuilds every style sheet registered through SetSchemeStyleSheet, runs
 * Restyle and repaints the top-level windows.
 */
#include "widgets/SchemeFollower.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QWidget>

namespace {

// The property that keeps a widget's light style sheet.
constexpr char kLightStyle[] = "zorbinLightStyle";

}  // namespace

TSchemeFollower::TSchemeFollower(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing is subscribed, and the scheme then changes only through direct
    // Follow calls.
    if (!bus.isConnected()) return;
    // No portal on the bus: the connection waits quietly for one that never comes.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                SLOT(PortalSettingChanged(QDBusMessage)));
}

void TSchemeFollower::PortalSettingChanged(const QDBusMessage& message) {
    // SettingChanged(namespace, key, value)
    const QVariantList arguments = message.arguments();
    // Only the appearance namespace's color-scheme key matters; every other setting the portal
    // announces is ignored.
    if (arguments.size() != 3 || arguments[0].toString() != QLatin1String("org.freedesktop.appearance") ||
        arguments[1].toString() != QLatin1String("color-scheme"))
        return;
    // The value can arrive wrapped in one or more D-Bus variants, so it is unwrapped until a plain
    // value remains.
    QVariant setting = arguments[2];
    while (setting.canConvert<QDBusVariant>()) setting = setting.value<QDBusVariant>().variant();
    bool ok = false;
    const uint preference = setting.toUInt(&ok);
    // A value that does not convert to an unsigned number is dropped without changing anything.
    if (!ok) return;
    // 1 prefers dark; 2 prefers light and 0 says nothing, which reads as light as well.
    Follow(preference == 1 ? TColorScheme::Dark : TColorScheme::Light);
}

void TSchemeFollower::Follow(TColorScheme scheme) {
    // When the variable names dark or light, the scheme passed in is replaced by
    // DesktopColorScheme's answer.
    const QByteArray forced = qgetenv("ZORBIN_COLOR_SCHEME").trimmed().toLower();
    if (forced == "dark" || forced == "light") scheme = DesktopColorScheme();
    // An unchanged scheme returns early, so repeated signals cost no restyle.
    if (scheme == CurrentColorScheme()) return;
    ApplyColorScheme(scheme);
    // Only widgets carrying the stored light sheet are restyled; sheets set any other way keep
    // their colours.
    for (QWidget* widget : QApplication::allWidgets()) {
        const QVariant light = widget->property(kLightStyle);
        if (light.isValid()) widget->setStyleSheet(SchemeStyleSheet(light.toString()));
    }
    if (Restyle) Restyle(scheme);
    // The repaint lets paint handlers that compare the scheme, such as TSkinButton's, reload their
    // pictures.
    for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}

void SetSchemeStyleSheet(QWidget* widget, const QString& lightStyle) {
    // The property is stored before the sheet is set so a later Follow can find and rebuild it.
    widget->setProperty(kLightStyle, lightStyle);
    widget->setStyleSheet(SchemeStyleSheet(lightStyle));
}
