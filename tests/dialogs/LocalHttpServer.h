#pragma once

// A tiny HTTP server on 127.0.0.1 for the update tests: it answers GET requests from a table of
// paths, 404 for the rest, and can leave answers hanging to play a stalled server.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class LocalHttpServer {
public:
    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) Accept(socket);
        });
    }

    QString Base() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void Serve(const QString& path, const QByteArray& body) { files_[path] = body; }
    // Accept requests but never answer them.
    void Stall() { stall_ = true; }

    QStringList Requests() const { return requests_; }
    // Connections still open (a stalled request the client has not dropped).
    int OpenConnections() const {
        int open = 0;
        for (const auto& socket : sockets_)
            if (socket && socket->state() == QAbstractSocket::ConnectedState) ++open;
        return open;
    }

private:
    void Accept(QTcpSocket* socket) {
        sockets_ << socket;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QObject::destroyed, &server_, [this, socket] { pending_.remove(socket); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& pending = pending_[socket];
            pending += socket->readAll();
            if (!pending.contains("\r\n\r\n")) return;
            const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
            pending_.remove(socket);
            const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
            requests_ << path;
            if (stall_) return;
            const auto file = files_.constFind(path);
            const QByteArray status = file == files_.constEnd() ? "404 Not Found" : "200 OK";
            const QByteArray body = file == files_.constEnd() ? QByteArray("not here") : *file;
            socket->write("HTTP/1.1 " + status +
                          "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QHash<QString, QByteArray> files_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<QPointer<QTcpSocket>> sockets_;
    QStringList requests_;
    bool stall_ = false;
};
