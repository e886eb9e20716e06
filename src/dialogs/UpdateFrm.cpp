/*
 * Implements the manual update window. On first show it deletes old copies of update.ini and
 * whatsnew.xml and queues both on a TDownloadThread whose events drive the progress bar. The
 * queue's end goes to ShowResult, which compares the fetched version with OwnVersion. It then
 * shows a status line or, for a newer version, the news panel with a release-page link. FitHeight
 * resizes the fixed-width window whenever the visible parts change, and done() aborts any running
 * transfer however the window closes.
 */
#include "dialogs/UpdateFrm.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ProgramVersion.h"
#include "common/AppPaths.h"
#include "dialogs/UpdateInfo.h"
#include "dialogs/VersionCompare.h"

namespace {

constexpr int ClientWidth = 460;
constexpr int ClientHeight = 300;
constexpr int FileDoneBar = 100;
constexpr const char* NewInfoText = "The latest version is:";
constexpr const char* LinkText = "Download Here";
constexpr const char* CloseText = "Close";
constexpr int MinStatusHeight = 140;

}  // namespace

TUpdatafrm::TUpdatafrm(QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent),
      OwnVersion(ShortVersionText()),
      DownloadDir(AppPaths::Instance().ConfigDir()) {
    setObjectName("Updatafrm");
    setFixedWidth(ClientWidth);

    lblUpdateinfo = new QLabel(DownloadingText, Client());
    lblUpdateinfo->setObjectName("lblUpdateinfo");
    lblUpdateinfo->setAccessibleName("Update information");
    lblUpdateinfo->setWordWrap(true);
    pbDownload = new QProgressBar(Client());
    pbDownload->setObjectName("pbDownload");
    pbDownload->setAccessibleName("Download progress");
    pbDownload->setTextVisible(false);

    lbNewinfo = new QLabel(NewInfoText, Client());
    lbNewinfo->setObjectName("lbNewinfo");
    lbVersion = new QLabel(Client());
    lbVersion->setObjectName("lbVersion");
    lbVersion->setAccessibleName("Latest version");
    QFont versionFont = lbVersion->font();
    versionFont.setBold(true);
    lbVersion->setFont(versionFont);
    lblURL = new QLabel(Client());
    lblURL->setObjectName("lblURL");
    lblURL->setAccessibleName(LinkText);
    lblURL->setTextFormat(Qt::RichText);
    lblURL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    mmonew = new QPlainTextEdit(Client());
    mmonew->setObjectName("mmonew");
    mmonew->setAccessibleName("What is new");
    mmonew->setReadOnly(true);

    btnok = new QPushButton(CloseText, Client());
    btnok->setObjectName("btnok");
    btnok->setAccessibleName(CloseText);
    btncancel = new QPushButton("Cancel", Client());
    btncancel->setObjectName("btncancel");
    btncancel->setAccessibleName("Cancel");

    auto* news = new QHBoxLayout;
    news->addWidget(lbNewinfo);
    news->addWidget(lbVersion);
    news->addStretch();
    news->addWidget(lblURL);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    buttons->addWidget(btncancel);

    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(16, 14, 16, 14);
    body->addWidget(lblUpdateinfo);
    body->addWidget(pbDownload);
    body->addLayout(news);
    body->addWidget(mmonew, 1);
    body->addLayout(buttons);

    // These belong to the newer-version answer and stay hidden until ShowNews, so FitHeight first
    // sizes the window for the status line alone.
    for (QWidget* w :
         {static_cast<QWidget*>(lbNewinfo), static_cast<QWidget*>(lbVersion), static_cast<QWidget*>(lblURL),
          static_cast<QWidget*>(mmonew), static_cast<QWidget*>(btnok)})
        w->hide();
    FitHeight();

    // The release page is taken from Address at click time, not from the href in the label.
    connect(lblURL, &QLabel::linkActivated, this, [this] { OpenUrl(Address.ReleasePage()); });
    // Both buttons reject; the window has no accepted result.
    connect(btnok, &QPushButton::clicked, this, &QDialog::reject);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TUpdatafrm::IsDownloading() const { return download_ && download_->IsRunning(); }

void TUpdatafrm::done(int result) {
    // Closing ends the transfer at once; no message follows the window.
    if (download_) download_->Terminate();
    TSkinDialog::done(result);
}

void TUpdatafrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // started_ keeps a second show from starting a second download.
    if (!started_) {
        started_ = true;
        StartDownload();
    }
}

QString TUpdatafrm::LocalFile(const char* name) const { return WithTrailingSlash(DownloadDir) + name; }

void TUpdatafrm::StartDownload() {
    // Old copies go first, so a failed fetch can never be read as this one's answer.
    QFile::remove(LocalFile(TUpdateAddress::UpdateFile));
    QFile::remove(LocalFile(TUpdateAddress::WhatsNewFile));
    lblURL->setText(
        QString("<a href=\"%1\">%2</a>").arg(Address.ReleasePage().toString().toHtmlEscaped(), LinkText));
    lblUpdateinfo->setText(DownloadingText);
    lblUpdateinfo->show();
    pbDownload->show();

    download_ = new TDownloadThread(this, this);
    download_->SetTransferTimeout(TransferTimeoutMs);
    download_->SetReachTimeout(ReachTimeoutMs);
    download_->AddDownload(Address.UpdateInfo(), LocalFile(TUpdateAddress::UpdateFile));
    download_->AddDownload(Address.WhatsNew(), LocalFile(TUpdateAddress::WhatsNewFile));
    download_->Start();
}

void TUpdatafrm::customEvent(QEvent* event) {
    // Events that are not download events go to the base class unchanged.
    if (!TDownloadEvent::IsDownloadEvent(event)) {
        TSkinDialog::customEvent(event);
        return;
    }
    const auto* download = static_cast<const TDownloadEvent*>(event);
    switch (static_cast<int>(download->type())) {
        case TDownloadEvent::Started:
            // A range of 0..0 makes the bar show a busy indicator until Progress reports a size.
            pbDownload->setRange(0, 0);  // size unknown yet
            break;
        case TDownloadEvent::Progress:
            // Second is the total and First the bytes so far. The total is capped at INT_MAX to
            // fit the bar's int range, and the value never exceeds the total.
            pbDownload->setRange(0, static_cast<int>(qMin<qint64>(download->Second, INT_MAX)));
            pbDownload->setValue(static_cast<int>(qMin(download->First, download->Second)));
            break;
        case TDownloadEvent::FileDone:
            // Each finished file shows a full bar, 100 of 100.
            pbDownload->setRange(0, FileDoneBar);
            pbDownload->setValue(FileDoneBar);
            break;
        default:
            // Every other type is taken as the queue's end. First == 1 means all went well, and
            // Second tells an unreachable server apart from other failures.
            ShowResult(download->First == 1, download->Second == TDownloadEvent::Unreachable);
            break;
    }
}

void TUpdatafrm::ShowResult(bool downloaded, bool unreachable) {
    if (!downloaded) {
        ShowStatus(unreachable ? UnreachableText : FailedText, true);
        return;
    }
    const QString version = ReadUpdateVersion(LocalFile(TUpdateAddress::UpdateFile));
    switch (CompareVersions(OwnVersion, version)) {
        case voNewer:
            ShowNews(version);
            break;
        case voEqual:
            ShowStatus(LatestText, false);
            break;
        case voOlder:
            // A server naming a version older than this one gets its own message rather than the
            // up-to-date text.
            ShowStatus(WrongVersionText, false);
            break;
        case voUnreadable:
            // Nothing to compare with: as good as no answer.
            ShowStatus(FailedText, true);
            break;
    }
}

void TUpdatafrm::ShowStatus(const QString& text, bool hideProgress) {
    lblUpdateinfo->setText(text);
    // A full bar stays under an answer; a failure has nothing to show.
    pbDownload->setVisible(!hideProgress);
    // The check is over: there is nothing left to cancel.
    btncancel->setText(CloseText);
    btncancel->setAccessibleName(CloseText);
    FitHeight();
}

void TUpdatafrm::FitHeight() {
    // Only what is new needs room; a status line gets a window its own size.
    if (mmonew->isVisibleTo(this)) {
        setFixedHeight(ClientHeight);
        return;
    }
    // The layout is invalidated first so sizeHint reflects the widgets just shown or hidden; the
    // height never drops below MinStatusHeight (140).
    layout()->invalidate();
    setFixedHeight(qMax(MinStatusHeight, sizeHint().height()));
}

void TUpdatafrm::ShowNews(const QString& version) {
    mmonew->clear();
    QString news = ReadWhatsNew(LocalFile(TUpdateAddress::WhatsNewFile));
    // Long news is cut after the last line break within the first MaxWhatsNewChars characters;
    // with no break there, it is cut at exactly that count. Example with a limit of 10 and
    // "ab\ncdefghijkl": lastIndexOf searching back from index 9 finds 2, so "ab\n" remains.
    if (news.size() > MaxWhatsNewChars) {
        const qsizetype lineEnd = news.lastIndexOf('\n', MaxWhatsNewChars - 1);
        news.truncate(lineEnd >= 0 ? lineEnd + 1 : MaxWhatsNewChars);
    }
    mmonew->setPlainText(news);
    // The cursor is moved to the start so the text opens at its first line.
    mmonew->moveCursor(QTextCursor::Start);
    mmonew->show();
    lbVersion->setText(version);
    lblUpdateinfo->hide();
    pbDownload->hide();
    lbNewinfo->show();
    lbVersion->show();
    lblURL->show();
    // Cancel is hidden and Close shown: with the answer in, there is nothing left to cancel.
    btncancel->hide();
    btnok->show();
    FitHeight();
}
