#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// Finds the media files that have landed in a folder and are complete: the same size and time
// at two looks in a row and open for writing by no process. What was converted (or failed) is
// kept in a ledger beside the outputs, so that a restart neither converts a file again nor
// misses one. Files are only ever read.
class TFolderWatch {
public:
    static constexpr const char* LedgerName = ".zorbin-watch.json";

    TFolderWatch(QString folder, QString outputFolder);

    // false with error when the ledger cannot be read (a missing one is empty).
    bool LoadLedger(QString* error = nullptr);
    // One look at the folder: the files that were complete at this look and are not in the
    // ledger, oldest first.
    QStringList Look();
    // Notes that file has had its turn; false with error when the ledger cannot be written.
    bool Done(const QString& file, bool converted, QString* error = nullptr);
    bool InLedger(const QString& file) const;

    // What the ledger holds, by source path: for whoever shows the watch.
    struct TEntry {
        QString Source;
        bool Converted = false;
    };
    std::vector<TEntry> Entries() const;
    // Folders a watch can use: folder exists, output is not folder and exists or can be made.
    static bool UsableFolders(const QString& folder, const QString& output, QString* error = nullptr);

    // Names that downloads and copies use while they are under way.
    static bool LooksUnfinished(const QString& name);
    // Whether some process has file open for writing (a copy or download still going on).
    static bool OpenForWriting(const QString& file);

private:
    struct TSeen {
        qint64 Size = -1;
        QDateTime Modified;
    };
    static QString Key(const QString& file, qint64 size, const QDateTime& modified);

    QString folder_;
    QString ledgerPath_;
    QHash<QString, TSeen> seen_;   // the last look
    QHash<QString, bool> ledger_;  // key -> converted
};
