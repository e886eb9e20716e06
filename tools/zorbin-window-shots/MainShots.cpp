// The main window: empty, with files in both views, and previewing.
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <cstdio>

#include "Shots.h"
#include "app/MainFrm.h"
#include "app/WatchFolderFrm.h"
#include "app/filelist/FileListView.h"
#include "base/ProgramSettings.h"
#include "common/AppPaths.h"
#include "dialogs/ShutdownRequest.h"
#include "profiles/ProfileState.h"
#include "widgets/DesktopServices.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

// The shots never power anything off.
class TNoShutdown : public IShutdownRequest {
public:
    // Every shutdown request is answered with no.
    void RequestShutdown(TAnswer answered) override { answered(false); }
};

// Answers nothing: the shots never open a real dialog.
class TSilentDesktop : public IDesktopServices {
public:
    // Every chooser returns empty or nothing. OpenUrl reports success, and Beep and Notify do
    // nothing.
    QStringList ChooseOpenFiles(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
    bool OpenUrl(const QUrl&) override { return true; }
    void Beep() override {}
    void Notify(const QString&, const QString&) override {}
};

bool MainShots(TShots& shots, const TShotMedia& media) {
    const QString home = media.Folder + "/main/";
    const QStringList names = {"Holiday in the Alps.mp4", "interview-take2.mp4", "birthday party.mp4",
                               "drone footage 4K.mp4", "voice memo.wav"};
    QStringList files;
    for (const QString& name : names) {
        const QString file = media.Folder + "/" + name;
        // The .wav file gets only a tone. Each video lasts 4 + files.size() seconds, so 4, 5, 6
        // and 7 s, with a 4 s audio track that -shortest lets end the output.
        const bool audio = name.endsWith(".wav");
        const bool ok =
            audio
                ? Generate(file, {"-f", "lavfi", "-i", "sine=frequency=330:duration=3"})
                : Generate(file,
                           {"-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=size=480x270:rate=25:duration=%1").arg(4 + files.size()),
                            "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
        if (!ok) return false;
        files << file;
    }
    TProgramSettings settings(home + "Zorbin.ini");
    settings.Load(home + "Documents/", home);
    settings.SetIsCheckUpdate(false);
    // The output folder is home + "Output/" only when the home path is empty.
    settings.SetOutputPath(QDir::homePath().isEmpty() ? home + "Output/" : "/home/user/Videos/Zorbin/");
    TProfileFiles paths;
    // Closing writes the catalogue's hidden flags back: into a private copy.
    paths.Catalogue = home + "Format.dat";
    // QFile::copy does not overwrite, so a Format.dat already in home makes this fail and ends the
    // run.
    if (!QFile::copy(AppPaths::Instance().DataFile("Format.dat"), paths.Catalogue)) return false;
    paths.Groups = AppPaths::Instance().DataFile("Group.dat");
    paths.UserFormats = home + "UserFormat.dat";
    paths.Defaults = home + "FormatDefault.ini";
    TProfileState profiles(paths);
    TSilentDesktop desktop;
    TNoShutdown shutdown;
    TMainFrm frm(settings, profiles, desktop, shutdown);
    if (!frm.FormCreate()) return false;
    frm.LoadState();
    frm.show();
    // The design size, whatever the offscreen screen is.
    frm.resize(TMainFrm::ClientWidth, TMainFrm::ClientHeight);
    Settle(200);
    shots.Save(frm, "TMainFrm-empty");

    frm.AddPaths(files, false);
    // The files are read off the window thread.
    WaitFor([&] { return frm.List().rowCount() == files.size(); }, 20000);
    if (frm.List().rowCount() != files.size()) {
        std::fprintf(stderr, "main: %d of %d files added\n", frm.List().rowCount(), int(files.size()));
        return false;
    }
    const QModelIndex first = frm.List().index(0, 0);
    frm.List().ClearSelection();
    frm.List().Select(first);
    frm.List().SetFocused(first);
    Settle(200);
    shots.Save(frm, "TMainFrm-files");
    // The small-icon view is saved, then the window returns to thumbnails for the shots that
    // follow.
    frm.SetThumbnailView(false);
    Settle(100);
    shots.Save(frm, "TMainFrm-files-smallicons");
    frm.SetThumbnailView(true);

    frm.Play();
    // Playback must pass position 40 before it is paused. The result is kept for the return value.
    const bool playing = WaitFor([&] { return frm.PlayerBase().TrckVideo->Position() > 40; }, 10000);
    frm.PlayerBase().TogglePlay();
    Settle(300);
    shots.Save(frm, "TMainFrm-previewing");

    // "Preview 10 s" while it converts, and the clip it made.
    frm.btnPreviewClip->click();
    Settle(100);
    shots.Save(frm, "TMainFrm-clip-converting");
    const bool clipShown = WaitFor([&] { return frm.ClipState() == TMainFrm::TClipState::Shown; }, 60000);
    WaitFor([&] { return frm.PlayerBase().TrckVideo->Position() > 40; }, 10000);
    // The toggle is used only while playing, since on a paused player it would start playback.
    if (frm.PlayerBase().IsPlaying()) frm.PlayerBase().TogglePlay();
    Settle(300);
    shots.Save(frm, "TMainFrm-clip-shown");
    frm.close();
    // All shots are saved in any case. The result reports whether both playback and the clip were
    // seen.
    return playing && clipShown;
}

// The watch window as Tools -> Watch Folder... first opens it: nothing watched yet.
bool WatchShots(TShots& shots, const TShotMedia& media) {
    const QString home = media.Folder + "/watch/";
    // The private folder is created first. Without it the run fails.
    if (!QDir().mkpath(home)) return false;
    TProgramSettings settings(home + "Zorbin.ini");
    settings.Load(home + "Documents/", home);
    settings.SetOutputPath("/home/user/Videos/Zorbin/");
    TProfileFiles paths;
    paths.Catalogue = AppPaths::Instance().DataFile("Format.dat");
    paths.Groups = AppPaths::Instance().DataFile("Group.dat");
    paths.UserFormats = home + "UserFormat.dat";
    paths.Defaults = home + "FormatDefault.ini";
    // These profiles are built with false and then loaded explicitly on the next line.
    TProfileState profiles(paths, false);
    profiles.LoadProfiles();
    TSilentDesktop desktop;
    TWatchFolderFrm frm(settings, profiles, desktop);
    frm.edtFolder->setText("/home/user/Downloads");
    return shots.Save(frm, "TWatchFolderFrm-stopped");
}

}  // namespace

ZORBIN_SHOTS("TMainFrm", MainShots);
ZORBIN_SHOTS("TWatchFolderFrm", WatchShots);
