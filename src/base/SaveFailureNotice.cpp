/*
 * Logs and reports the first failure of a run of failed saves, then stays silent until a save
 * succeeds.
 */
#include "base/SaveFailureNotice.h"

#include <utility>

#include "base/HalvLog.h"

void TSaveFailureNotice::SetReport(TReport report) {
    report_ = std::move(report);
    // A report set late still receives the pending failure, once.
    if (report_ && Failing() && !told_) {
        told_ = true;
        report_(failure_);
    }
}

void TSaveFailureNotice::Saved(const QString& error) {
    if (error.isEmpty()) {
        failure_.clear();
        told_ = false;
        return;
    }
    if (Failing()) return;
    failure_ = error;
    LogError(error);
    if (report_) {
        told_ = true;
        report_(error);
    }
}
