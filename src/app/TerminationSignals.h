#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, "kill", Ctrl+C in a terminal) into an orderly end
// on the main thread, so the main window's close step runs and the instance lock is released.
// The signal handler only writes to a pipe; the event loop reads it and calls onSignal.
// One instance at a time; the default handlers come back when it is destroyed.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TTerminationSignals() override;

private:
    void Deliver();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};
