#pragma once

#include <QSet>
#include <QString>

// The path a file is known by once links and "." or ".." are resolved; for a file that does not
// exist (yet), its folder resolved and its own name kept. Two names of one file give one text.
QString CanonicalPath(const QString& path);

// path with "(n)" put before its extension: NumberedName("/d/a.mp4", 2) is "/d/a(2).mp4".
QString NumberedName(const QString& path, int n);

// The source files of one batch. Outputs are never written over them, whatever the overwrite
// setting says: reading and writing one file at once destroys it.
class TBatchSources {
public:
    void Add(const QString& path);
    // path names one of the sources: by canonical path, or (hard links) by device and inode.
    bool Contains(const QString& path) const;
    bool IsEmpty() const { return canonical_.isEmpty(); }

private:
    QSet<QString> canonical_;
    QSet<QString> identities_;  // "device:inode" of the sources that exist
};

// Output names a run has claimed on disk. Choosing a free name and later creating the file
// leaves a gap in which another conversion into the same folder picks the same name, and one
// result is lost; so a name is claimed by creating an empty file exclusively. The engine puts
// the finished output in its place; a claim whose task does not finish is removed again.
class TOutputReservations {
public:
    TOutputReservations() = default;
    TOutputReservations(const TOutputReservations&) = delete;
    TOutputReservations& operator=(const TOutputReservations&) = delete;
    // Removes every claim still held (tasks that never finished).
    ~TOutputReservations();

    // Claims path, or the first "base(n).ext" after it that nothing occupies. Empty, with error
    // set, when the folder refuses new files.
    QString Reserve(const QString& path, QString* error = nullptr);
    // The task of path finished: its output is the user's now.
    void Keep(const QString& path);
    // The task of path did not finish: removes the claim when it is still the empty file we made.
    void Release(const QString& path);
    bool Holds(const QString& path) const { return held_.contains(path); }

private:
    QSet<QString> held_;
};
