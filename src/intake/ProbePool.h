#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "profiles/FileOption.h"

// What probing one path gave.
struct TProbeResult {
    QString Path;
    bool Accepted = false;
    TFileOption Entry;    // filled when accepted; current options and output name not applied
    QString Description;  // stream description for the log
};

// Probes a list of paths and makes their thumbnails on a few worker threads, each with its own
// decoder, and hands the results back in input order. The workers never wait for the thread
// that owns the pool, so destroying the pool (which joins them) cannot deadlock.
class TProbePool : public QObject {
    Q_OBJECT
public:
    TProbePool(QStringList paths, QImage musicPicture = QImage(), QObject* parent = nullptr);
    ~TProbePool() override;

    // Workers started by Start (at least one; the processor count, at most four, by default).
    void SetWorkerCount(int count) { workerCount_ = count; }
    // Thumbnails in this many device pixels per layout pixel (ThumbnailScale); set before Start.
    void SetThumbnailScale(int scale) { thumbnailScale_ = scale; }
    void Start();
    // The workers take no further path; a probe under way gives up at its next I/O step.
    void Cancel() { cancelled_ = true; }

    int Count() const { return static_cast<int>(paths_.size()); }
    // The result of the next path in input order once it is ready, else nothing.
    std::optional<TProbeResult> TakeNext();
    // Paths whose results were taken so far.
    int Taken() const { return taken_; }
    // The path the results wait for (the next in input order), empty when all were taken.
    QString Waiting() const { return taken_ < Count() ? paths_[taken_] : QString(); }

signals:
    // One or more results arrived since the last TakeNext that found nothing (sent from a worker).
    void resultReady();
    // Every worker has ended (sent from the last worker).
    void finished();

private:
    void Work();

    const QStringList paths_;
    const QImage musicPicture_;
    int workerCount_ = 0;
    int thumbnailScale_ = 1;
    std::vector<std::thread> workers_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> next_{0};           // next path a worker takes
    std::atomic<int> running_{0};        // workers not yet ended
    std::atomic<bool> notified_{false};  // a resultReady is on its way and not yet answered
    std::mutex mutex_;                   // guards results_
    std::vector<std::optional<TProbeResult>> results_;
    int taken_ = 0;  // owner's thread only
};
