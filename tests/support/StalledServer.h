#pragma once

// A TCP listener on 127.0.0.1 that never accepts: a client connects, sends its request and then
// waits for an answer that never comes, as from a stalled server or a hung network mount. Release
// closes the listener, which resets the waiting connections, so the client's read fails at once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>

class TStalledServer {
public:
    TStalledServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            Release();
        else
            port_ = ntohs(address.sin_port);
    }
    ~TStalledServer() { Release(); }
    TStalledServer(const TStalledServer&) = delete;
    TStalledServer& operator=(const TStalledServer&) = delete;

    bool Listening() const { return fd_ >= 0; }
    // An address of a media file on this server.
    QString Url(const QString& name) const { return QString("http://127.0.0.1:%1/%2").arg(port_).arg(name); }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};
