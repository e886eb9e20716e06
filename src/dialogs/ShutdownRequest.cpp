/*
 * Turns one run of the configured program (systemctl poweroff by default) into exactly one call of
 * the caller's answer. Each QProcess is parented to requests_. FailedToStart and finished can both
 * report for one process, so the answer sits in a shared slot that the first report empties.
 */
#include "dialogs/ShutdownRequest.h"

#include <QProcess>
#include <memory>
#include <utility>

#include "base/HalvLog.h"

TSystemShutdown::TSystemShutdown(QString program, QStringList arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

void TSystemShutdown::RequestShutdown(TAnswer answered) {
    auto* process = new QProcess(&requests_);
    // Failing to start and finishing can both be reported; the caller hears once.
    auto pending = std::make_shared<TAnswer>(std::move(answered));
    auto answer = [process, pending](bool accepted, const QString& why) {
        if (!*pending) return;
        const TAnswer reply = std::exchange(*pending, TAnswer());
        if (!accepted) LogError("The system refused to shut down: " + why);
        process->deleteLater();
        reply(accepted);
    };
    QObject::connect(
        process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
            // Only a normal exit with code 0 counts as accepted. Any other outcome is a refusal,
            // explained by the program's standard error or, if that is empty, by its exit code.
            const bool accepted = status == QProcess::NormalExit && code == 0;
            const QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            answer(accepted, said.isEmpty() ? QStringLiteral("exit status %1").arg(code) : said);
        });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, answer](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) answer(false, process->errorString());
                     });
    process->start(program_, arguments_);
}
