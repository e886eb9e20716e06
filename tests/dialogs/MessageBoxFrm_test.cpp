#include "dialogs/MessageBoxFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Presses a control of the next message box as soon as it is up.
void AnswerNextBox(const char* control, QString* shownText = nullptr, bool* cancelVisible = nullptr) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* box = qobject_cast<Tmessageboxfrm*>(QApplication::activeModalWidget());
        if (!box) return;
        if (shownText) *shownText = box->lblMessage->text();
        if (cancelVisible) *cancelVisible = box->btncancel->isVisible();
        QTest::mouseClick(box->findChild<QAbstractButton*>(control), Qt::LeftButton);
        timer->deleteLater();
    });
    timer->start(10);
}

}  // namespace

TEST(BreakMessageText, CutsAfterTheFirstBlankPastEachLineWidth) {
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
    EXPECT_EQ(shown.split('\n').join(""), "Please select at least one file needed to convert!");
}

TEST(MessageBox, QuestionIsTrueUnlessOkWasChosen) {
    const struct {
        const char* control;
        bool result;
    } cases[] = {{"btnok", false}, {"btncancel", true}, {"btnclose", true}};
    for (const auto& c : cases) {
        bool cancelVisible = false;
        AnswerNextBox(c.control, nullptr, &cancelVisible);
        EXPECT_EQ(ShowMessageBox(mkQuestion, "Overwrite?"), c.result) << c.control;
        EXPECT_TRUE(cancelVisible);
    }
}

TEST(MessageBox, LongTextGetsOneLabelLinePerLine) {
    Tmessageboxfrm box;
    box.Prepare(mkInformation, QString("word ").repeated(60).trimmed());
    const int lines = static_cast<int>(box.lblMessage->text().count('\n')) + 1;
    EXPECT_GT(lines, 2);
    EXPECT_EQ(box.lblMessage->height(), lines * QFontMetrics(box.lblMessage->font()).height());
    EXPECT_EQ(box.windowTitle(), "Halvane Zorbin");
    // Nothing overlaps the buttons.
    EXPECT_LE(box.lblMessage->geometry().bottom(), box.btnok->geometry().top());
}
