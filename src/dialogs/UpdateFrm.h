#pragma once

#include "dialogs/DownloadThread.h"
#include "dialogs/OpenInBrowser.h"
#include "dialogs/SkinDialog.h"
#include "dialogs/UpdateAddress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The "Update" window: on showing it downloads update.ini and whatsnew.xml into the user's
// writable folder, compares the newest version with the own one and says so, or shows what is
// new with a "Download Here" link to the release page. A server that cannot be reached is said
// plainly, within a few seconds. Cancel and the title-bar close abort the
// download; nothing reaches the window afterwards. Open it modally and delete it after exec().
class TUpdatafrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Update";
    static constexpr const char* DownloadingText = "Downloading updated information,please wait...";
    static constexpr const char* FailedText = "Failed to download updated information.";
    static constexpr const char* UnreachableText = "Could not reach the update server";
    static constexpr const char* WrongVersionText = "The software version is wrong,please contact us!";
    static constexpr const char* LatestText = "Your software is already the latest version.";
    // The memo shows at most this much of what is new, so a huge file cannot freeze the window.
    static constexpr int MaxWhatsNewChars = 256 * 1024;

    explicit TUpdatafrm(QWidget* parent = nullptr);

    // Set before showing; the defaults are the program's own.
    QString OwnVersion;      // "major.minor.release" of the executable
    QString DownloadDir;     // where the two files are written (the user's settings folder)
    TUpdateAddress Address;  // the server, ZORBIN_UPDATE_URL honoured
    int TransferTimeoutMs = TDownloadThread::DefaultTransferTimeoutMs;
    int ReachTimeoutMs = TDownloadThread::DefaultReachTimeoutMs;
    TOpenUrl OpenUrl = OpenInBrowser;

    QLabel* lblUpdateinfo = nullptr;
    QProgressBar* pbDownload = nullptr;
    QLabel* lbNewinfo = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* lblURL = nullptr;
    QPlainTextEdit* mmonew = nullptr;
    QPushButton* btnok = nullptr;      // "Close" under what is new
    QPushButton* btncancel = nullptr;  // "Cancel" while checking, "Close" under its answer

    // True while the files are being fetched.
    bool IsDownloading() const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void StartDownload();
    void ShowResult(bool downloaded, bool unreachable);
    void ShowStatus(const QString& text, bool hideProgress);
    void ShowNews(const QString& version);
    void FitHeight();
    QString LocalFile(const char* name) const;

    TDownloadThread* download_ = nullptr;
    bool started_ = false;
};
