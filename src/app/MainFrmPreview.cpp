// The main window's side of previewing: playing the selected range, the player's reports, the
// stop timer and snapshots.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/MainFrm.h"
#include "app/PreviewPictures.h"
#include "app/filelist/FileListView.h"
#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "engine/core/EngineUtils.h"
#include "playback/widget/VideoWidget.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

constexpr uint8_t kSeekAnyFrame = 4;
// How many position reports PreviewPosition drops after a resume: PreviewState sets SkipCount to
// this on psResume, and each report that arrives while SkipCount is above zero only counts it
// down.
constexpr int kReportsAfterResume = 2;
constexpr int64_t kStartTolerance = 100000;  // µs: a picture this close to the range start is at it

}  // namespace

// Wires the player's callbacks to this window. On file open the out-parameters hand back the
// preview widget's current size, then PreviewOpened sets up the track bar for the range. Positions
// arrive through playerFrm_'s handler, and state changes go to PreviewState.
void TMainFrm::AttachPlayerHandlers() {
    player_.SetOnFileOpen(
        [this](TCustomPlayer*, int64_t duration, int, int, int& screenWidth, int& screenHeight) {
            screenWidth = playerFrm_.Perview->width();
            screenHeight = playerFrm_.Perview->height();
            PreviewOpened(duration);
        });
    player_.SetOnState([this](TCustomPlayer*, TPlayState state) { PreviewState(state); });
    playerFrm_.SetPositionHandler([this](TCustomPlayer*, int64_t pts) { PreviewPosition(pts); });
}

// An enabled Stop button means a preview is running. It is stopped and events are pumped so the
// stop settles, and Play then finds previewLoaded_ false and opens the double-clicked entry anew.
void TMainFrm::ListDoubleClicked() {
    if (playerFrm_.btnStop->isEnabled()) {
        StopPreview();
        WaitPumping(200);
    }
    if (canPlay_) Play();
}

// Toggles a loaded preview; otherwise opens the selected entry's range. Example: ClipStart 2000000
// and Duration 5000000 give rangeStart_ 2000000 and rangeEnd_ 7000000. Duration 0 gives rangeEnd_
// 0, which PreviewOpened replaces with the media length. If opening fails, previewFile_ is cleared
// and no state changes.
void TMainFrm::Play() {
    if (previewLoaded_) {
        playerFrm_.TogglePlay();
        return;
    }
    const QModelIndex row = SelectedEntry();
    if (!canPlay_ || !row.isValid()) return;
    const TFileOption& entry = list_.Entry(row);
    const int64_t start = entry.ClipStart > 0 ? entry.ClipStart : 0;
    // An entry of unknown length plays to the end the player finds.
    const int64_t length = entry.Duration > 0 ? entry.Duration : 0;
    rangeStart_ = start;
    rangeEnd_ = length > 0 ? start + length : 0;
    previewFile_ = entry.FileName;
    if (!playerFrm_.OpenRangeInPlayer(entry.FileName, length, start)) {
        previewFile_.clear();
        return;
    }
    previewLoaded_ = true;
    SetPlayerState(2);
    // For a later start in a file of known resolution, the bar stays disabled and tickless until
    // FinishSeekToStart turns it back on.
    if (start > 0 && entry.SourceResolution != QLatin1String("0x0")) {
        playerFrm_.TrckVideo->SetShowTick(false);
        playerFrm_.TrckVideo->setEnabled(false);
    }
    playerFrm_.SkipCount = 0;
    // A range that starts later is opened paused and started here; the rest already plays.
    if (!playerFrm_.IsPlaying()) playerFrm_.TogglePlay();
}

// Runs from the file-open callback. An open-ended range (rangeEnd_ 0) takes the media duration as
// its end.
void TMainFrm::PreviewOpened(int64_t duration) {
    playerFrm_.MediaDuration = duration;
    if (rangeEnd_ <= rangeStart_ && duration > 0) rangeEnd_ = duration;
    playerFrm_.ComputeTimeline();
    TZorbinTrackbar* bar = playerFrm_.TrckVideo;
    // The range in the player's units (frames or µs).
    const int64_t minimum = playerFrm_.TimeToPosition(rangeStart_);
    // At least one unit above the minimum, so a range whose end equals its start still gives the
    // bar a nonempty span.
    const int64_t maximum = std::max<int64_t>(minimum + 1, playerFrm_.TimeToPosition(rangeEnd_));
    // The minimum is reset to 0 before the new maximum is set, and only then raised to the range
    // start.
    bar->SetMin(0);
    bar->SetMax(maximum);
    bar->SetMin(minimum);
    // A range that does not start at 0 is reached by an accurate seek to rangeStart_ while
    // pnlCover hides the preview. The wait ends in FinishSeekToStart, called on the next position
    // report or from WatchSeekToStart.
    if (minimum != 0) {
        seekingToStart_ = true;
        pnlCover->setGeometry(playerFrm_.Perview->rect());
        pnlCover->show();
        pnlCover->raise();
        player_.SetAccurateSeek(true);
        player_.Seek(0, false, rangeStart_);
        tmrSeek->start();
    }
    bar->SetPosition(minimum);
    // The total shows the range's length, not the file's, and is clamped at zero.
    playerFrm_.lblAll->setText("/" +
                               TPlayerFrm::FormatTimeText(std::max<int64_t>(0, rangeEnd_ - rangeStart_)));
}

// Any report ends a pending seek to the start. Reports are then ignored while the tick is held or
// SkipCount is above zero. The bar only moves forward, so an earlier, stale report never pulls it
// back. Example: pts 3500000 with rangeStart_ 2000000 shows 00:00:01 in lblPos.
void TMainFrm::PreviewPosition(int64_t pts) {
    TZorbinTrackbar* bar = playerFrm_.TrckVideo;
    FinishSeekToStart();
    if (playerFrm_.TickHeld) return;
    if (playerFrm_.SkipCount > 0) {
        --playerFrm_.SkipCount;
        return;
    }
    if (!previewLoaded_) return;
    // Both sides in µs: the range end against the reported time.
    if (rangeEnd_ > 0 && pts > rangeEnd_) {
        bar->SetPosition(bar->Max());
        playerFrm_.lblPos->setText(TPlayerFrm::FormatTimeText(rangeEnd_ - rangeStart_));
        StopPreview();
        return;
    }
    if (pts > playerFrm_.PositionToTime(bar->Position())) {
        bar->SetPosition(playerFrm_.TimeToPosition(pts));
        playerFrm_.lblPos->setText(TPlayerFrm::FormatTimeText(std::max<int64_t>(0, pts - rangeStart_)));
    }
}

// Guarded by seekingToStart_, so repeated calls after the first do nothing. Re-enables the bar
// that Play disabled.
void TMainFrm::FinishSeekToStart() {
    if (!seekingToStart_) return;
    seekingToStart_ = false;
    tmrSeek->stop();
    pnlCover->hide();
    playerFrm_.TrckVideo->setEnabled(true);
    playerFrm_.TrckVideo->SetShowTick(true);
}

// Example: with rangeStart_ 2000000, a shown picture at 1900000 or later ends the wait, but only
// once no seek is still running and a picture has been shown.
void TMainFrm::WatchSeekToStart() {
    // A paused preview sends no positions: the picture at the start ends the wait as well.
    if (seekingToStart_ && !player_.Seeking() && player_.ShownPicturePTS() != NoTime &&
        player_.ShownPicturePTS() >= rangeStart_ - kStartTolerance)
        FinishSeekToStart();
}

// Pause clears SkipCount. Resume sets it so the next two reports are dropped. Stop repaints the
// preview. End is deferred to a queued StopPreview.
void TMainFrm::PreviewState(TPlayState state) {
    switch (state) {
        case psPause:
            playerFrm_.SkipCount = 0;
            break;
        case psResume:
            playerFrm_.SkipCount = kReportsAfterResume;
            break;
        case psStop:
            TPlayerFrm::RepaintVideo(playerFrm_.Perview);
            break;
        case psEnd:
            // Reported from inside the player's delivery: stop once it has returned.
            QTimer::singleShot(0, this, &TMainFrm::StopPreview);
            break;
        case psPlay:
        case psStep:
            break;
    }
}

// stopping_ blocks a nested call while stopping pumps events. It is cleared before EndPreviewClip
// runs.
void TMainFrm::StopPreview() {
    if (stopping_) return;
    // Stopping the player waits for its threads and pumps events meanwhile.
    stopping_ = true;
    tmrStop->stop();
    tmrSeek->stop();
    if (player_.Playing()) {
        playerFrm_.StopPlayback();
        player_.Stop(true);
    }
    playerFrm_.RefreshTracks();
    playerFrm_.SkipCount = 0;
    previewLoaded_ = false;
    seekingToStart_ = false;
    previewFile_.clear();
    pnlCover->hide();
    playerFrm_.Perview->Clear();
    playerFrm_.TrckVideo->SetMin(0);
    playerFrm_.TrckVideo->SetPosition(0);
    SetPlayerState(canPlay_ ? 1 : 0);
    // ShowStill returns at once while previewLoaded_ is true, so this call must follow the reset
    // above.
    if (canPlay_ && list_.SelectedCount() == 1) ShowStill();
    stopping_ = false;
    // A preview clip lives only while it shows.
    if (clipState_ == TClipState::Shown) EndPreviewClip();
}

// A playing preview is paused first, so the step leaves it on the next frame.
void TMainFrm::NextFrame() {
    if (!previewLoaded_) return;
    if (playerFrm_.IsPlaying()) playerFrm_.TogglePlay();
    playerFrm_.BeforeStep();
    player_.StepToNextFrame();
}

// Raising stillRequest_ makes any picture still being read for an earlier request be dropped when
// it arrives.
void TMainFrm::HideStill() {
    ++stillRequest_;
    imgStill->hide();
    imgStill->clear();
}

// Reads the entry's picture at its clip start on a pool thread. It is shown only if the window
// still exists, the read succeeded, no newer request was made and no preview has loaded since.
void TMainFrm::ShowStill() {
    HideStill();
    const QModelIndex row = SelectedEntry();
    if (previewLoaded_ || !canPlay_ || !row.isValid()) return;
    const TFileOption& entry = list_.Entry(row);
    const int64_t start = entry.ClipStart > 0 ? entry.ClipStart : 0;
    if (entry.Duration > 0) playerFrm_.lblAll->setText("/" + TPlayerFrm::FormatTimeText(entry.Duration));
    // Physical pixels: a 640x360 preview at ratio 1.5 asks for a 960x540 picture. A hidden or
    // zero-sized preview gives an empty size and no read.
    const QSize size = playerFrm_.Perview->size() * playerFrm_.Perview->devicePixelRatioF();
    if (size.isEmpty()) return;
    const int request = stillRequest_;
    const QString file = entry.FileName;
    // Lets the queued lambda see that the window was destroyed before the picture arrived.
    QPointer<TMainFrm> window(this);
    // Reading a picture can take long on a slow disk: the window answers meanwhile.
    QThreadPool::globalInstance()->start([window, request, file, start, size] {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::black);
        const bool drawn = GrabFrame(file, picture, start);
        // Queued to qApp, so the widgets are touched on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [window, request, picture, drawn] {
                if (!window || !drawn || request != window->stillRequest_ || window->previewLoaded_) return;
                QPixmap shown = QPixmap::fromImage(picture);
                shown.setDevicePixelRatio(window->playerFrm_.Perview->devicePixelRatioF());
                window->imgStill->setPixmap(shown);
                window->imgStill->show();
            },
            Qt::QueuedConnection);
    });
}

// Returns the saved file's name. It returns an empty string when no preview is loaded, the frame
// is empty, or saving fails; a failure's error is logged and shown.
QString TMainFrm::Snapshot() {
    if (!previewLoaded_ || previewFile_.isEmpty()) return QString();
    const QImage picture = player_.CurrentFrameBitmap().copy();
    if (picture.width() == 0) return QString();
    const QString ext = settings_.SnapshotExt();
    const QString fileName = SnapshotFileName(settings_.SnapshotPath(), previewFile_, ext);
    QString error;
    if (!SaveSnapshot(picture, fileName, ext, &error)) {
        LogError(error);
        ShowMessage(error);
        return QString();
    }
    LogInfo("Snapshot saved: " + fileName);
    ShowSnapshotNote(fileName);
    return fileName;
}

// The label and its single-shot timer are made once as children of the preview, and the timer is
// found again by object name. Each call restarts the timer, so the note stays 2.5 s after the
// latest snapshot. Width is text width plus 20, capped at preview width minus 20 but never below
// 60. Example: a 300-wide preview and 400-wide text give 280.
void TMainFrm::ShowSnapshotNote(const QString& fileName) {
    constexpr int kNoteMs = 2500;
    QWidget* video = playerFrm_.Perview;
    if (!lblSnapshotNote) {
        lblSnapshotNote = new QLabel(video);
        lblSnapshotNote->setObjectName("lblSnapshotNote");
        lblSnapshotNote->setAccessibleName("Snapshot saved");
        lblSnapshotNote->setStyleSheet(
            "background: rgba(17, 24, 39, 200); color: white; border-radius: 6px; padding: 4px 8px;");
        // Clicks pass through the note to the video.
        lblSnapshotNote->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* hide = new QTimer(lblSnapshotNote);
        hide->setObjectName("tmrSnapshotNote");
        hide->setSingleShot(true);
        hide->setInterval(kNoteMs);
        connect(hide, &QTimer::timeout, lblSnapshotNote, &QWidget::hide);
    }
    const QString text = QStringLiteral("Snapshot saved: ") + QFileInfo(fileName).fileName();
    lblSnapshotNote->setToolTip(QDir::toNativeSeparators(fileName));
    // The whole name, on two lines in a narrow preview.
    lblSnapshotNote->setWordWrap(true);
    lblSnapshotNote->setText(text);
    const int widest = std::max(60, video->width() - 20);
    lblSnapshotNote->setFixedWidth(
        std::min(widest, lblSnapshotNote->fontMetrics().horizontalAdvance(text) + 20));
    lblSnapshotNote->setFixedHeight(lblSnapshotNote->heightForWidth(lblSnapshotNote->width()));
    lblSnapshotNote->move((video->width() - lblSnapshotNote->width()) / 2,
                          video->height() - lblSnapshotNote->height() - 10);
    lblSnapshotNote->show();
    lblSnapshotNote->raise();
    lblSnapshotNote->findChild<QTimer*>("tmrSnapshotNote")->start();
}
