#pragma once

#include <QString>

// A folder only this user can enter, for the instance lock and socket when the session has no
// runtime folder: in a folder others can write to, another user could take the names first or
// listen in place of the running instance.
class TPrivateFolder {
public:
    // Makes the folder (mode 0700) when it is missing. True when it is a real folder (not a link),
    // owned by this user and closed to group and others; a folder of ours that is open to them is
    // closed first. Else false with the reason in problem.
    static bool Ensure(const QString& path, QString* problem = nullptr);
    // Under the user's cache folder in the home folder.
    static QString DefaultPath();
};
