// The windows on a small or dense screen: each fits the screen's free area with OK and Cancel in
// reach, and the main window is resized from its border and kept where the user left it.
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include "app/MainFrmTesting.h"
#include "app/WatchFolderFrm.h"
#include "app/filelist/FileListView.h"
#include "dialogs/AboutFrm.h"
#include "dialogs/OptionFrm.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "editing/clip/ClipFrm.h"
#include "editing/edit/EditFrm.h"

using namespace mainfrmtest;

namespace {

// Extends the main-window fixture with two checks the tests below reuse: Misfit measures one
// window that is already shown, and CheckModal opens a modal window, measures it and closes it.
class WindowsFit : public MainFrmTest {
protected:
    // Where a window failed to fit, empty when it fits and its OK and Cancel can be reached.
    static QString Misfit(QWidget* window) {
        // The available area leaves out the areas the window manager reserves, such as task bars.
        // frameGeometry includes the window frame, so the title bar must fit inside that area too.
        const QRect free = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        if (!free.contains(frame))
            return QStringLiteral("%1 at %2,%3 %4x%5 outside the free area %6x%7")
                .arg(window->objectName())
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(free.width())
                .arg(free.height());
        // Only visible buttons whose text is exactly OK or Cancel are checked. A button labelled
        // "&OK", or with any other text, is passed over.
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (!button->isVisible() || (button->text() != "OK" && button->text() != "Cancel")) continue;
            // The button's rectangle in the window's own coordinates, comparable with
            // window->rect(), whose corner is at 0,0.
            const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
            bool scrolls = false;
            // Walks from the button's parent up to the window itself, but not including it. A
            // button anywhere inside a scroll area counts as reachable even when it lies past the
            // window's edge, since the user can scroll to it.
            for (QWidget* up = button->parentWidget(); up && up != window; up = up->parentWidget())
                scrolls |= qobject_cast<QScrollArea*>(up) != nullptr;
            if (!window->rect().contains(place) && !scrolls)
                return window->objectName() + ": " + button->text() + " out of reach";
        }
        // An empty string is the pass value: every caller compares the result with "".
        return QString();
    }
    // Opens a modal window with open, checks it and closes it.
    template <class TWindow>
    QString CheckModal(const std::function<void()>& open) {
        // Keeps this text unless the handler runs, so a window that never appears fails with "did
        // not open" instead of passing.
        QString misfit = "did not open";
        bool seen = false;
        // The handler is set up before open runs, so it is in place when the window appears. It
        // stores the result and rejects the window, so the test can carry on.
        WhenModal<TWindow>(seen, [&misfit](TWindow* window) {
            misfit = Misfit(window);
            window->reject();
        });
        open();
        return misfit;
    }
};

}  // namespace

// Skipped unless the primary screen's device pixel ratio is at least 2; on a ratio of 1 the test
// does not run.
TEST_F(WindowsFit, DenseScreen_EveryWindowFitsTheFreeAreaWithItsButtonsInReach) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen->devicePixelRatio() < 2) GTEST_SKIP() << "runs on the dense screen of its own test";
    // Two rows give the list something to lay out and the clip and edit windows a selection to
    // open on.
    AddFiles({Clip5s(), Wav3s()});
    ASSERT_EQ(frm->List().rowCount(), 2);
    SelectRows({0});
    EXPECT_EQ(Misfit(frm.get()), "");
    // The list's columns keep room for what they show.
    const QFontMetrics metrics(frm->VSTFile->font());
    // Each of the duration and format columns must be at least as wide as "00:00:05" in the list's
    // own font, so the five-second clip's duration shows whole.
    for (int column : {TFileListModel::ColDuration, TFileListModel::ColFormat})
        EXPECT_GE(frm->VSTFile->header()->sectionSize(column), metrics.horizontalAdvance("00:00:05"))
            << column;

    EXPECT_EQ(CheckModal<TClipFrm>([&] { frm->ClipEntry(); }), "");
    // Row 0 is selected again before the edit window, as it was before the clip window.
    SelectRows({0});
    EXPECT_EQ(CheckModal<TEditFrm>([&] { frm->EditEntry(); }), "");
    EXPECT_EQ(CheckModal<TOptionfrm>([&] { frm->ShowOptions(); }), "");
    EXPECT_EQ(CheckModal<TAdvancedfrm>([&] { frm->ShowAdvanced(); }), "");
    EXPECT_EQ(CheckModal<TAboutfrm>([&] { frm->ShowAbout(); }), "");
    // The watch window stays open beside the main window.
    frm->ShowWatchFolder();
    auto* watch = frm->findChild<TWatchFolderFrm*>();
    ASSERT_NE(watch, nullptr);
    // Waits until the window system has shown it, so its frame and child positions are final
    // before they are measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(watch));
    EXPECT_EQ(Misfit(watch), "");
    // Start, Stop and Hide are checked here because Misfit only looks at buttons labelled OK or
    // Cancel.
    for (QPushButton* button : {watch->btnStart, watch->btnStop, watch->btnHide})
        EXPECT_TRUE(watch->rect().contains(QRect(button->mapTo(watch, QPoint(0, 0)), button->size())))
            << button->objectName().toStdString();
    // Hidden so it does not stay on screen after the test.
    watch->hide();
}

TEST_F(WindowsFit, TheMainWindowIsResizedByItsBorderAndMaximisedFromItsTitle) {
    // The normal state gives the window a border to drag and a size that can change.
    frm->showNormal();
    const QSize before = frm->size();
    QWindow* handle = frm->windowHandle();
    // A point two pixels inside the right edge, halfway down: on the border the window is resized
    // from.
    const QPoint edge(frm->width() - 2, frm->height() / 2);
    // Press, move 40 pixels to the right, release. The width must grow by exactly 40, e.g. 800 to
    // 840, and the height must stay the same.
    QTest::mousePress(handle, Qt::LeftButton, {}, edge);
    QTest::mouseMove(handle, edge + QPoint(40, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, edge + QPoint(40, 0));
    EXPECT_EQ(frm->size(), QSize(before.width() + 40, before.height()));
    // The list takes what the window gives, not an empty band.
    EXPECT_GT(frm->VSTFile->height(), frm->height() / 3);

    // A double-click at the middle of the title panel, 10 pixels down. The state change can come
    // later, so WaitFor is given the condition to wait for.
    QTest::mouseDClick(frm->pnlTitle, Qt::LeftButton, {}, QPoint(frm->pnlTitle->width() / 2, 10));
    EXPECT_TRUE(WaitFor([&] { return frm->isMaximized(); }));
    // A second double-click on the same spot must bring the window back out of the maximised
    // state.
    QTest::mouseDClick(frm->pnlTitle, Qt::LeftButton, {}, QPoint(frm->pnlTitle->width() / 2, 10));
    EXPECT_TRUE(WaitFor([&] { return !frm->isMaximized(); }));
}

TEST_F(WindowsFit, TheMainWindowOpensWhereItWasLeft) {
    frm->showNormal();
    const QRect free = frm->screen()->availableGeometry();
    // Placed 10 and 20 pixels from the free area's corner, with a size 30 wider and 10 taller than
    // the minimum, so the place differs from a default one and is a size the window can take.
    const QRect left(free.left() + 10, free.top() + 20, frm->minimumSizeHint().width() + 30,
                     frm->minimumSizeHint().height() + 10);
    frm->setGeometry(left);
    // The window is closed and destroyed before a new one is built from the same settings and
    // profiles. The test expects the place to carry over from one window to the next.
    frm->close();
    frm.reset();
    frm = std::make_unique<TMainFrm>(*settings, *profiles, desktop, shutdown);
    ASSERT_TRUE(frm->FormCreate());
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    // geometry() is the client area without the frame, the same measure setGeometry was given.
    EXPECT_EQ(frm->geometry(), left);
}
