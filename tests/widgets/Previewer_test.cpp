// The preview window: shown from a job's thread, captioned with the picture time, closed by the
// user for good, moved by dragging its picture.

#include "widgets/Previewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// Runs body on a worker thread while the main thread keeps dispatching events.
void OnWorker(const std::function<void()>& body) {
    // done is atomic because the worker writes it while the main thread reads it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
        // Posting an empty call wakes the main loop, which blocks in WaitForMoreEvents. Without
        // it, the loop could sleep on after done is set if no other event arrived.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    // This delivers whatever the body queued for the main thread before the test goes on to check.
    QCoreApplication::processEvents();
}

QImage Picture(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(color);
    return image;
}

}  // namespace

TEST(Previewer, ShowsPictureFromWorkerWithTimeCaption) {
    TPreviewer previewer;
    bool shown = false;
    // 3,723,456,789 µs is 3723 s and 456,789 µs, which is 1 h 2 min 3 s; the milliseconds are cut
    // to .456.
    OnWorker([&] { shown = previewer.ShowBitmap(Picture(64, 48, Qt::red), 3723456789LL); });
    ASSERT_TRUE(shown);
    TPreviewWindow* window = previewer.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "01:02:03.456");
    EXPECT_EQ(window->size(), QSize(64, 48));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // The window is a tool window that stays above other windows.
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(window->grab().toImage().pixelColor(10, 10), QColor(Qt::red));

    // A later picture replaces the first; the window keeps its own copy of it.
    QImage second = Picture(64, 48, Qt::blue);
    OnWorker([&] { shown = previewer.ShowBitmap(second, 500000); });
    // The source is changed only after the call returns, so the picture must still be blue if the
    // window made its own copy.
    second.fill(Qt::green);
    EXPECT_TRUE(shown);
    EXPECT_EQ(window->windowTitle(), "00:00:00.500");
    EXPECT_EQ(window->Picture().pixelColor(0, 0), QColor(Qt::blue));
}

// Once the user closes the window, later pictures are refused, even from the main thread. The
// window object remains and keeps its last picture.
TEST(Previewer, ClosedByUserShowsNothingMore) {
    TPreviewer previewer;
    ASSERT_TRUE(previewer.ShowBitmap(Picture(32, 32, Qt::red), 0));
    previewer.Window()->close();
    EXPECT_FALSE(previewer.ShowBitmap(Picture(32, 32, Qt::blue), 40000));
    EXPECT_TRUE(previewer.Closed());
    EXPECT_FALSE(previewer.Window()->isVisible());
    EXPECT_EQ(previewer.Window()->Picture().pixelColor(0, 0), QColor(Qt::red));
}

TEST(Previewer, DraggingThePictureMovesTheWindow) {
    TPreviewer previewer;
    ASSERT_TRUE(previewer.ShowBitmap(Picture(80, 60, Qt::gray), 0));
    TPreviewWindow* window = previewer.Window();
    window->move(100, 100);
    const QPoint before = window->pos();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The move carries the left button as held, so the window treats it as a drag. From (10, 10)
    // to (40, 30) the window must move by (30, 20).
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), window->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(window->pos(), before + QPoint(30, 20));
}

TEST(Previewer, FreedOnWorkerThreadRemovesWindow) {
    auto previewer = std::make_unique<TPreviewer>();
    ASSERT_TRUE(previewer->ShowBitmap(Picture(16, 16, Qt::red), 0));
    QPointer<TPreviewWindow> window = previewer->Window();
    // The previewer is freed on the worker, and the test then delivers the deferred deletions on
    // the main thread. Afterwards the QPointer must be null, which means the window was deleted.
    OnWorker([&] { previewer.reset(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}
