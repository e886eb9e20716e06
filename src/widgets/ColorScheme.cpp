#include "widgets/ColorScheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QStyle>
#include <optional>

namespace {

// Below this lightness a window colour reads as dark.
constexpr int kDarkLightness = 128;
// The portal answers at once or not at all; a start-up never waits longer than this for it.
constexpr int kPortalTimeoutMs = 300;

bool IsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < kDarkLightness; }

// The freedesktop portal's color-scheme: 1 prefers dark, 2 prefers light, 0 (or no answer) says nothing.
std::optional<TColorScheme> PortalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Read wraps the value in one or two variants.
    QVariant value = reply.arguments().constFirst();
    while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint preference = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (preference == 1) return TColorScheme::Dark;
    if (preference == 2) return TColorScheme::Light;
    return std::nullopt;
}

QPalette DarkPalette() {
    const QColor window(0x1f, 0x24, 0x30), base(0x26, 0x2c, 0x38), text(0xe5, 0xe7, 0xeb);
    const QColor button(0x2a, 0x30, 0x3c), disabledText(0x6b, 0x72, 0x80);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x1c, 0x21, 0x2b));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xf8, 0x71, 0x71));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x25, 0x63, 0xeb));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x60, 0xa5, 0xfa));
    p.setColor(QPalette::LinkVisited, QColor(0xa7, 0x8b, 0xfa));
    p.setColor(QPalette::Light, QColor(0x3a, 0x42, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x30, 0x37, 0x44));
    p.setColor(QPalette::Mid, QColor(0x26, 0x2c, 0x37));
    p.setColor(QPalette::Dark, QColor(0x11, 0x14, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

// Light colours of the windows' style sheets and their dark counterparts. Whole declarations come
// before bare colours, so a colour that is text in one place and a fill in another maps right.
struct TSwap {
    const char* Light;
    const char* Dark;
};
constexpr TSwap kSwaps[] = {
    {"color: #1d4ed8", "color: #bfdbfe"},
    {"background: white", "background: #1b2029"},
    {"#1f2937", "#e5e7eb"},  // text
    {"#374151", "#d1d5db"},  // secondary text
    {"#a0a7b3", "#6b7280"},  // disabled text
    {"#dbe6fb", "#1e3a8a"},  // selected item
    {"#e5ecf8", "#2b3445"},  // hover
    {"#d3def3", "#344056"},  // pressed
    {"#c9d1dd", "#3f4756"},  // control border
    {"#dde2ea", "#343b48"},  // frame border
    {"#f1f3f6", "#232833"},  // disabled fill
    {"#b9c6dc", "#33415c"},  // disabled main action
    {"#eef2f8", "#8b95a7"},  // its text
    {"#fbfbfb", "#2c323d"},  // list header, top
    {"#dcdcdc", "#232833"},  // list header, bottom
    {"#c0c0c0", "#404756"},  // list header rules
    {"#fffbe6", "#3a3320"},  // a field being edited in place
    {"#eef1f5", "#262b35"},  // a read-only field
    {"#4b5563", "#b6bdc9"},  // its text
};

}  // namespace

TColorScheme DesktopColorScheme() {
    const QByteArray forced = qgetenv("ZORBIN_COLOR_SCHEME").trimmed().toLower();
    if (forced == "dark") return TColorScheme::Dark;
    if (forced == "light") return TColorScheme::Light;
    if (const std::optional<TColorScheme> portal = PortalColorScheme()) return *portal;
    return qGuiApp && IsDark(QGuiApplication::palette()) ? TColorScheme::Dark : TColorScheme::Light;
}

void ApplyColorScheme(TColorScheme scheme) {
    if (!qGuiApp) return;
    if (scheme == TColorScheme::Dark) {
        QGuiApplication::setPalette(DarkPalette());
        return;
    }
    if (!IsDark(QGuiApplication::palette())) return;
    // A dark platform palette the user overrode: the style's own light one.
    QPalette light = qobject_cast<QApplication*>(qGuiApp) && QApplication::style()
                         ? QApplication::style()->standardPalette()
                         : QPalette(Qt::white);
    if (IsDark(light)) light = QPalette(QColor(0xef, 0xef, 0xef));
    QGuiApplication::setPalette(light);
}

TColorScheme CurrentColorScheme() {
    return qGuiApp && IsDark(QGuiApplication::palette()) ? TColorScheme::Dark : TColorScheme::Light;
}

QString SchemeStyleSheet(const QString& lightStyle) {
    if (!IsDarkScheme()) return lightStyle;
    QString style = lightStyle;
    for (const TSwap& swap : kSwaps)
        style.replace(QLatin1String(swap.Light), QLatin1String(swap.Dark), Qt::CaseInsensitive);
    return style;
}
