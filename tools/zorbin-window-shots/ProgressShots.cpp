// The progress window: a batch under way with a row that could not be read, and the message at
// its end.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "Shots.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/ShutdownRequest.h"
#include "dialogs/progress/ConverterFrm.h"
#include "engine/encoder/FFEncoder.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/ProfileState.h"
#include "widgets/DesktopServices.h"

namespace {

// Nothing here may reach the desktop or power anything off.
class TQuietDesktop : public TSystemDesktop {
public:
    // Each override does nothing, and OpenUrl reports success, so whatever the window does at the
    // finish stays inside this program.
    bool OpenUrl(const QUrl&) override { return true; }
    void Beep() override {}
    void Notify(const QString&, const QString&) override {}
};

class TNoShutdown : public IShutdownRequest {
public:
    // Answers the request at once with false, so the run never waits on anyone and nothing is
    // powered off.
    void RequestShutdown(TAnswer answered) override { answered(false); }
};

// Output settings handed to the list through SetApplyOptions; the 480x270 size matches the
// generated clip.
void ApplyH264(TFileOption& e) {
    e.FormatID = 1001;
    e.FileExt = ".mp4";
    e.FormatName = "MP4 (H.264)";
    e.VideoCodec = "H.264";
    e.AudioCodec = "aac";
    e.Resolution = "480x270";
    e.FrameRate = "Keep original";
    e.VideoBitRate = 800;
    e.AudioBitRate = 96;
    e.SampleRate = 44100;
    e.Channels = 2;
}

bool ProgressShots(TShots& shots, const TShotMedia& media) {
    TProfileState profiles;
    TFileListModel list(profiles);
    list.SetApplyOptions(ApplyH264);
    list.SetOutputPath(media.Folder + "/converted/");
    QDir().mkpath(media.Folder + "/converted");
    const QString holiday = media.Folder + "/Holiday in the mountains.mp4";
    const QString concert = media.Folder + "/Concert (live).mp4";
    // QFile::copy does not overwrite, so a copy left by an earlier run fails the copy but passes
    // the exists check.
    if (!QFile::copy(media.Clip, holiday) && !QFile::exists(holiday)) return false;
    if (!QFile::copy(media.Clip, concert) && !QFile::exists(concert)) return false;
    // The middle file is never created, which puts the row that cannot be read between two good
    // ones.
    for (const QString& file : {holiday, media.Folder + "/Interview (deleted).mkv", concert}) {
        TFileOption e;
        e.Reset(true);
        e.FileName = file;
        e.SourceResolution = "480x270";
        e.SourceFrameRate = "25.000000";
        e.Duration = 10'000'000;
        list.AddEntry(e);
    }
    TQuietDesktop desktop;
    TNoShutdown shutdown;
    TConverterfrm frm(list, desktop, shutdown);
    TBuilderSettings settings = TBuilderSettings::FromProgram();
    settings.OverWrite = true;
    frm.SetRunSettings(settings, 1);
    frm.Encoder().SetProgressInterval(100);
    frm.show();
    // Waits up to 60 s for the first row's column 2 to show a percentage of at least 30 but below
    // 100, with a time-left estimate shown; "45%" is chopped to "45" and passes, while "100%" does
    // not.
    const bool running = WaitFor(
        [&] {
            QTreeWidgetItem* first = frm.lvOutput->topLevelItem(0);
            return first && first->text(2).endsWith('%') && first->text(2) != "100%" &&
                   first->text(2).chopped(1).toInt() >= 30 &&
                   !first->text(TConverterfrm::TimeLeftColumn).isEmpty();
        },
        60000);
    if (!running) return false;
    // Clears the current item so no row is drawn selected in the shot.
    frm.lvOutput->setCurrentItem(nullptr);
    shots.Save(frm, "TConverterfrm-running");

    // The finish: the message over the window, then the message box alone.
    bool finished = false;
    QTimer poll;
    // Fires every 20 ms; the finished flag keeps the shots to one, since the box can stay the
    // active modal widget for further ticks before the click closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<Tmessageboxfrm*>(QApplication::activeModalWidget());
        if (!box || finished) return;
        finished = true;
        Settle(100);
        shots.Save(frm, "TConverterfrm-done");
        shots.Save(*box, "TConverterfrm-finished");
        box->btnok->click();
    });
    poll.start(20);
    // True only if the window hid within 120 s and the message box was seen.
    const bool closed = WaitFor([&] { return !frm.isVisible(); }, 120000);
    return closed && finished;
}

}  // namespace

ZORBIN_SHOTS("TConverterfrm", ProgressShots);
