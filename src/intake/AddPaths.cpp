/*
 * Runs one add command: the modal progress window does the work, its counts are copied into a
 * TAddResult, and then the report of refused or left-out files is shown.
 */
#include "intake/AddPaths.h"

#include "intake/AddFileFrm.h"
#include "intake/ErrorFileFrm.h"

TAddResult AddPaths(QWidget* parent, TFileListModel& list, const QStringList& paths, bool folderMode,
                    bool includeAudio) {
    TAddResult result;
    {
        TAddFileFrm frm(list, paths, folderMode, parent);
        frm.SetIncludeAudio(includeAudio);
        frm.exec();
        result.Added = frm.AddedCount();
        result.Rejected = frm.RejectedNames();
        // Failed is simply the number of rejected names.
        result.Failed = static_cast<int>(result.Rejected.size());
        result.Cancelled = frm.Cancelled();
        result.SkippedAudio = frm.SkippedAudio();
    }
    // A search that found nothing has said so already, left-out audio files included.
    const bool searched = result.Added + result.Failed > 0;
    ReportRejected(parent, result.Rejected, result.Added, searched ? result.SkippedAudio : 0);
    return result;
}
