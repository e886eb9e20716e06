#pragma once

// Runs worker threads while the test's main thread keeps dispatching events, so that blocking
// calls into the main thread can complete.

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace coretest {

inline void RunPumping(int count, const std::function<void(int)>& body) {
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            body(i);
            ++done;
            // Wakes the main thread's event wait once more after the last delivery.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
    }
    while (done.load() < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (std::thread& t : threads) t.join();
    QCoreApplication::processEvents();
}

}  // namespace coretest
