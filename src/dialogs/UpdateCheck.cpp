/*
 * Runs the silent start-up check. Start queues one download of update.ini on a TDownloadThread
 * that posts its events back here; customEvent hands the queue's end to Decide; Decide asks only
 * about a newer version. terminated_, set by Terminate, is checked at each step, so no question or
 * finished follows it.
 */
#include "dialogs/UpdateCheck.h"

#include <QWidget>

#include "base/ProgramSettings.h"
#include "base/ProgramVersion.h"
#include "common/AppPaths.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/UpdateInfo.h"
#include "dialogs/VersionCompare.h"

TUpdateCheck::TUpdateCheck(const TProgramSettings& settings, QWidget* window, QObject* parent)
    : QObject(parent),
      OwnVersion(ShortVersionText()),
      DownloadDir(AppPaths::Instance().ConfigDir()),
      settings_(settings),
      window_(window) {
    AskDownload = [](QWidget* owner, const QString& text) {
        // The message box answers true when OK was NOT chosen.
        return !ShowMessageBox(mkQuestion, text, owner);
    };
}

QString TUpdateCheck::QuestionText(const QString& version) {
    return QStringLiteral("The latest version is: ") + version + QStringLiteral(", Do you want to download?");
}

void TUpdateCheck::Start() {
    // A second call, a call after Terminate, or the update setting switched off all return before
    // anything is fetched.
    if (download_ || terminated_ || !settings_.IsCheckUpdate()) return;
    download_ = new TDownloadThread(this, this);
    download_->SetTransferTimeout(TransferTimeoutMs);
    download_->AddDownload(Address.UpdateInfo(), WithTrailingSlash(DownloadDir) + TUpdateAddress::UpdateFile);
    download_->Start();
}

void TUpdateCheck::Terminate() {
    terminated_ = true;
    if (download_) download_->Terminate();
}

void TUpdateCheck::customEvent(QEvent* event) {
    if (event->type() == TDownloadEvent::QueueDone && !terminated_)
        Decide(static_cast<const TDownloadEvent*>(event)->First == 1);
    QObject::customEvent(event);
}

void TUpdateCheck::Decide(bool downloaded) {
    const QString version =
        downloaded ? ReadUpdateVersion(WithTrailingSlash(DownloadDir) + TUpdateAddress::UpdateFile)
                   : QString();
    // Any result other than voNewer goes straight to finished without a question.
    if (CompareVersions(OwnVersion, version) == voNewer) {
        const QPointer<TUpdateCheck> self(this);
        const bool download = AskDownload(window_, QuestionText(version));
        // The question runs its own event loop; the owner may have ended the check meanwhile.
        if (!self || terminated_) return;
        if (download) OpenUrl(Address.ReleasePage());
    }
    emit finished();
}
