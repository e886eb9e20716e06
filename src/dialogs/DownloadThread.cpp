#include "dialogs/DownloadThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace {

// Errors that mean the server was never reached.
bool IsUnreachable(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        default:
            return false;
    }
}

}  // namespace

void TDownloadThread::TReplyDeleter::operator()(QNetworkReply* reply) const {
    reply->disconnect();
    reply->abort();
    reply->deleteLater();  // it may be inside one of its own signals
}

TDownloadThread::TDownloadThread(QObject* receiver, QObject* parent)
    : QObject(parent), receiver_(receiver), network_(std::make_unique<QNetworkAccessManager>()) {
    reachTimer_ = new QTimer(this);
    reachTimer_->setSingleShot(true);
    connect(reachTimer_, &QTimer::timeout, this, [this] {
        if (!reply_) return;
        unreached_ = true;
        reply_->abort();
    });
}

TDownloadThread::~TDownloadThread() { DropTransfer(); }

void TDownloadThread::AddDownload(const QUrl& address, const QString& destination) {
    queue_.append({address, destination});
}

void TDownloadThread::Start() {
    if (started_ || terminated_) return;
    started_ = true;
    running_ = true;
    StartNext();
}

void TDownloadThread::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    running_ = false;
    DropTransfer();
    // An aborted request may leave its connection open in the manager's pool; the manager
    // goes too, so the server sees the connection end.
    if (network_) network_.release()->deleteLater();
    // Whatever was posted but not yet delivered is withdrawn too: no late message.
    if (receiver_)
        for (int type = TDownloadEvent::Started; type <= TDownloadEvent::QueueDone; ++type)
            QCoreApplication::removePostedEvents(receiver_, type);
}

void TDownloadThread::StartNext() {
    if (terminated_) return;
    if (queue_.isEmpty()) {
        Finish(true);
        return;
    }
    const TPair& pair = queue_.first();
    Post(TDownloadEvent::Started);
    received_ = 0;
    fileFailed_ = false;
    file_ = std::make_unique<QSaveFile>(pair.Destination);
    if (!file_->open(QIODevice::WriteOnly)) {
        file_.reset();
        Finish(false);
        return;
    }
    QNetworkRequest request(pair.Address);
    request.setTransferTimeout(transferTimeoutMs_);
    reply_.reset(network_->get(request));
    reply_->setReadBufferSize(ReadBufferBytes);
    connect(reply_.get(), &QNetworkReply::readyRead, this, &TDownloadThread::ReadAvailable);
    connect(reply_.get(), &QNetworkReply::downloadProgress, this, [this](qint64 done, qint64 total) {
        if (done > MaxFileBytes || total > MaxFileBytes) {
            Refuse();
            return;
        }
        if (done != 0 && total > 0) Post(TDownloadEvent::Progress, done, total);
    });
    connect(reply_.get(), &QNetworkReply::finished, this, &TDownloadThread::TransferEnded);
    // The answer's head shows the server is there; from then on the transfer time-out rules.
    unreached_ = false;
    connect(reply_.get(), &QNetworkReply::metaDataChanged, reachTimer_, qOverload<>(&QTimer::stop));
    reachTimer_->start(reachTimeoutMs_);
}

void TDownloadThread::ReadAvailable() {
    if (fileFailed_) return;
    const QByteArray chunk = reply_->read(MaxFileBytes - received_ + 1);
    received_ += chunk.size();
    // A full disk or an endless answer: stop now rather than at the end.
    if (received_ > MaxFileBytes || file_->write(chunk) != chunk.size()) Refuse();
}

void TDownloadThread::Refuse() {
    if (fileFailed_) return;
    fileFailed_ = true;
    reply_->abort();
}

void TDownloadThread::TransferEnded() {
    if (!fileFailed_ && reply_->bytesAvailable() > 0) ReadAvailable();
    reachTimer_->stop();
    const bool transferred = reply_->error() == QNetworkReply::NoError && !fileFailed_;
    const bool unreachable = unreached_ || IsUnreachable(reply_->error());
    reply_.reset();
    // The last bytes reach the disk only now; commit() would keep a file cut short by a full disk.
    const bool saved =
        transferred && file_->flush() && file_->error() == QFileDevice::NoError && file_->commit();
    if (!saved) {
        file_.reset();  // an uncommitted save file leaves the destination as it was
        Finish(false, unreachable ? TDownloadEvent::Unreachable : TDownloadEvent::OtherFailure);
        return;
    }
    file_.reset();
    const QString destination = queue_.takeFirst().Destination;
    Post(TDownloadEvent::FileDone, 0, 0, destination);
    StartNext();
}

void TDownloadThread::Finish(bool succeeded, TDownloadEvent::TFailure failure) {
    running_ = false;
    Post(TDownloadEvent::QueueDone, succeeded ? 1 : 0, succeeded ? TDownloadEvent::NoFailure : failure);
    emit finished(succeeded);
}

void TDownloadThread::Post(QEvent::Type type, qint64 first, qint64 second, const QString& fileName) {
    if (terminated_ || !receiver_) return;
    QCoreApplication::postEvent(receiver_, new TDownloadEvent(type, first, second, fileName));
}

void TDownloadThread::DropTransfer() {
    if (reachTimer_) reachTimer_->stop();
    reply_.reset();
    file_.reset();
}
