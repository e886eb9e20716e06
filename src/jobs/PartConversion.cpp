#include "jobs/PartConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include "base/HalvLog.h"
#include "engine/core/OffThreadWork.h"
#include "engine/encoder/FFEncoder.h"
#include "jobs/ConversionRun.h"
#include "jobs/OutputLeftovers.h"
#include "jobs/RatePlan.h"

TPart PreviewPart(int64_t position, int64_t rangeStart, int64_t rangeEnd) {
    rangeStart = std::max<int64_t>(rangeStart, 0);
    int64_t start = std::max(position, rangeStart);
    if (rangeEnd <= rangeStart) return {start, kPreviewLengthUs};
    start = std::min(start, rangeEnd);
    // Near the end the ten seconds before it, as far as the range has them.
    if (rangeEnd - start < kPreviewLengthUs) start = std::max(rangeStart, rangeEnd - kPreviewLengthUs);
    return {start, std::min(kPreviewLengthUs, rangeEnd - start)};
}

std::vector<TPart> SampleParts(int64_t durationUs, int count, int64_t pieceUs) {
    if (durationUs <= 0 || count <= 0 || pieceUs <= 0) return {};
    if (durationUs <= pieceUs * count) return {{0, durationUs}};
    std::vector<TPart> parts;
    // Each piece in the middle of its share of the file: the opening titles and the closing
    // credits of a film say little about its body.
    const int64_t share = durationUs / count;
    for (int i = 0; i < count; ++i) parts.push_back({i * share + (share - pieceUs) / 2, pieceUs});
    return parts;
}

TFileOption PartEntry(const TFileOption& entry, const TPart& part, const QString& output, QString* refusal) {
    TFileOption e = entry;
    const int64_t whole = entry.Duration;
    if (!e.DisableVideo && !e.CopyVideo && e.VideoRateMode == kRateByTargetSize) {
        // A size is for the whole file: the part gets the bit rate the whole file is given.
        const int audioKbit = e.DisableAudio ? 0 : std::max(e.AudioBitRate, 0);
        const int videoKbit = TargetVideoKbit(e.TargetSizeMB, whole, audioKbit, e.FileExt);
        if (whole <= 0 || videoKbit < kLeastTargetVideoKbit) {
            if (refusal)
                *refusal = whole <= 0
                               ? QStringLiteral("A target size needs the file's length, which cannot be read")
                               : QString::fromStdString(TargetTooSmallText(
                                     e.TargetSizeMB, SmallestSensibleTargetMB(whole, audioKbit, e.FileExt)));
            return TFileOption();
        }
        e.VideoRateMode = kRateByBitRate;
        e.VideoBitRate = videoKbit;
        e.TwoPass = true;
    }
    e.ClipStart = part.Start;
    e.Duration = part.Length;
    e.OutputFileName = output;
    e.IsMerge = false;
    if (refusal) refusal->clear();
    return e;
}

TPartConversion::TPartConversion(const TFileOption& entry, const std::vector<TPart>& parts,
                                 const TBuilderSettings& settings, TThreadPriority priority,
                                 std::function<void(const TResult&)> done, QObject* parent)
    : QObject(parent), done_(std::move(done)) {
    folder_ = std::make_unique<QTemporaryDir>(
        TOutputLeftovers::WorkFolderTemplate(QDir::tempPath(), kFolderPrefix));
    if (!folder_->isValid()) {
        const QString reason = QStringLiteral("No work folder could be made: ") + folder_->errorString();
        folder_.reset();
        Finish({false, reason, {}, 0});
        return;
    }
    // The extension as the format has it, with or without its dot.
    QString ext = entry.FileExt;
    if (!ext.isEmpty() && !ext.startsWith('.')) ext.prepend('.');
    for (size_t i = 0; i < parts.size(); ++i) {
        QString refusal;
        TFileOption e = PartEntry(
            entry, parts[i], folder_->filePath(QStringLiteral("part-%1%2").arg(i + 1).arg(ext)), &refusal);
        if (!refusal.isEmpty()) {
            Finish({false, refusal, {}, 0});
            return;
        }
        entries_.push_back(std::move(e));
    }
    for (TFileOption& e : entries_) nodes_.push_back({&e, true, {}});

    TBuilderSettings own = settings;
    own.OverWrite = false;  // the folder is new: nothing there to replace
    own.KeepSourceDate = false;
    encoder_ = std::make_unique<TFFEncoder>();
    encoder_->SetThreadPriority(priority);
    encoder_->SetProgressInterval(TCustomEncoder::kMinProgressInterval * 2);
    // One task at a time: the parts share the processors with the window and the player.
    run_ = std::make_unique<TConversionRun>(*encoder_, own, 1);
    run_->OnTaskProgress = [this](int, const TProgressInfo&) {
        int64_t total = 0, done = 0;
        for (const TaskProgress& task : run_->TaskList()) {
            total += std::max<int64_t>(task.Duration, 0);
            done += std::clamp<int64_t>(task.Position, 0, std::max<int64_t>(task.Duration, 0));
        }
        percent_ = total > 0 ? static_cast<int>(done * 100 / total) : 0;
        if (OnProgress) OnProgress(percent_);
    };
    // The end comes inside the run's own event: the rest waits until that has returned.
    run_->OnBatchFinished = [this](int) {
        QMetaObject::invokeMethod(
            this, [this] { Ended(); }, Qt::QueuedConnection);
    };
    opening_ = std::make_unique<TOffThreadWork>(
        [this](const std::atomic<bool>& cancelled) {
            try {
                run_->Prepare(nodes_, &cancelled);
            } catch (const std::exception& e) {
                LogError(QString::fromUtf8(e.what()));
            }
        },
        [this] { Opened(); }, TOffThreadWork::TIOCancel::WorkOwn);
}

TPartConversion::~TPartConversion() {
    finished_ = true;
    if (opening_) {
        opening_->Cancel();
        opening_->Wait();
    }
    if (run_ && started_ && !run_->BatchFinished()) run_->Quit();
    run_.reset();
    encoder_.reset();
    // The folder goes last, with whatever a stopped task left in it.
}

void TPartConversion::Opened() {
    if (finished_) return;
    started_ = true;
    try {
        run_->StartPrepared();
    } catch (const std::exception& e) {
        Finish({false, QString::fromUtf8(e.what()), {}, 0});
    }
}

void TPartConversion::Ended() {
    if (finished_) return;
    TResult result;
    result.Ok = run_->FailedCount() == 0 && !run_->AnyTaskFailed() && run_->ResultText() == kResultCompleted;
    for (const TOutputRow& row : run_->Rows())
        if (row.State == kStateFailed && result.Reason.isEmpty())
            result.Reason = row.Reason.isEmpty() ? QStringLiteral("the conversion failed") : row.Reason;
    for (const TaskProgress& task : run_->TaskList()) {
        if (task.Pass == 1) continue;
        result.Files << task.OutputFile;
        result.Bytes += QFileInfo(task.OutputFile).size();
    }
    if (result.Files.size() != static_cast<qsizetype>(entries_.size())) result.Ok = false;
    for (const QString& file : result.Files)
        if (!QFileInfo::exists(file)) result.Ok = false;
    if (!result.Ok && result.Reason.isEmpty()) result.Reason = QStringLiteral("the conversion failed");
    Finish(result);
}

void TPartConversion::Finish(TResult result) {
    if (finished_) return;
    finished_ = true;
    percent_ = result.Ok ? 100 : percent_;
    // Told from the event loop with the application as receiver, so that done may delete this
    // object; a copy of done is called, as this one goes with the object.
    QPointer<TPartConversion> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, result] {
            if (!self || !self->done_) return;
            const auto done = self->done_;
            done(result);
        },
        Qt::QueuedConnection);
}
