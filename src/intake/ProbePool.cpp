#include "intake/ProbePool.h"

#include <QThread>
#include <algorithm>

#include "engine/core/InterruptCB.h"
#include "intake/WorkerPriority.h"
#include "jobs/filelist/EntryProbe.h"
#include "playback/decoder/FFDecoder.h"

namespace {

// More workers than this only queue on the disk and the libraries' own threads.
constexpr int kMaxWorkers = 4;

}  // namespace

TProbePool::TProbePool(QStringList paths, QImage musicPicture, QObject* parent)
    : QObject(parent), paths_(std::move(paths)), musicPicture_(std::move(musicPicture)) {
    results_.resize(paths_.size());
}

TProbePool::~TProbePool() {
    cancelled_ = true;
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

void TProbePool::Start() {
    int count = workerCount_ > 0 ? workerCount_ : std::clamp(QThread::idealThreadCount(), 1, kMaxWorkers);
    count = std::max(1, std::min(count, static_cast<int>(paths_.size())));
    running_ = count;
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

void TProbePool::Work() {
    YieldToWindowThread();
    // A cancelled add gives up on a file still being read (a slow disk, a stalled mount or server)
    // at the library's next I/O step instead of waiting for the read to end.
    TInterruptRegistration interrupt(
        this, [](void* owner) { return static_cast<TProbePool*>(owner)->cancelled_.load(); });
    TFFDecoder decoder;
    for (;;) {
        if (cancelled_) break;
        const int index = next_++;
        if (index >= paths_.size()) break;
        TProbeResult result;
        result.Path = paths_[index];
        result.Accepted = ProbeEntry(decoder, result.Path, result.Entry, &result.Description, nullptr,
                                     musicPicture_, TThumbnail::Make, thumbnailScale_);
        {
            std::lock_guard lock(mutex_);
            results_[index] = std::move(result);
        }
        if (!notified_.exchange(true)) emit resultReady();
    }
    if (--running_ == 0) emit finished();
}

std::optional<TProbeResult> TProbePool::TakeNext() {
    std::lock_guard lock(mutex_);
    if (taken_ >= static_cast<int>(results_.size()) || !results_[taken_]) {
        notified_ = false;
        return std::nullopt;
    }
    std::optional<TProbeResult> result = std::move(results_[taken_]);
    results_[taken_].reset();
    ++taken_;
    return result;
}
