#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "jobs/ConversionRun.h"

// Lets the main thread deliver the run's events until the batch has finished or ms have passed.
inline bool WaitForEnd(const TConversionRun& run, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!run.BatchFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return run.BatchFinished();
}
