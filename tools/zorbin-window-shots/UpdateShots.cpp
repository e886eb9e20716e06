// The update window's three answers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>

#include "Shots.h"
#include "dialogs/UpdateFrm.h"

namespace {

// Creates the parent folder first and succeeds only if every byte was written.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// The update window's three answers, from a server that is a local folder (file:// addresses
// go through the same download code).
bool UpdateShots(TShots& shots, const QString& mediaDir) {
    // One shot per server state: a version above OwnVersion, the same version, and no update.ini
    // at all.
    struct State {
        const char* Name;
        const char* Version;  // nullptr: the server has no update.ini
    } states[] = {{"newer", "2.1.0"}, {"latest", "2.0.0"}, {"failed", nullptr}};
    for (const State& state : states) {
        const QString server = mediaDir + "/server-" + state.Name;
        const QString files = server + "/download/zorbin/";
        if (state.Version &&
            (!WriteFile(files + "update.ini", QByteArray("[Zorbin]\nVersion=") + state.Version + "\n") ||
             !WriteFile(files + "whatsnew.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<whatsnew version=\"2.1.0\">\n"
                        "  <item>HEVC and VP9 outputs convert faster</item>\n"
                        "  <item>Trimmed parts keep their audio in sync</item>\n"
                        "  <item>New device formats for current phones</item>\n</whatsnew>\n")))
            return false;
        // In the failed state nothing was written, so this still creates the server folder that
        // the address points to.
        QDir().mkpath(server);
        // Each state downloads into a folder of its own.
        QDir().mkpath(mediaDir + "/downloads-" + state.Name);
        TUpdatafrm frm;
        frm.OwnVersion = "2.0.0";
        frm.DownloadDir = mediaDir + "/downloads-" + state.Name;
        frm.Address = TUpdateAddress(QUrl::fromLocalFile(server).toString());
        // Stubbed to report success without opening anything.
        frm.OpenUrl = [](const QUrl&) { return true; };
        frm.show();
        // Waits up to 10 s until no download is running and either the what's-new text is visible
        // or the label has left its downloading text.
        if (!WaitFor(
                [&] {
                    return !frm.IsDownloading() && (frm.mmonew->isVisible() ||
                                                    frm.lblUpdateinfo->text() != TUpdatafrm::DownloadingText);
                },
                10000))
            return false;
        // Gives the final layout 100 ms to paint before the grab.
        Settle(100);
        shots.Save(frm, QStringLiteral("TUpdatafrm-") + state.Name);
    }
    return true;
}

}  // namespace

// Adapts the set to the registrar's signature by passing on only the media folder.
ZORBIN_SHOTS("TUpdatafrm",
             [](TShots& shots, const TShotMedia& media) { return UpdateShots(shots, media.Folder); });
