#include "engine/core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void CallInMainThread(const std::function<void()>& proc) {
    QCoreApplication* app = QCoreApplication::instance();
    // While the application object is being torn down its event loop never runs again, so a
    // blocking call would wait forever.
    if (IsMainThread() || QCoreApplication::closingDown()) {
        proc();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&proc, &failure] {
            // An exception must not unwind through the main thread's event loop.
            try {
                proc();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void ProcessMessages() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
