#pragma once

#include <QString>
#include <functional>

// Tells about failed saves of one file once: the first failure is logged and handed to the
// report (the window shows it, the command line prints it); the saves that fail after it stay
// quiet until one works again, so a disk that stays full gives one line and one message, not
// one per save. Used on one thread at a time.
class TSaveFailureNotice {
public:
    using TReport = std::function<void(const QString& text)>;

    // Who tells the user; empty for nobody (then the log line is all). A failure that came before
    // anyone listened (at start-up, before the window) is handed over at once.
    void SetReport(TReport report);
    // One save's outcome: error is empty when it worked.
    void Saved(const QString& error);
    // True from a failure until a save works again.
    bool Failing() const { return !failure_.isEmpty(); }

private:
    TReport report_;
    QString failure_;  // the first failure of the current run of failures
    bool told_ = false;
};
