#pragma once

// A tiny HTTP server on 127.0.0.1 for the update tests: it answers GET requests from a table of
// paths, 404 for the rest, and can leave answers hanging to play a stalled server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <string>
#include <thread>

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

// A server on 127.0.0.1 that answers one GET with a body that never ends (chunked, or without a
// length until the connection closes), on a thread of its own so it keeps sending while the
// client's window thread is busy. It stops at limitBytes so a client without a cap still ends.
class EndlessHttpServer {
public:
    explicit EndlessHttpServer(bool chunked, qint64 limitBytes = qint64(512) << 20) : limit_(limitBytes) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, chunked] { Answer(chunked); });
    }
    ~EndlessHttpServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    QString Base() const { return QString("http://127.0.0.1:%1").arg(port_); }
    qint64 BytesSent() const { return sent_; }

private:
    void Answer(bool chunked) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        char request[4096];
        if (::recv(client, request, sizeof request, 0) > 0) {
            const std::string head = chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                             : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
            const std::string block(0x10000, ';');
            const std::string piece = chunked ? "10000\r\n" + block + "\r\n" : block;
            ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
            while (sent_ < limit_) {
                const ssize_t n = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent_ += n;
            }
        }
        ::close(client);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    const qint64 limit_;
    std::atomic<qint64> sent_{0};
    std::thread thread_;
};
