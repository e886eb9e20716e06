/*
 * Tests for a countdown window that asks the system to shut down through a request object it is
 * given. TRecordedShutdown counts the requests and can hold back its answer until Answer() is
 * called. Most tests call Tick() by hand so the 30-second count runs instantly, and one lets the
 * window's own timer run it. The window must request exactly once, whether the count runs out or
 * Shut Down is pressed. The system's answer then decides whether the window stays up. The last
 * test drives TSystemShutdown with small programs and reads their exit status.
 */
#include "dialogs/ShutDownFrm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

#include "dialogs/RecordedShutdown.h"

// Ticks 1 to 29 each lower the shown number by one: tick 1 shows 29, tick 29 shows 1. None of them
// requests. Tick 30 shows 0, requests once and stops the timer.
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
    // A tick after the timer has stopped must not ask a second time, so Requests stays at 1.
    frm.Tick();
    EXPECT_EQ(shutdown.Requests, 1);
}

// Shrinking the interval to 1 ms lets the real timer run all the ticks. The loop polls at most 500
// × 10 ms = 5 s and stops as soon as a request is recorded.
TEST(ShutDownFrm, TimerDrivesTheCountdown) {
    TRecordedShutdown shutdown;
    TShutDownFrm frm(shutdown);
    frm.show();
    frm.tmrCountdown->setInterval(1);
    for (int i = 0; i < 500 && shutdown.Requests == 0; ++i) QTest::qWait(10);
    EXPECT_EQ(shutdown.Requests, 1);
    // Exactly 30 ticks shows that the timer stopped at the request and did not run on.
    EXPECT_EQ(frm.Ticks(), 30);
}

TEST(ShutDownFrm, ShutDownButtonRequestsAtOnce) {
    TRecordedShutdown shutdown;
    TShutDownFrm frm(shutdown);
    frm.show();
    // One tick first, so the button is pressed while the count is running; the request must not
    // wait for 0.
    frm.Tick();
    QTest::mouseClick(frm.btnShutDown, Qt::LeftButton);
    EXPECT_EQ(shutdown.Requests, 1);
}

TEST(ShutDownFrm, CancelAtAnyTickEndsWithCancelAndNoRequest) {
    // Both buttons are found by object name. The tick counts cover the start, one tick in, halfway
    // and the last tick before the request.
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

// The system's answer decides: a refusal ends the window so the batch can report; an accepted
// request keeps it up (the computer is going down), and nothing asks a second time.
TEST(ShutDownFrm, RefusalEndsTheWindowAcceptanceKeepsIt) {
    // Succeeds is the system's answer. AnswersLater holds that answer until Answer() is called.
    // ByButton presses Shut Down instead of running the count out.
    struct Case {
        const char* Name;
        bool Succeeds, AnswersLater, ByButton;
    } cases[] = {
        {"refused at once, countdown", false, false, false},
        {"refused later, countdown", false, true, false},
        {"refused later, Shut Down", false, true, true},
        {"accepted at once, Shut Down", true, false, true},
        {"accepted later, countdown", true, true, false},
    };
    for (const Case& c : cases) {
        TRecordedShutdown shutdown(c.Succeeds, c.AnswersLater);
        TShutDownFrm frm(shutdown);
        frm.show();
        if (c.ByButton) {
            QTest::mouseClick(frm.btnShutDown, Qt::LeftButton);
        } else {
            for (int tick = 0; tick < TShutDownFrm::CountdownSeconds; ++tick) frm.Tick();
        }
        EXPECT_EQ(shutdown.Requests, 1) << c.Name;
        EXPECT_FALSE(frm.tmrCountdown->isActive()) << c.Name;
        EXPECT_FALSE(frm.btnShutDown->isEnabled()) << c.Name << ": asked once";
        // With a held-back answer, the window must stay up and not be refused until the
        // single-shot delivers Answer() 5 ms later, inside a 50 ms wait.
        if (c.AnswersLater) {
            EXPECT_TRUE(frm.isVisible()) << c.Name << ": waits for the answer";
            EXPECT_FALSE(frm.Refused()) << c.Name;
            QTimer::singleShot(5, [&shutdown] { shutdown.Answer(); });
            QTest::qWait(50);
        }
        // After the answer, visibility and refusal are opposites. A refused request hides the
        // window with Rejected, and an accepted one leaves it shown.
        EXPECT_EQ(frm.Refused(), !c.Succeeds) << c.Name;
        EXPECT_EQ(frm.isVisible(), c.Succeeds) << c.Name;
        if (!c.Succeeds) {
            EXPECT_EQ(frm.result(), QDialog::Rejected) << c.Name;
        }
        // A further tick or click must not request again in any case.
        frm.Tick();
        QTest::mouseClick(frm.btnShutDown, Qt::LeftButton);
        EXPECT_EQ(shutdown.Requests, 1) << c.Name;
    }
}

// An answer that arrives after the user closed the window, or after it is gone, changes nothing.
TEST(ShutDownFrm, LateAnswerAfterCancelOrDeletionIsIgnored) {
    // The same recorder serves both windows below and answers late with a refusal.
    TRecordedShutdown shutdown(false, true);
    {
        TShutDownFrm frm(shutdown);
        frm.show();
        QTest::mouseClick(frm.btnShutDown, Qt::LeftButton);
        QTest::mouseClick(frm.btncancel, Qt::LeftButton);
        // Answer() returns true because a request is pending. The refusal then arrives after
        // Cancel and must not mark the window refused or change its result.
        ASSERT_TRUE(shutdown.Answer());
        EXPECT_FALSE(frm.Refused());
        EXPECT_EQ(frm.result(), QDialog::Rejected);
        frm.show();
        QTest::mouseClick(frm.btnShutDown, Qt::LeftButton);  // the same window asks no more
    }
    // The click on the reshown window made no request, so nothing is pending and Answer() returns
    // false.
    EXPECT_FALSE(shutdown.Answer());
    {
        // The window is on the heap so it can be destroyed while its countdown request is still
        // unanswered.
        auto frm = std::make_unique<TShutDownFrm>(shutdown);
        frm->show();
        for (int tick = 0; tick < TShutDownFrm::CountdownSeconds; ++tick) frm->Tick();
        frm.reset();
    }
    EXPECT_TRUE(shutdown.Answer());  // into a window that no longer exists
}

// The real request reads the exit status of the program it runs, without waiting for it on the
// window thread; harmless programs stand in for systemctl.
TEST(ShutdownRequest, ExitStatusIsTheAnswer) {
    // "true" exits with 0, "false" exits with a non-zero status, and the missing program cannot
    // start at all. Only the first counts as accepted.
    struct Case {
        const char* Program;
        bool Accepted;
    } cases[] = {{"true", true}, {"false", false}, {"/nonexistent/zorbin-no-such-program", false}};
    for (const Case& c : cases) {
        TSystemShutdown request(c.Program, {});
        std::optional<bool> answer;
        request.RequestShutdown([&answer](bool accepted) { answer = accepted; });
        // qWaitFor keeps the event loop running so the callback can arrive. The limit is 10 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000)) << c.Program;
        EXPECT_EQ(*answer, c.Accepted) << c.Program;
    }
}
