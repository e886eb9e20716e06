#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "dialogs/DownloadThread.h"
#include "dialogs/OpenInBrowser.h"
#include "dialogs/UpdateAddress.h"

class QWidget;
class TProgramSettings;

// The check for a newer version made at start-up, without a window of its own: it fetches
// update.ini in the background and, only when the server names a newer version, asks
// "The latest version is: <version>, Do you want to download?"; OK opens the release page. Failures and
// current or older versions show nothing.
//
// The main window owns one for the whole run:
//     updateCheck_ = new TUpdateCheck(settings, this, this);
//     // first show:
//     QTimer::singleShot(TUpdateCheck::StartDelayMs, updateCheck_, &TUpdateCheck::Start);
//     // close:
//     updateCheck_->Terminate();
// Terminate() aborts the transfer at once, so closing never waits on the network.
class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int StartDelayMs = 200;

    // window: the parent of the question box.
    TUpdateCheck(const TProgramSettings& settings, QWidget* window, QObject* parent = nullptr);

    // Set before Start(); the defaults are the program's own.
    QString OwnVersion;
    QString DownloadDir;
    TUpdateAddress Address;
    int TransferTimeoutMs = TDownloadThread::DefaultTransferTimeoutMs;
    TOpenUrl OpenUrl = OpenInBrowser;
    // Asks the question; true when the user chose OK. The default is the system message box.
    std::function<bool(QWidget* window, const QString& text)> AskDownload;

    // Starts the check once when the setting IsCheckUpdate is on; a second call does nothing.
    void Start();
    // Aborts a running check; nothing is asked afterwards.
    void Terminate();
    bool IsRunning() const { return download_ && download_->IsRunning(); }

    // The question for a version.
    static QString QuestionText(const QString& version);

signals:
    // The check came to its end: the answer was handled (or there was none). Not after Terminate().
    void finished();

protected:
    void customEvent(QEvent* event) override;

private:
    void Decide(bool downloaded);

    const TProgramSettings& settings_;
    QPointer<QWidget> window_;
    TDownloadThread* download_ = nullptr;
    bool terminated_ = false;
};
