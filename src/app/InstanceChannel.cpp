/*
 * Lets a second start hand its files to the instance that is already running. The running instance
 * listens on a local socket that only this user can use. Each connection is read to its end, split
 * into lines, and any non-empty lines are emitted as PathsReceived. A second start calls Send,
 * which connects, checks through SO_PEERCRED that the listener runs under the same uid, writes the
 * paths, and disconnects. Listen belongs to the holder of the instance lock, because it first
 * removes whatever socket file is already at the path.
 */
#include "app/InstanceChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

#include "app/SingleInstance.h"
#include "base/HalvLog.h"

namespace {

// Limit on the unread bytes of one connection; a connection whose buffered data goes past it is
// aborted.
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;  // a second start never sends more

}  // namespace

TInstanceChannel::TInstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TInstanceChannel::Accept);
}

QString TInstanceChannel::DefaultSocketPath() {
    const QString folder = TSingleInstance::DefaultLockFolder();
    if (folder.isEmpty()) return QString();
    QString base = TSingleInstance::LockFileBaseName();
    // Drops the last five characters, the ".lock" ending, so that "name.lock" becomes
    // "name.socket" in the same folder.
    base.chop(QStringLiteral(".lock").size());
    return QDir(folder).filePath(base + ".socket");
}

bool TInstanceChannel::PeerIsThisUser(qintptr socketDescriptor) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // A negative descriptor or a failed credentials query counts as another user, so Send refuses
    // to write.
    if (socketDescriptor < 0 ||
        getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == getuid();
}

bool TInstanceChannel::Listen() {
    if (socketPath_.isEmpty()) return false;
    // Only the holder of the instance lock listens, so an existing socket is a stale one.
    QLocalServer::removeServer(socketPath_);
    if (server_.listen(socketPath_)) return true;
    LogError(
        QStringLiteral("Cannot listen for a second start on %1: %2").arg(socketPath_, server_.errorString()));
    return false;
}

void TInstanceChannel::Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) socket->abort();
        });
        // The message is taken only once the sender has closed its side, so paths are never
        // emitted from a partial write.
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
            const QString text = QString::fromUtf8(socket->readAll());
            QStringList paths = text.split('\n', Qt::SkipEmptyParts);
            if (!paths.isEmpty()) emit PathsReceived(paths);
        });
    }
}

bool TInstanceChannel::Send(const QStringList& paths, const QString& socketPath, int timeoutMs) {
    if (socketPath.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Whoever listens there may read the paths: only our own running instance.
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        LogError("The instance socket " + socketPath + " belongs to another user; no files were handed over");
        socket.abort();
        return false;
    }
    // The extra newline ends the last path; the receiver's SkipEmptyParts drops the empty piece
    // that follows it.
    socket.write(paths.join('\n').toUtf8());
    socket.write("\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}
