/*
 * A modal dialog that adds files to a TFileListModel while showing progress. On first show it
 * either runs TSearchFileThread over the folders and then probes what was found, or probes the
 * given paths straight away, in both cases through a TProbePool. Pool signals arrive queued on the
 * window thread. TakeResults drains finished probes in slices of at most kTakeSliceMs: it adds
 * accepted entries to the list, records the names of rejected files and advances the progress bar.
 * Cancel sets cancelled_, the flag also given to the search thread, and cancels the pool. Finish
 * accepts the dialog once, after the search finds nothing or after the pool has finished and its
 * results have been taken.
 */
#include "intake/AddFileFrm.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/HalvLog.h"
#include "dialogs/MessageBoxFrm.h"
#include "intake/ErrorFileFrm.h"
#include "intake/ProbePool.h"
#include "intake/SearchFileThread.h"
#include "intake/ShortenText.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"

namespace {

const QString kSearchText = QStringLiteral("Importing files, please wait.");
const QString kNoVideoFolder = QStringLiteral("Please make sure you have selected a valid video folder.");

// Longest stretch the window thread spends adding entries before it lets the window repaint and
// react to Cancel.
constexpr int kTakeSliceMs = 15;

}  // namespace

TAddFileFrm::TAddFileFrm(TFileListModel& list, QStringList paths, bool folderMode, QWidget* parent)
    : TSkinDialog(Caption, CornerRadius, parent),
      list_(list),
      paths_(std::move(paths)),
      folderMode_(folderMode) {
    setObjectName("AddFileFrm");

    lblAdding = new QLabel("Adding Files:", Client());
    lblAdding->setObjectName("lblAdding");
    lblFileName = new QLabel(Client());
    lblFileName->setObjectName("lblFileName");
    lblFileName->setAccessibleName("File name");
    // A minimum width of 1 keeps long names from widening the dialog; ShowFileName shortens them
    // to the label's width instead.
    lblFileName->setMinimumWidth(1);
    pbProgress = new QProgressBar(Client());
    pbProgress->setObjectName("pbProgress");
    pbProgress->setAccessibleName("Progress");
    // The percentage of probe results taken, set in TakeResults.
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    pbProgress->setFixedHeight(14);
    btncancel = new QPushButton("Cancel", Client());
    btncancel->setObjectName("btncancel");

    auto* names = new QHBoxLayout;
    names->addWidget(lblAdding);
    names->addWidget(lblFileName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btncancel);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(18, 16, 18, 12);
    body->setSpacing(10);
    body->addLayout(names);
    body->addWidget(pbProgress);
    body->addStretch();
    body->addLayout(buttons);
    setFixedSize(FormWidth, FormHeight);

    tmrSearch = new QTimer(this);
    tmrSearch->setInterval(AnimationMs);
    connect(tmrSearch, &QTimer::timeout, this,
            [this] { lblFileName->setText(NextSearchText(lblFileName->text())); });
    connect(btncancel, &QPushButton::clicked, this, &TAddFileFrm::Cancel);
}

TAddFileFrm::~TAddFileFrm() {
    // Neither the search nor the probes ever wait for this thread, so waiting for them is safe.
    cancelled_ = true;
    // cancelled_ is set before waiting; it is the same flag the search thread was given.
    if (search_) search_->wait();
}

QString TAddFileFrm::NextSearchText(const QString& text) {
    // Each timer tick adds a dot, and three dots fall back to two: "wait." → "wait.." → "wait..."
    // → "wait.." → "wait...".
    return text.endsWith(QStringLiteral("...")) ? QStringLiteral("Importing files, please wait..")
                                                : text + QLatin1Char('.');
}

void TAddFileFrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // A dialog can be shown more than once; started_ makes the work begin only on the first show.
    if (started_) return;
    started_ = true;
    rejected_.clear();
    if (folderMode_)
        StartSearch();
    else
        QTimer::singleShot(1, this, [this] { StartAdding(paths_); });
}

void TAddFileFrm::Cancel() {
    // Repeated calls do nothing; the button is disabled as soon as the cancel is taken.
    if (cancelled_) return;
    cancelled_ = true;
    btncancel->setEnabled(false);
    // During the search no pool exists yet, so only cancelled_ is set.
    if (pool_) pool_->Cancel();
}

void TAddFileFrm::StartSearch() {
    lblFileName->setText(kSearchText);
    tmrSearch->start();
    search_ = std::make_unique<TSearchFileThread>(paths_, cancelled_, includeAudio_);
    // The connection is queued, so SearchDone runs on the window thread after the thread has
    // finished, where Found can be read.
    connect(search_.get(), &QThread::finished, this, &TAddFileFrm::SearchDone, Qt::QueuedConnection);
    search_->start();
    emit searchStarted();
}

void TAddFileFrm::SearchDone() {
    tmrSearch->stop();
    const QStringList found = search_->Found();
    skippedAudio_ = search_->SkippedAudio();
    if (!cancelled_ && !found.isEmpty()) {
        StartAdding(found);
        return;
    }
    // A search the user cancelled found nothing to complain about.
    if (found.isEmpty() && !cancelled_)
        ShowMessageBox(mkInformation, kNoVideoFolder + SkippedAudioText(skippedAudio_), this);
    Finish();
}

void TAddFileFrm::StartAdding(const QStringList& paths) {
    // An already cancelled add or an empty list finishes at once, so the dialog still closes.
    if (cancelled_ || paths.isEmpty()) {
        Finish();
        return;
    }
    // addCount_ is the progress denominator, and it is non-zero here because empty lists returned
    // above.
    addCount_ = static_cast<int>(paths.size());
    pool_ = std::make_unique<TProbePool>(paths, musicPicture_);
    // Sharp thumbnails on a dense screen: the list draws them into their 60 x 50 place.
    pool_->SetThumbnailScale(ThumbnailScale(devicePixelRatioF()));
    // Both connections are queued, so results are taken only on the window thread.
    connect(pool_.get(), &TProbePool::resultReady, this, &TAddFileFrm::TakeResults, Qt::QueuedConnection);
    connect(pool_.get(), &TProbePool::finished, this, &TAddFileFrm::WorkFinished, Qt::QueuedConnection);
    ShowFileName(paths.first());
    pool_->Start();
}

void TAddFileFrm::TakeResults() {
    takePending_ = false;
    if (!pool_) return;
    QElapsedTimer slice;
    slice.start();
    QModelIndex last;
    while (!cancelled_) {
        // If 200 results wait and each add takes about 1 ms, roughly 15 are taken in this pass,
        // and the rest wait for the queued call.
        if (slice.elapsed() >= kTakeSliceMs) {
            // More may be waiting: come back after the window has had its turn.
            if (!takePending_) {
                // takePending_ keeps at most one queued TakeResults outstanding; each run clears
                // it first.
                takePending_ = true;
                QMetaObject::invokeMethod(this, &TAddFileFrm::TakeResults, Qt::QueuedConnection);
            }
            break;
        }
        std::optional<TProbeResult> result = pool_->TakeNext();
        if (!result) break;
        // Taken counts the results handed out so far, so index is this result's position in that
        // order, reported with entryHandled.
        const int index = pool_->Taken() - 1;
        // The file being read, not the last one done: a slow file is named while the add waits.
        if (!pool_->Waiting().isEmpty()) ShowFileName(pool_->Waiting());
        if (result->Accepted) {
            LogInfo(QStringLiteral("Success to Load File ") + result->Path + QStringLiteral("\r\n") +
                    result->Description);
            last = list_.AddEntry(result->Entry, true);
            ++added_;
        } else {
            rejected_ << QFileInfo(result->Path).fileName();
        }
        // Integer division: 3 of 8 taken gives 37.
        pbProgress->setValue(pool_->Taken() * 100 / addCount_);
        emit entryHandled(index, result->Accepted);
    }
    if (last.isValid()) {
        // Only the last entry of a batch is selected: the selection handling runs once per batch.
        list_.ClearSelection();
        list_.Select(last);
        list_.SetFocused(last);
    }
    // The dialog finishes only after the pool has signalled finished and either every result is
    // taken or the add was cancelled; otherwise the queued call or the next resultReady continues
    // the work.
    if (poolFinished_ && (cancelled_ || pool_->Taken() == pool_->Count())) Finish();
}

void TAddFileFrm::WorkFinished() {
    poolFinished_ = true;
    // Results can remain after the pool's last resultReady; taking them here lets Finish be
    // reached.
    TakeResults();
}

void TAddFileFrm::Finish() {
    // Finish is reached from SearchDone, StartAdding and TakeResults; finished_ makes accept run
    // only once.
    if (finished_) return;
    finished_ = true;
    accept();
}

void TAddFileFrm::ShowFileName(const QString& path) {
    // The full path stays in the tooltip, while the label shows only the file name, shortened to
    // the label's width.
    lblFileName->setToolTip(path);
    lblFileName->setText(
        ShortenText(QFileInfo(path).fileName(), lblFileName->fontMetrics(), lblFileName->width()));
}
