/*
 * Starts the built converter with the given arguments and hands the tests its exit code and both
 * output streams.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/TestSupport.h"

// The built command-line converter beside the shipped data.
inline QString Cli() { return testsupport::DataDir() + "/zorbin-cli"; }

struct TCliResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

inline TCliResult RunCli(const QStringList& args) {
    QProcess p;
    p.start(Cli(), args);
    const bool ended = p.waitForFinished(120000);
    // A run past two minutes is killed, and a timeout or a crash yields ExitCode -1.
    if (!ended) p.kill();
    return {ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
