/*
 * Tests the modal message box and its text breaking. ShowMessageBox runs a dialog and returns a
 * bool, BreakMessageText splits a string into lines at blanks, and Prepare sets up a box that can
 * be shown without blocking. Modal runs are answered by AnswerNextBox, a polling timer that must
 * be started before the blocking call. The layout tests show a prepared box and check its size and
 * scroll bars against the screen's available geometry.
 */
#include "dialogs/MessageBoxFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Presses a control of the next message box as soon as it is up.
void AnswerNextBox(const char* control, QString* shownText = nullptr, bool* cancelVisible = nullptr) {
    // Parented to the application so it outlives this function; it keeps polling every 10 ms
    // because the box only exists once the caller has entered its modal run.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* box = qobject_cast<Tmessageboxfrm*>(QApplication::activeModalWidget());
        // Before the box is up there is no active modal widget, so the tick is skipped and the
        // timer fires again.
        if (!box) return;
        if (shownText) *shownText = box->lblMessage->text();
        if (cancelVisible) *cancelVisible = box->btncancel->isVisible();
        // control is an object name such as "btnok"; the click goes to the child with that name.
        QTest::mouseClick(box->findChild<QAbstractButton*>(control), Qt::LeftButton);
        // Deleting the timer stops further ticks, so one call answers one box.
        timer->deleteLater();
    });
    timer->start(10);
}

}  // namespace

TEST(BreakMessageText, CutsAfterTheFirstBlankPastEachLineWidth) {
    // A line ends after the first blank at which it reaches chars characters: with width 4,
    // "aaaaaa " is cut at once, but "bb " is only 3 long, so the line runs on to the blank after
    // "cccccccc".
    const struct {
        QString text;
        int chars;
        QStringList lines;
    } cases[] = {
        {"short", 10, {"short"}},
        {QString(200, 'x'), 30, {QString(200, 'x')}},  // no blank: one line
        {"aaaa bbbb cccc dddd", 5, {"aaaa ", "bbbb ", "cccc ", "dddd"}},
        {"aaaaaa bb cccccccc dd", 4, {"aaaaaa ", "bb cccccccc ", "dd"}},
        {"one two three", 13, {"one two three"}},
        {"abcdefgh ijkl", 3, {"abcdefgh ", "ijkl"}},
        {"", 5, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(BreakMessageText(c.text, c.chars), c.lines) << c.text.toStdString();
}

TEST(MessageBox, InformationShowsOnlyOkAndReturnsFalse) {
    bool cancelVisible = true;
    QString shown;
    AnswerNextBox("btnok", &shown, &cancelVisible);
    EXPECT_FALSE(ShowMessageBox(mkInformation, "Please select at least one file needed to convert!"));
    EXPECT_FALSE(cancelVisible);
    // The box may insert line breaks, so they are removed before comparing; no other character may
    // change.
    EXPECT_EQ(shown.split('\n').join(""), "Please select at least one file needed to convert!");
}

TEST(MessageBox, QuestionIsTrueUnlessOkWasChosen) {
    const struct {
        const char* control;
        bool result;
    } cases[] = {{"btnok", false}, {"btncancel", true}, {"btnclose", true}};
    // Cancel and the close button both give true, and Cancel is visible for every question.
    for (const auto& c : cases) {
        bool cancelVisible = false;
        AnswerNextBox(c.control, nullptr, &cancelVisible);
        EXPECT_EQ(ShowMessageBox(mkQuestion, "Overwrite?"), c.result) << c.control;
        EXPECT_TRUE(cancelVisible);
    }
}

TEST(MessageBox, LongTextsShowWholeWithinTheScreenAndCanBeCopied) {
    const QString path = "/home/user/" + QString("Holiday_recordings_2026-07-").repeated(10) + "/clip.mp4";
    const struct {
        const char* Name;
        QString Text;
    } cases[] = {
        {"a sentence of sixty words", QString("word ").repeated(60).trimmed()},
        {"a 300-character path", "Cannot write " + path.left(300 - 13)},
        {"lines of their own",
         "The output folder cannot be created:\n" + path.left(200) + "\nChoose another."},
        {"one short line", "Done."},
    };
    // "Cannot write " is 13 characters, so taking 287 characters of the path makes exactly 300.
    ASSERT_EQ(cases[1].Text.size(), 300);
    for (const auto& c : cases) {
        Tmessageboxfrm box;
        box.Prepare(mkInformation, c.Text);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box)) << c.Name;
        EXPECT_EQ(box.windowTitle(), "Halvane Zorbin");
        EXPECT_EQ(box.lblMessage->text(), c.Text) << c.Name;
        // All of it in view: nothing to scroll; long words wrap, so there is no sideways scrolling.
        EXPECT_EQ(box.lblMessage->verticalScrollBar()->maximum(), 0) << c.Name;
        EXPECT_EQ(box.lblMessage->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << c.Name;
        const QRect free = box.screen()->availableGeometry();
        EXPECT_LE(box.width(), free.width()) << c.Name;
        EXPECT_LE(box.height(), free.height()) << c.Name;
        EXPECT_LE(box.lblMessage->geometry().bottom(), box.btnok->geometry().top()) << c.Name;
        // The label must end within the width of the widget Client() returns, or text would be cut
        // off on the right.
        EXPECT_LE(box.lblMessage->geometry().right(), box.Client()->width()) << c.Name;
        // Selected with the keyboard and copied, the text comes out as it went in.
        box.lblMessage->setFocus();
        QTest::keyClick(box.lblMessage, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box.lblMessage, Qt::Key_C, Qt::ControlModifier);
        // Ctrl+A then Ctrl+C on the focused label copies it, and equality shows no character was
        // lost or added on the way.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.Text) << c.Name;
    }
}

// Two hundred lines are taller than any screen, so the box stays within the available height, the
// label gets a vertical scroll range, and both buttons remain inside the client area.
TEST(MessageBox, TextTallerThanTheScreenScrollsInsideTheBox) {
    Tmessageboxfrm box;
    box.Prepare(mkQuestion, QString("A line of the log.\n").repeated(200));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_LE(box.height(), box.screen()->availableGeometry().height());
    EXPECT_GT(box.lblMessage->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(box.btnok->isVisible() && box.btncancel->isVisible());
    EXPECT_LE(box.btnok->geometry().bottom(), box.Client()->height());
}
