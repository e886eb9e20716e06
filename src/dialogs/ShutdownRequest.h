#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Asks the system to power off. The conversion run holds one behind this interface so that
// tests can put a recorder in its place: no test may ever power the machine off.
class IShutdownRequest {
public:
    using TAnswer = std::function<void(bool accepted)>;

    virtual ~IShutdownRequest() = default;
    // Asks once; answered(true) when the system took the request, answered(false) when it
    // refused or could not be asked. The answer may come before the call returns or later,
    // from the event loop.
    virtual void RequestShutdown(TAnswer answered) = 0;
};

// The real request: an orderly power-off through systemd (not forced, so inhibitors and
// unsaved work in other programs are respected). The answer is systemctl's exit status, read
// without blocking the window.
class TSystemShutdown : public IShutdownRequest {
public:
    explicit TSystemShutdown(QString program = QStringLiteral("systemctl"),
                             QStringList arguments = {QStringLiteral("poweroff")});
    void RequestShutdown(TAnswer answered) override;

private:
    QString program_;
    QStringList arguments_;
    QObject requests_;  // parent of the running requests; ends them with the program
};
