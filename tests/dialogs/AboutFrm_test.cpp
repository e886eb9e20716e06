/*
 * Drives the About window offscreen: its caption and version texts, and the ways it closes: a
 * click on it, the OK button, Enter and Escape. A window shown while disabled stays open after a
 * click and keeps its OK button hidden. The keyboard cases wait for the window to become active,
 * since key presses go to the focused widget.
 */
#include "dialogs/AboutFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

TEST(AboutFrm, CaptionAndVersionText) {
    TAboutfrm about;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.lblCaption->text(), "About");
    // The expected text is built from the build's version macros, so the test follows any version
    // change.
    EXPECT_EQ(TAboutfrm::VersionText(), QString::asprintf("Version %d.%d.%d", ZORBIN_VERSION_MAJOR,
                                                          ZORBIN_VERSION_MINOR, ZORBIN_VERSION_RELEASE));
    about.show();
    // The label is read only after show.
    EXPECT_EQ(about.lblVersion->text(), TAboutfrm::VersionText());
    EXPECT_EQ(about.lblProduct->text(), "Halvane Zorbin");
}

TEST(AboutFrm, ClickOnThePictureCloses) {
    TAboutfrm about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.lblVersion, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutFrm, DisabledWindowIgnoresClicks) {
    TAboutfrm about;
    about.setEnabled(false);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    // A point inside the window body; a disabled window takes no mouse input, so it stays visible.
    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, QPoint(20, 100));
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(about.btnOK->isVisible()) << "the splash has no button";
}

TEST(AboutFrm, OkButtonAndKeysClose) {
    const struct {
        const char* Name;
        std::function<void(TAboutfrm&)> Act;
    } cases[] = {
        {"OK clicked", [](TAboutfrm& about) { QTest::mouseClick(about.btnOK, Qt::LeftButton); }},
        {"Enter", [](TAboutfrm&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Escape", [](TAboutfrm& about) { QTest::keyClick(&about, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        TAboutfrm about;
        about.show();
        // Enter is sent to QApplication::focusWidget(), which is null until the window is active,
        // so each case activates the window and waits first.
        about.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&about)) << c.Name;
        ASSERT_TRUE(about.btnOK->isVisible()) << c.Name;
        c.Act(about);
        EXPECT_FALSE(about.isVisible()) << c.Name;
    }
}
