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

// Output names the tasks of one run have chosen. Nothing is put on disk for a choice: the engine
// writes each output under a hidden name and moves it into place without ever replacing a file
// (unless the user chose to overwrite), taking the next free number when the name was taken
// meanwhile. This set only keeps two tasks of one run from choosing one name.
class TOutputReservations {
public:
    TOutputReservations() = default;
    TOutputReservations(const TOutputReservations&) = delete;
    TOutputReservations& operator=(const TOutputReservations&) = delete;

    // path, or the first "base(n).ext" after it that nothing occupies on disk and no task of
    // this run chose.
    QString Reserve(const QString& path);
    // With overwrite: path, or the first "base(n).ext" after it that is neither a source of the
    // batch nor chosen by another task of this run (an old result may be replaced).
    QString ReserveOverwrite(const QString& path, const TBatchSources& sources);
    // The output of the claim chosen was placed under placed (a numbered name).
    void Placed(const QString& chosen, const QString& placed);
    bool Holds(const QString& path) const { return held_.contains(CanonicalPath(path)); }

private:
    QSet<QString> held_;  // canonical paths
};
