// The desktop's portal announcing a new colour scheme on a private session bus: the program's
// palette and the style sheets set through the follower change with it, and other settings pass.
#include "widgets/SchemeFollower.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A session bus of the test's own, so no desktop's settings are read or changed.
class PrivateBus {
public:
    PrivateBus() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return;
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(5000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(kName);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QString Address() const { return address_; }
    static constexpr const char* kName = "portal";

private:
    QProcess daemon_;
    QString address_;
};

void Announce(QDBusConnection& bus, const QString& group, const QString& key, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
    ASSERT_TRUE(bus.send(signal));
}

}  // namespace

TEST(SchemeFollower, ThePortalsSignalTurnsTheOpenWindowsDarkAndLight) {
    PrivateBus daemon;
    if (daemon.Address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    // Before anything asks for the session bus: the follower listens on the private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.Address().toUtf8());
    qunsetenv("ZORBIN_COLOR_SCHEME");
    QDBusConnection portal = QDBusConnection::connectToBus(daemon.Address(), PrivateBus::kName);
    ASSERT_TRUE(portal.isConnected());
    ApplyColorScheme(TColorScheme::Light);

    QLabel label("Zorbin");
    SetSchemeStyleSheet(&label, "color: #1f2937; background: white");
    label.show();
    int restyled = 0;
    TSchemeFollower follower;
    follower.Restyle = [&restyled](TColorScheme) { ++restyled; };

    // Another setting, or the scheme of another group, changes nothing.
    Announce(portal, "org.freedesktop.appearance", "accent-color", 1);
    Announce(portal, "org.gnome.desktop.interface", "color-scheme", 1);
    QTest::qWait(200);
    EXPECT_EQ(CurrentColorScheme(), TColorScheme::Light);
    EXPECT_EQ(restyled, 0);

    Announce(portal, "org.freedesktop.appearance", "color-scheme", 1);
    EXPECT_TRUE(WaitFor([] { return CurrentColorScheme() == TColorScheme::Dark; }));
    EXPECT_EQ(label.styleSheet(), "color: #e5e7eb; background: #1b2029");
    EXPECT_EQ(restyled, 1);

    Announce(portal, "org.freedesktop.appearance", "color-scheme", 2);
    EXPECT_TRUE(WaitFor([] { return CurrentColorScheme() == TColorScheme::Light; }));
    EXPECT_EQ(label.styleSheet(), "color: #1f2937; background: white");
    EXPECT_EQ(restyled, 2);
    ApplyColorScheme(TColorScheme::Light);
}
