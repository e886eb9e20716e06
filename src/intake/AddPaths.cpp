#include "intake/AddPaths.h"

#include "intake/AddFileFrm.h"
#include "intake/ErrorFileFrm.h"

TAddResult AddPaths(QWidget* parent, TFileListModel& list, const QStringList& paths, bool folderMode) {
    TAddResult result;
    {
        TAddFileFrm frm(list, paths, folderMode, parent);
        frm.exec();
        result.Added = frm.AddedCount();
        result.Rejected = frm.RejectedNames();
        result.Failed = static_cast<int>(result.Rejected.size());
        result.Cancelled = frm.Cancelled();
    }
    ReportRejected(parent, result.Rejected, result.Added);
    return result;
}
