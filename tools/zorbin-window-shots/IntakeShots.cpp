// The intake windows: "Loading Progress" mid-run, the properties of a clip, the rejected files.
#include <QFile>
#include <QProgressBar>
#include <cstdio>

#include "Shots.h"
#include "engine/core/FFLoader.h"
#include "intake/AddFileFrm.h"
#include "intake/ErrorFileFrm.h"
#include "intake/Propertiesfrm.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "profiles/ProfileState.h"

namespace {

// This loads every library and prints the loader's error on failure.
bool LoadLibraries() {
    if (TFFLoader::Instance().LoadLibraries(AllLibraries)) return true;
    std::fprintf(stderr, "%s\n", TFFLoader::Instance().LastLoadError().c_str());
    return false;
}

bool LoadingShots(TShots& shots, const TShotMedia& media) {
    if (!LoadLibraries()) return false;
    QStringList paths;
    // 150 copies are made, named part 1 to part 150. Copies that already exist are reused rather
    // than copied again.
    for (int i = 0; i < 150; ++i) {
        const QString copy =
            QStringLiteral("%1/Holiday at the lake, part %2.mp4").arg(media.Folder).arg(i + 1);
        if (!QFile::exists(copy) && !QFile::copy(media.Clip, copy)) return false;
        paths << copy;
    }
    TProfileState profiles;
    TFileListModel list(profiles);
    // The list applies no output options to the files it takes.
    list.SetApplyOptions([](TFileOption&) {});
    TAddFileFrm frm(list, paths, false);
    bool closed = false;
    QObject::connect(&frm, &QDialog::finished, [&closed] { closed = true; });
    frm.show();
    // The wait ends at 35 or more on the bar, or on the dialog finishing. If it finished first,
    // there is no mid-run state to shoot, and the run fails.
    if (!WaitFor([&] { return frm.pbProgress->value() >= 35 || closed; }, 60000) || closed) return false;
    shots.Save(frm, "TAddFileFrm-adding");
    // After cancelling, the run succeeds only if the dialog really finishes within 60 s.
    frm.Cancel();
    return WaitFor([&] { return closed; }, 60000);
}

bool PropertiesShot(TShots& shots, const TShotMedia& media) {
    if (!LoadLibraries()) return false;
    TFileOption entry;
    TFFDecoder decoder;
    if (!ProbeEntry(decoder, media.Clip, entry)) return false;
    TPropertiesfrm frm(entry, false);
    // Shown at once with what the entry knows; the file's facts follow from the reading thread.
    shots.Save(frm, "TPropertiesfrm-reading");
    // The second shot waits up to 60 s for the reading thread's facts.
    if (!WaitFor([&] { return frm.FactsKnown(); }, 60000)) return false;
    shots.Save(frm, "TPropertiesfrm-clip");
    return true;
}

bool RejectedShot(TShots& shots, const TShotMedia&) {
    TErrorFileFrm frm;
    frm.SetReport({"notes.txt", "broken download.mp4", "cover.jpg", "Sommerfest – Ansprache.wmv"}, 12);
    shots.Save(frm, "TErrorFileFrm-rejected");
    return true;
}

}  // namespace

ZORBIN_SHOTS("TAddFileFrm", LoadingShots);
ZORBIN_SHOTS("TPropertiesfrm", PropertiesShot);
ZORBIN_SHOTS("TErrorFileFrm", RejectedShot);
