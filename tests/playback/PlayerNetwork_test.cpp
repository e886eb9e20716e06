// A network input that stops sending half-way must end with an error, not freeze.
#include <QTcpServer>
#include <QTcpSocket>

#include "PlayerTestSupport.h"

using namespace playertest;

namespace {

// Serves one file over HTTP on 127.0.0.1, but sends only its first half and then goes silent
// with the connection left open.
class StallingServer {
public:
    explicit StallingServer(const QByteArray& body) : body_(body) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                sockets_.push_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { Answer(socket); });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    QString Url() const { return QString("http://127.0.0.1:%1/clip.ts").arg(server_.serverPort()); }

private:
    void Answer(QTcpSocket* socket) {
        if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) return;
        socket->setProperty("answered", true);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                      QByteArray::number(body_.size()) + "\r\n\r\n");
        socket->write(body_.left(body_.size() / 2));
    }

    QByteArray body_;
    QTcpServer server_;
    std::vector<QTcpSocket*> sockets_;  // owned by the server
};

}  // namespace

class PlayerNetwork : public PlayerTest {};

TEST_F(PlayerNetwork, StalledInputEndsWithAnErrorAfterTheTimeOut) {
    const QString clip = testsupport::Fixture(
        "player_network.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=20", "-c:v",
                              "libx264", "-preset", "ultrafast", "-g", "25", "-f", "mpegts"});
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    StallingServer server(file.readAll());
    ASSERT_TRUE(player.Open(server.Url().toStdString(), &widget, false)) << player.LastError();
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() >= 1000000; })) << "plays what arrived";
    QElapsedTimer stalled;
    stalled.start();
    // Ten seconds of nothing, then the read gives up; the player must not sit there "playing".
    ASSERT_TRUE(WaitFor([&] { return recorder.Has(psStop) || recorder.Has(psEnd); }, 25000))
        << "still playing after " << stalled.elapsed() << " ms";
    EXPECT_NE(player.LastError().find("timeout"), std::string::npos) << player.LastError();
}
