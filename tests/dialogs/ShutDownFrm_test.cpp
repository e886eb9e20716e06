#include "dialogs/ShutDownFrm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "dialogs/RecordedShutdown.h"

TEST(ShutDownFrm, CountsDownFromThirtyAndRequestsOnTheLastTick) {
    TRecordedShutdown shutdown;
    TShutDownFrm frm(shutdown);
    frm.show();
    EXPECT_EQ(frm.windowTitle(), "Information");
    EXPECT_EQ(frm.lblInfo->text(), "Your computer will shut down after 30 seconds.");
    EXPECT_TRUE(frm.tmrCountdown->isActive());
    EXPECT_EQ(frm.tmrCountdown->interval(), 1000);
    for (int tick = 1; tick < 30; ++tick) {
        frm.Tick();
        EXPECT_EQ(frm.lblInfo->text(), TShutDownFrm::CountdownText(30 - tick));
        EXPECT_EQ(shutdown.Requests, 0) << tick;
    }
    frm.Tick();
    EXPECT_EQ(frm.lblInfo->text(), "Your computer will shut down after 0 seconds.");
    EXPECT_EQ(shutdown.Requests, 1);
    EXPECT_FALSE(frm.tmrCountdown->isActive());
    EXPECT_TRUE(frm.isVisible());  // the request itself does not close the window
    frm.Tick();
    EXPECT_EQ(shutdown.Requests, 1);
}

TEST(ShutDownFrm, TimerDrivesTheCountdown) {
    TRecordedShutdown shutdown;
    TShutDownFrm frm(shutdown);
    frm.show();
    frm.tmrCountdown->setInterval(1);
    for (int i = 0; i < 500 && shutdown.Requests == 0; ++i) QTest::qWait(10);
    EXPECT_EQ(shutdown.Requests, 1);
    EXPECT_EQ(frm.Ticks(), 30);
}

TEST(ShutDownFrm, ShutDownButtonRequestsAtOnce) {
    TRecordedShutdown shutdown;
    TShutDownFrm frm(shutdown);
    frm.show();
    frm.Tick();
    QTest::mouseClick(frm.btnShutDown, Qt::LeftButton);
    EXPECT_EQ(shutdown.Requests, 1);
}

TEST(ShutDownFrm, CancelAtAnyTickEndsWithCancelAndNoRequest) {
    for (const char* control : {"btncancel", "btnclose"}) {
        for (int ticks : {0, 1, 15, 29}) {
            TRecordedShutdown shutdown;
            TShutDownFrm frm(shutdown);
            frm.show();
            for (int i = 0; i < ticks; ++i) frm.Tick();
            QTest::mouseClick(frm.findChild<QAbstractButton*>(control), Qt::LeftButton);
            EXPECT_EQ(frm.result(), QDialog::Rejected) << control << ticks;
            EXPECT_FALSE(frm.isVisible());
            EXPECT_FALSE(frm.tmrCountdown->isActive());
            EXPECT_EQ(shutdown.Requests, 0);
        }
    }
}
