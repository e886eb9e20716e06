/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback on the event-loop thread through a pipe. The
 * handler only writes the signal number as one byte. A QSocketNotifier on the read end calls
 * Deliver, which drains the pipe and runs the callback. Since the pipe ends are globals, one live
 * instance at a time can use them.
 */
#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach nothing but plain globals: the pipe's two ends.
int signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const char code = static_cast<char>(signal);
    // The write end is non-blocking, so a full pipe drops the byte instead of stalling the
    // handler; one pending byte already wakes Deliver.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &code, 1);
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // If pipe2 fails, notifier_ stays null, the signals keep their default handling and the
    // destructor does nothing.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // default handling stays
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::Deliver);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : HandledSignals) sigaction(signal, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
    if (!notifier_) return;
    // Default handling is restored before the pipe is closed, so a late signal cannot write to a
    // closed descriptor.
    for (int signal : HandledSignals) ::signal(signal, SIG_DFL);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TTerminationSignals::Deliver() {
    char codes[16];
    // All pending bytes are read before the callback runs once, so several signals arriving
    // together cause a single call.
    while (::read(signalPipe[0], codes, sizeof codes) > 0) {
    }
    if (onSignal_) onSignal_();
}
