#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// What a download queue tells its receiver, as events of these fixed types, in this order per
// file: started, progress..., file done; then once: queue done.
class TDownloadEvent : public QEvent {
public:
    static constexpr QEvent::Type Started = static_cast<QEvent::Type>(2127);
    static constexpr QEvent::Type Progress =
        static_cast<QEvent::Type>(2128);  // First: bytes so far, Second: total
    static constexpr QEvent::Type FileDone = static_cast<QEvent::Type>(2129);  // FileName: the destination
    static constexpr QEvent::Type QueueDone =
        static_cast<QEvent::Type>(2130);  // First: 1 all succeeded, 0 one failed; Second: a TFailure

    enum TFailure : qint64 {
        NoFailure = 0,
        Unreachable = 1,  // no answer from the server: no network, no such host, nobody listening
        OtherFailure = 2  // an answer that would not do, or a file that could not be written
    };

    explicit TDownloadEvent(QEvent::Type type, qint64 first = 0, qint64 second = 0,
                            const QString& fileName = QString())
        : QEvent(type), First(first), Second(second), FileName(fileName) {}

    static bool IsDownloadEvent(const QEvent* event) {
        return event->type() >= Started && event->type() <= QueueDone;
    }

    const qint64 First;
    const qint64 Second;
    const QString FileName;
};

// Downloads a queue of (address, destination file) pairs one after the other and reports to a
// receiver object with posted TDownloadEvents. It runs on the event loop of the thread that
// made it (the GUI thread) with Qt Network, so the window never blocks and never needs to wait
// for a worker. The first failure (network error, HTTP error status, time-out, a file that
// cannot be written or one larger than MaxFileBytes, whatever the server declares) ends the queue
// and reports 0. A file is written under a temporary name and replaces the destination only when
// it arrived whole and was flushed to the disk without an error.
// Terminate() aborts the running transfer; after it, and after the receiver is gone, nothing
// more is delivered.
class TDownloadThread : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTransferTimeoutMs = 20000;  // without a byte for this long, give up
    // Without the server's answer head for this long, it counts as unreachable: a lost network
    // must not keep the user waiting for the transfer time-out.
    static constexpr int DefaultReachTimeoutMs = 4000;
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    // What the network thread may hold for us before we read it: without a bound it reads an
    // endless answer into memory while the window is busy, long before the cap is looked at.
    static constexpr qint64 ReadBufferBytes = 256 * 1024;

    explicit TDownloadThread(QObject* receiver, QObject* parent = nullptr);
    ~TDownloadThread() override;

    void AddDownload(const QUrl& address, const QString& destination);
    // Inactivity time-out of each transfer in ms.
    void SetTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }
    void SetReachTimeout(int milliseconds) { reachTimeoutMs_ = milliseconds; }
    // Starts the queue; a queue starts once.
    void Start();
    void Terminate();

    bool IsRunning() const { return running_; }
    bool IsTerminated() const { return terminated_; }

signals:
    // After the queue-done event is posted; not after Terminate().
    void finished(bool succeeded);

private:
    struct TPair {
        QUrl Address;
        QString Destination;
    };
    struct TReplyDeleter {
        void operator()(QNetworkReply* reply) const;
    };

    void StartNext();
    void ReadAvailable();
    void Refuse();
    void TransferEnded();
    void Finish(bool succeeded, TDownloadEvent::TFailure failure = TDownloadEvent::OtherFailure);
    void Post(QEvent::Type type, qint64 first = 0, qint64 second = 0, const QString& fileName = QString());
    void DropTransfer();

    QPointer<QObject> receiver_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QList<TPair> queue_;
    std::unique_ptr<QNetworkReply, TReplyDeleter> reply_;
    std::unique_ptr<QSaveFile> file_;
    qint64 received_ = 0;
    bool fileFailed_ = false;
    int transferTimeoutMs_ = DefaultTransferTimeoutMs;
    int reachTimeoutMs_ = DefaultReachTimeoutMs;
    QTimer* reachTimer_ = nullptr;
    bool unreached_ = false;  // the reach time-out ended the transfer
    bool started_ = false;
    bool running_ = false;
    bool terminated_ = false;
};
