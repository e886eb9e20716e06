// The clip window: a file cut into three segments, and the time editor open over a cell.
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <cstdio>

#include "Shots.h"
#include "common/AppPaths.h"
#include "editing/clip/ClipFrm.h"
#include "editing/clip/ClipListView.h"
#include "editing/clip/ClipRows.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/player/CustomPlayer.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"
#include "widgets/PlayerFrm.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

// Times in these shots count microseconds, so 10 * kSecond is a ten-second duration and 40000 is
// 40 ms.
constexpr int64_t kSecond = 1000000;

// A press on a cell, as the list reports it.
void Press(TClipFrm& frm, int row, int column) {
    const QModelIndex cell = frm.Rows().index(row, column);
    // The row is made current and selected first, as a real click would leave it. RowPressed is
    // then given the horizontal centre of the cell, the point a click on it would land.
    frm.lvCutVideo->selectionModel()->setCurrentIndex(
        cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    frm.RowPressed(row, frm.lvCutVideo->visualRect(cell).center().x());
}

bool ClipShots(TShots& shots, const TShotMedia& media) {
    TProfileState profiles;
    TFileListModel list(profiles);
    TFileOption current;
    current.Reset(false);
    current.FileExt = ".mp4";
    current.VideoCodec = "h.264";
    current.Resolution = kKeepOriginal;
    current.FrameRate = kKeepOriginal;
    // Each entry the list takes gets the MP4 settings above applied through this callback, which
    // reads current by reference.
    list.SetApplyOptions([&](TFileOption& e) { ApplyOptions(current, e); });
    list.SetOutputPath(media.Folder);
    TFileOption source;
    source.Reset(true);
    source.FileName = media.Clip;
    // The source's length, size and rate are set here directly rather than read from the file.
    source.Duration = 10 * kSecond;
    source.SourceResolution = "480x270";
    source.SourceFrameRate = "25.000000";
    const QModelIndex entry = list.AddEntry(source);
    // Three segments left by an earlier visit.
    list.FillClipList(entry);
    // Each pair is {start, length}: the segments run 0–3 s, 4–6 s and 7–10 s, leaving gaps at 3–4
    // s and 6–7 s.
    const int64_t segments[][2] = {{0, 3 * kSecond}, {4 * kSecond, 2 * kSecond}, {7 * kSecond, 3 * kSecond}};
    for (int i = 0; i < 3; ++i) {
        TFileOption r = source;
        r.Title = "Part_" + QString::number(i);
        r.ClipStart = segments[i][0];
        r.Duration = segments[i][1];
        list.PutClip(i, r);
    }
    // The clips are written back to the entry, and the clip list is filled again from it, so the
    // window opens on the three stored rows.
    list.WriteBackClips(entry);
    list.SetFocused(entry);
    list.FillClipList(entry);

    TFFPlayer player;
    // Without the libav libraries the player cannot run, and the shots end here.
    if (!player.LoadAVLib(AppPaths::Instance().LibAVDir().toStdString())) return false;
    bool ok = true;
    {
        // Each picture request for a file and time is answered with an empty image.
        TClipFrm frm(list, player, [](const QString&, int64_t) { return QImage(); });
        frm.ShowInformation = [](const QString& text) {
            std::fprintf(stderr, "clip: %s\n", qPrintable(text));
        };
        frm.show();
        // This waits up to 10000 ms for the three rows and a timeline. A timeout is only
        // remembered in ok, and the shots go on.
        ok = WaitFor([&] { return frm.Rows().Count() == 3 && frm.Base->TimelineLength > 0; }, 10000);
        // The second segment chosen, the picture paused at its start.
        Press(frm, 1, TClipRows::ColTitle);
        frm.Base->TogglePlay();
        frm.Trackbar()->SetPosition(frm.Trackbar()->StartPos());
        frm.Base->SeekToTrackbar(true);
        // The wait ends once the seek is done and the shown frame is at most 40000 µs early:
        // 4,000,000 − 40,000 = 3,960,000. Its result is ignored.
        WaitFor([&] { return !player.Seeking() && player.ShownPicturePTS() >= 4 * kSecond - 40000; }, 5000);
        Settle(300);
        frm.pnlEdit->hide();
        shots.Save(frm, "TClipFrm-segments");
        // The time editor open over the end cell of the last row, a value half typed.
        Press(frm, 2, TClipRows::ColEnd);
        frm.ItemEdit->setText("00:00:0");
        // Position 7 is just after the seven typed characters of "00:00:0".
        frm.ItemEdit->setCursorPosition(7);
        Settle(300);
        shots.Save(frm, "TClipFrm-timeeditor");
        // The window lets go of the player before it closes. The player is declared outside this
        // block and outlives the window.
        frm.Base->DetachPlayer();
        frm.done(0);
    }
    list.ClearClipList();
    return ok;
}

}  // namespace

ZORBIN_SHOTS("TClipFrm", ClipShots);
