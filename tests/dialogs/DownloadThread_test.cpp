#include "dialogs/DownloadThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <csignal>

#include "dialogs/LocalHttpServer.h"
#include "support/TestSupport.h"

namespace {

// Collects what a download queue reports.
class Receiver : public QObject {
public:
    QList<int> events;
    int queueDone = -1;

protected:
    void customEvent(QEvent* event) override {
        events << event->type();
        if (event->type() == TDownloadEvent::QueueDone)
            queueDone = static_cast<int>(static_cast<TDownloadEvent*>(event)->First);
    }
};

bool WaitForQueueDone(const Receiver& receiver, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (receiver.queueDone < 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return receiver.queueDone >= 0;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(DownloadThread, EndlessAnswer_StopsAtTheCapWhileTheWindowIsBusy) {
    qunsetenv("http_proxy");
    for (const bool chunked : {true, false}) {
        SCOPED_TRACE(chunked ? "chunked" : "until the connection closes");
        testsupport::TempDir dir;
        const QString destination = dir.File("update.ini");
        WriteAll(destination, "[old]\n");
        EndlessHttpServer server(chunked);
        Receiver receiver;
        TDownloadThread download(&receiver);
        download.AddDownload(QUrl(server.Base() + "/update.ini"), destination);
        // The window is busy for a while once the answer starts to flow (a long list loading).
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, &busy, [&] {
            if (server.BytesSent() == 0) return;
            busy.stop();
            QThread::msleep(1500);
        });
        busy.start(5);
        download.Start();
        ASSERT_TRUE(WaitForQueueDone(receiver));
        EXPECT_EQ(receiver.queueDone, 0);
        EXPECT_FALSE(receiver.events.contains(TDownloadEvent::FileDone));
        EXPECT_EQ(ReadAll(destination).left(64).toStdString(), "[old]\n");
        // Nothing beyond the cap and the socket buffers was taken from the server.
        EXPECT_LT(server.BytesSent(), 3 * TDownloadThread::MaxFileBytes);
    }
}

TEST(DownloadThread, DiskFullAtTheLastBytes_KeepsTheOldFileAndFails) {
    qunsetenv("http_proxy");
    testsupport::TempDir dir;
    const QString destination = dir.File("update.ini");
    WriteAll(destination, "[old]\n");
    LocalHttpServer server;
    server.Serve("/update.ini", QByteArray(10000, ';'));
    Receiver receiver;
    TDownloadThread download(&receiver);
    download.AddDownload(QUrl(server.Base() + "/update.ini"), destination);

    // A file size limit plays the full disk: writes past 4 KB fail, as on a disk with 4 KB left.
    // The whole answer fits in the file's write buffer, so the failure shows only when it is flushed.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    download.Start();
    const bool done = WaitForQueueDone(receiver);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(done);
    EXPECT_EQ(receiver.queueDone, 0);
    EXPECT_EQ(ReadAll(destination).left(64).toStdString(), "[old]\n");
}
