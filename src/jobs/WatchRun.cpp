/*
 * Runs a watched folder on the main thread: the timer calls Look, which scans through TFolderWatch
 * on another thread and queues what it found. ConvertNext takes one queued file at a time into a
 * TConversion, whose file is opened and prepared on another thread before Opened starts the run.
 * The run's end comes back through a queued call to Converted, which writes the outcome to the
 * ledger and starts the next file. Only one look or one conversion exists at a time, and Stop
 * cancels and waits for both before dropping the watch.
 */
#include "jobs/WatchRun.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "base/HalvLog.h"
#include "base/HeapRetention.h"
#include "common/AppPaths.h"
#include "engine/core/OffThreadWork.h"
#include "engine/encoder/FFEncoder.h"
#include "jobs/ConversionRun.h"
#include "jobs/OutputLeftovers.h"
#include "jobs/RunList.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"

namespace {

// The default interval between looks; SetLookInterval replaces it.
constexpr int kLookMs = 1000;

}  // namespace

// Everything for one file. The opening's thread writes Added, Reason, Nodes and prepares Run, and
// the main thread reads them only in Opened, after that work has ended.
struct TWatchRun::TConversion {
    explicit TConversion(TProfileState& profiles) : List(profiles) {}
    TFileListModel List;
    TFFEncoder Probe;  // its decoder reads the file's streams, without a thumbnail
    // Lent to Run by reference, which is why EndConversion drops Run first.
    TFFEncoder Encoder;
    std::unique_ptr<TConversionRun> Run;
    TRunList Nodes;
    std::unique_ptr<TOffThreadWork> Opening;
    bool Added = false;  // set by the opening's thread, read once it has ended
    bool Started = false;
    // The first failure reported by a task or by the opening, shown as the file's problem.
    QString Reason;
};

TWatchRun::TWatchRun(TProfileState profiles, TBuilderSettings settings, int threadCount, QObject* parent)
    : QObject(parent),
      profiles_(std::move(profiles)),
      settings_(std::move(settings)),
      threadCount_(threadCount) {
    timer_.setInterval(kLookMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
}

TWatchRun::~TWatchRun() { Stop(); }

bool TWatchRun::Start(const QString& folder, const QString& output, QString* error) {
    // A second Start drops the earlier watch, its queue and its conversion first.
    Stop();
    // An empty field is no folder, not the current one.
    const QString source = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
    output_ = output.isEmpty() ? QString() : QDir(output).absolutePath();
    if (!TFolderWatch::UsableFolders(source, output_, error)) return false;
    auto watch = std::make_unique<TFolderWatch>(source, output_);
    if (!watch->LoadLedger(error)) return false;
    // watch_ is set only once the ledger has loaded, so a failed Start leaves the state Stopped.
    watch_ = std::move(watch);
    entries_ = watch_->Entries();
    problem_.clear();
    LogInfo(QStringLiteral("Watching %1; the outputs go to %2").arg(source, output_));
    timer_.start();
    Look();  // the first look only notes what is there; files count as complete at the second
    emit changed();
    return true;
}

void TWatchRun::Stop() {
    // stopping_ keeps Stop from running again through the handlers it sets off, such as Converted
    // or the changed signal.
    if (stopping_ || !watch_) return;
    stopping_ = true;
    timer_.stop();
    if (look_) {
        // The look reads folders and /proc only: nothing that waits for this thread.
        look_->Cancel();
        look_->WaitWithoutEvents();
        look_.reset();
    }
    // Emptied before Converted below, so the ConvertNext it calls finds nothing to start.
    queue_.clear();
    if (conversion_) {
        if (conversion_->Opening) {
            conversion_->Opening->Cancel();
            // The opening's thread uses the conversion's fields and its run, so it must end before
            // they are touched or freed.
            conversion_->Opening->Wait();
        }
        // The batch finished, but its queued call to Converted has not run yet.
        if (conversion_->Run && conversion_->Run->BatchFinished()) {
            // It ended just now: its outcome goes into the ledger as usual.
            Converted(conversion_->Run->CompletedCount() > 0 && conversion_->Run->FailedCount() == 0,
                      conversion_->Reason);
        } else if (conversion_->Run && conversion_->Started) {
            conversion_->Run->Quit();
            for (const QString& note : conversion_->Run->QuitNotes()) LogInfo(note);
        }
        EndConversion();
    }
    // Reset only after the look has ended, since the look's thread holds a plain pointer to the
    // watch.
    watch_.reset();
    LogInfo(QStringLiteral("Watching stopped"));
    stopping_ = false;
    emit changed();
}

TWatchRun::TState TWatchRun::State() const {
    if (!watch_) return TState::Stopped;
    return conversion_ ? TState::Converting : TState::Watching;
}

std::vector<TFolderWatch::TEntry> TWatchRun::Entries() const { return entries_; }

void TWatchRun::Look() {
    // The folder is not read again until the files already found have all been converted; a
    // skipped tick just waits for the next one.
    if (!watch_ || look_ || conversion_ || !queue_.empty()) return;
    look_ = std::make_unique<TOffThreadWork>(
        [this, watch = watch_.get()](const std::atomic<bool>&) { found_ = watch->Look(); },
        [this] {
            // The work object cannot be deleted from inside its own callback, so it is released
            // and deleted later by the event loop.
            look_.release()->deleteLater();  // this runs inside it
            entries_ = watch_->Entries();
            for (const QString& file : found_) queue_.push_back(file);
            found_.clear();
            ConvertNext();
        });
}

void TWatchRun::ConvertNext() {
    if (conversion_ || queue_.empty() || !watch_) return;
    current_ = queue_.front();
    queue_.pop_front();
    LogInfo(QStringLiteral("New file: ") + current_);
    conversion_ = std::make_unique<TConversion>(profiles_);
    TConversion& c = *conversion_;
    c.List.SetOutputPath(WithTrailingSlash(output_));
    c.Run = std::make_unique<TConversionRun>(c.Encoder, settings_, threadCount_);
    c.Run->SetFolderRecord(TOutputLeftovers::RecordFileIn(AppPaths::Instance().UserDataDir()));
    c.Run->OnTaskFailed = [this](int, const QString& message) {
        // Only the first message is kept, so a later failure of the same run does not hide the
        // cause.
        if (conversion_ && conversion_->Reason.isEmpty()) conversion_->Reason = message;
    };
    c.Run->OnBatchFinished = [this](int) {
        // Reported from inside the run's own calls: handled once they have returned.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (stopping_ || !conversion_ || !conversion_->Run) return;
                const TConversionRun& run = *conversion_->Run;
                Converted(run.CompletedCount() > 0 && run.FailedCount() == 0, conversion_->Reason);
            },
            Qt::QueuedConnection);
    };
    // Opening the file and setting up its task read the file: off the window thread.
    c.Opening = std::make_unique<TOffThreadWork>(
        [&c, file = current_](const std::atomic<bool>& cancelled) {
            try {
                const QModelIndex index = AddFileEntry(c.List, c.Probe.Decoder(), file, nullptr, &c.Reason,
                                                       QImage(), TThumbnail::Skip);
                if (!index.isValid() || cancelled) return;
                c.Added = true;
                c.Nodes = RunListFrom(c.List);
                c.Run->Prepare(c.Nodes, &cancelled);
            } catch (const std::exception& e) {
                c.Reason = QString::fromUtf8(e.what());
                // A failure after the entry was added still counts as not added, so Opened reports
                // the file as failed.
                c.Added = false;
            }
        },
        [this] { Opened(); }, TOffThreadWork::TIOCancel::WorkOwn);
    emit changed();
}

void TWatchRun::Opened() {
    TConversion& c = *conversion_;
    c.Opening.release()->deleteLater();  // this runs inside it
    if (!c.Added) {
        // The opening may fail without giving a reason; this text stands in for it.
        Converted(false, c.Reason.isEmpty() ? QStringLiteral("cannot be converted") : c.Reason);
        return;
    }
    try {
        // Set before starting so that Stop knows a run under way has to be quit.
        c.Started = true;
        c.Run->StartPrepared();
    } catch (const std::exception& e) {
        Converted(false, QString::fromUtf8(e.what()));
    }
}

void TWatchRun::Converted(bool converted, QString reason) {
    // Copied because EndConversion clears current_.
    const QString file = current_;
    EndConversion();
    // For a failed "clip.mp4" with reason "cannot be converted", this is "clip.mp4: cannot be
    // converted".
    problem_ = converted ? QString() : QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), reason);
    if (!converted) LogError(QStringLiteral("Watch: ") + problem_);
    QString error;
    // When the ledger cannot be written, that error replaces the conversion's problem.
    if (watch_ && !watch_->Done(file, converted, &error)) {
        problem_ = error;
        LogError(error);
    }
    if (watch_) entries_ = watch_->Entries();
    emit changed();
    // Takes the next queued file; once the queue is empty, the timer's next tick looks at the
    // folder again.
    ConvertNext();
}

void TWatchRun::EndConversion() {
    // The run goes before the encoder it borrows, and its handlers with it.
    if (conversion_) conversion_->Run.reset();
    conversion_.reset();
    current_.clear();
    ReturnFreedMemory();
}
