#pragma once

#include <QStringList>

class QWidget;
class TFileListModel;

struct TAddResult {
    int Added = 0;
    int Failed = 0;
    bool Cancelled = false;
    QStringList Rejected;  // names without folder, in the order they were tried
    int SkippedAudio = 0;  // folder mode: audio files left out of the search
};

// The whole add command: shows "Loading Progress" modally for the paths (folder mode: the folders
// are searched for video files, and audio files when includeAudio, first), then the report of the
// files refused or left out. Entries are appended to list with the current options and their
// output names; the last one added is selected and focused.
TAddResult AddPaths(QWidget* parent, TFileListModel& list, const QStringList& paths, bool folderMode,
                    bool includeAudio = false);
