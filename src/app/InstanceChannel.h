#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

// Hands the files of a second start to the instance that already runs: the running instance
// listens on a local socket beside its instance lock; a second instance started with files sends
// their absolute paths, one per line, and exits. The paths go only to a listener of the same user.
class TInstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit TInstanceChannel(QString socketPath = DefaultSocketPath(), QObject* parent = nullptr);

    // Starts listening (the first instance); a socket left by a crashed instance is replaced.
    bool Listen();
    // Sends the paths to the running instance; false when none answers within timeoutMs.
    static bool Send(const QStringList& paths, const QString& socketPath = DefaultSocketPath(),
                     int timeoutMs = 3000);
    // Beside the instance lock, named after the same GUID and user; empty when there is no lock folder.
    static QString DefaultSocketPath();
    // True when the process at the other end of a connected local socket runs as this user.
    static bool PeerIsThisUser(qintptr socketDescriptor);

signals:
    void PathsReceived(const QStringList& paths);

private:
    void Accept();

    QString socketPath_;
    QLocalServer server_;
};
