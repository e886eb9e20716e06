/*
 * Drives a media preview's controls around a TCustomPlayer it does not own: it builds or wires the
 * video panel, transport buttons, trackbar and time labels, maps trackbar positions to
 * microseconds through the shared timeline functions, and passes the player's position reports on
 * to a handler the window supplies. The play state lives in btnPlay's "Tag" property (1 playing, 0
 * paused), and Play and Pause swap places in the row. A seek from the bar pauses first, then
 * detaches or skips position reports so stale ones cannot pull the bar back, and tmrpos later
 * resumes playback and attaches the reports again. UseStandardHandlers, InitPlayer and Open do
 * nothing until SetPlayer gives a player.
 */
#include "widgets/PlayerFrm.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/HalvLog.h"
#include "common/AppPaths.h"
#include "engine/core/EngineUtils.h"
#include "playback/decoder/MediaDescription.h"
#include "playback/player/CustomPlayer.h"
#include "playback/widget/VideoWidget.h"
#include "widgets/PlayerTracksMenu.h"
#include "widgets/SkinArt.h"
#include "widgets/SkinButton.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

constexpr int FirstResumeDelayMs = 1000;  // after the first click on the bar
constexpr int ResumeDelayMs = 500;        // after later ones
// SeekToTrackbar loads SkipCount with this; HandlePosition counts it down.
constexpr int ReportsAfterSeek = 3;       // position reports that still belong to the old place
constexpr uint8_t SeekAnyFrame = 4;
constexpr int64_t kUnitsOfSoundTimeline =
    1000;  // units a second from which a timeline counts time, not pictures

}  // namespace

TPlayerFrm::TPlayerFrm(QObject* parent) : QObject(parent) {
    tmrpos = new QTimer(this);
    tmrpos->setObjectName("tmrpos");
    tmrpos->setSingleShot(true);
    // OnPositionTimer shortens the interval to ResumeDelayMs after its first run, so only the
    // first bar click waits a full second.
    tmrpos->setInterval(FirstResumeDelayMs);
    connect(tmrpos, &QTimer::timeout, this, &TPlayerFrm::OnPositionTimer);
}

TPlayerFrm::~TPlayerFrm() {
    // Clears the position callback so the player no longer calls a lambda that captures this.
    if (player_) DetachPosition();
}

void TPlayerFrm::CreateControls(QWidget* host) {
    Perview = new TVideoWidget(host);
    Perview->setObjectName("Perview");
    Perview->setAccessibleName("Preview");
    Perview->setMinimumSize(160, 90);

    btnPlay = new TSkinButton("btnPlay", "Play", host);
    btnPlay->setObjectName("btnPlay");
    btnPause = new TSkinButton("btnPause", "Pause", host);
    btnPause->setObjectName("btnPause");
    btnStop = new TSkinButton("btnStop", "Stop", host);
    btnStop->setObjectName("btnStop");

    TrckVideo = new TZorbinTrackbar(host);
    TrckVideo->setMinimumWidth(120);
    TrckVideo->setFixedHeight(33);

    const QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lblPos = new QLabel("00:00:00", host);
    lblPos->setObjectName("lblPos");
    lblPos->setAccessibleName("Position");
    lblAll = new QLabel("/00:00:00", host);
    lblAll->setObjectName("lblAll");
    lblAll->setAccessibleName("Length");
    // A fixed-width system font keeps the labels' width steady as the digits change.
    for (QLabel* label : {lblPos, lblAll}) {
        label->setFont(digits);
        label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    }
    QPalette muted = lblAll->palette();
    muted.setColor(QPalette::WindowText, skin::Muted);
    lblAll->setPalette(muted);
    QPalette ink = lblPos->palette();
    ink.setColor(QPalette::WindowText, skin::Ink);
    lblPos->setPalette(ink);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    row->addWidget(btnPlay);
    row->addWidget(btnPause);
    row->addWidget(btnStop);
    row->addWidget(CreateTracksButton(host));
    row->addSpacing(4);
    row->addWidget(TrckVideo, 1);
    row->addSpacing(4);
    row->addWidget(lblPos);
    row->addWidget(lblAll);

    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Perview, 1);
    column->addLayout(row);
    // Wired last, because WireControls skips any control pointer still null.
    WireControls();
}

void TPlayerFrm::SetPlayer(TCustomPlayer* player) {
    player_ = player;
    // A menu made later by CreateTracksButton picks up player_ there instead.
    if (tracksMenu_) tracksMenu_->SetPlayer(player);
}

QToolButton* TPlayerFrm::CreateTracksButton(QWidget* parent) {
    tracksMenu_ = new TPlayerTracksMenu(parent);
    tracksMenu_->SetPlayer(player_);
    btnTracks = tracksMenu_->Button();
    return btnTracks;
}

void TPlayerFrm::RefreshTracks() {
    if (tracksMenu_) tracksMenu_->Refresh();
}

void TPlayerFrm::WireControls() {
    if (TrckVideo) {
        TrckVideo->SetShowLine(true);
        TrckVideo->SetShowTick(true);
        TrckVideo->SetShowMoveTrack(msImg);
        TrckVideo->SetTrackOffset(10);
        TrckVideo->SetTickOffset(5);
        TrckVideo->SetSegmentOffset(15);
        // A placeholder range until a file open or a range open sets the real one.
        TrckVideo->SetMax(100);
        TrckVideo->SetShowSegment(false);
        TrckVideo->SetTransParent(true);

        // A click only raises the flag; the seek happens in OnTickChange once the tick has
        // actually moved.
        TrckVideo->OnTrackMouseDown = [this](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                             int) { BarClicked = true; };
        // A click (tick not held) pauses, detaches the reports and seeks exactly, leaving the
        // resume to the timer; a drag of the held tick seeks quickly on each change.
        TrckVideo->OnTickChange = [this](TZorbinTrackbar*) {
            if (BarClicked && !TickHeld) {
                BarClicked = false;
                PauseForSeek();
                DetachPosition();
                // The user looks at the picture where the click landed, not the key frame before.
                SeekToTrackbar(true);
                // The timer resumes (when playing before) and attaches the reports again; it runs
                // after a paused click too, or the reports would stay detached.
                tmrpos->start();
            } else if (TickHeld && TickMoved) {
                SeekToTrackbar(false);
            }
        };
        TrckVideo->OnTickMouseDown = [this](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                            int) {
            TickHeld = true;
            PauseForSeek();
        };
        TrckVideo->OnTickMouseMove = [this](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                            int) { TickMoved = true; };
        TrckVideo->OnKeyMove = [this](TZorbinTrackbar*) { SeekByKey(); };
        // Relative to Min, so within a range the shown text counts from the range's start.
        TrckVideo->ValueText = [this](int64_t position) {
            return FormatTimeText(PositionToTime(position - TrckVideo->Min()));
        };
        TrckVideo->OnTickMouseUP = [this](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                          int) {
            if (TickHeld) {
                // The drag sought to nearby key frames for speed; the release ends on the exact
                // picture of the tick.
                if (TickMoved) SeekToTrackbar(true);
                ResumeAfterSeek();
            }
            TickHeld = false;
            TickMoved = false;
        };
    }
    if (btnPlay) {
        // Both buttons call TogglePlay, which reads this tag to decide whether to play or pause.
        btnPlay->setProperty("Tag", 0);
        connect(btnPlay, &QAbstractButton::clicked, this, &TPlayerFrm::TogglePlay);
    }
    if (btnPause) {
        btnPause->hide();
        connect(btnPause, &QAbstractButton::clicked, this, &TPlayerFrm::TogglePlay);
    }
    if (btnStop) connect(btnStop, &QAbstractButton::clicked, this, &TPlayerFrm::StopPlayback);
}

void TPlayerFrm::UseStandardHandlers() {
    if (!player_) return;
    player_->SetOnFileOpen([this](TCustomPlayer*, int64_t duration, int, int, int&, int&) {
        MediaDuration = duration;
        ComputeTimeline();
        if (TrckVideo) {
            TrckVideo->SetMin(0);
            // At least 1, so a zero-length timeline still gives the bar a non-empty range.
            TrckVideo->SetMax(std::max<int64_t>(1, TimelineLength));
            TrckVideo->SetPosition(0);
        }
        if (lblAll) lblAll->setText("/" + FormatTimeText(MediaDuration));
    });
    player_->SetOnState([this](TCustomPlayer*, TPlayState state) { HandleState(state); });
    SetPositionHandler([this](TCustomPlayer*, int64_t pts) { HandlePosition(pts); });
}

void TPlayerFrm::ReportError(const QString& text) {
    LogError(text);
    if (ShowError) ShowError("Error", text);
}

bool TPlayerFrm::InitPlayer() {
    if (!player_) return false;
    const std::string folder = AppPaths::Instance().LibAVDir().toStdString();
    // Libraries already loaded are skipped, so a second call does no loading; a failure shows the
    // player's LastError.
    if (!player_->AVLibLoaded() && !player_->LoadAVLib(folder, false)) {
        ReportError(QString::fromStdString(player_->LastError()));
        return false;
    }
    LogInfo("FPlayer Load library successful");
    if (!player_->SDLLoaded() && !player_->LoadSDL(folder, SDLLibraryFileName)) {
        ReportError(QString::fromStdString(player_->LastError()));
        return false;
    }
    LogInfo("FPlayer Load SDLLib successful");
    return true;
}

bool TPlayerFrm::Open(const QString& fileName, bool paused) {
    if (!player_) return false;
    if (!player_->Open(fileName.toStdString(), Perview, paused)) {
        ReportError(QString::fromStdString(player_->LastError()));
        return false;
    }
    LogInfo("Success to Load File " + QString::fromStdString(player_->Decoder().GetFileName()) + "\r\n" +
            QString::fromStdString(DescribeMedia(player_->Decoder())));
    AttachPosition();
    RefreshTracks();
    // Tag and buttons follow the open mode: opened paused shows Play, opened playing shows Pause.
    if (btnPlay) btnPlay->setProperty("Tag", paused ? 0 : 1);
    if (paused)
        SwapButtons(btnPause, btnPlay);
    else
        SwapButtons(btnPlay, btnPause);
    return true;
}

bool TPlayerFrm::OpenInPlayer(const QString& fileName) { return Open(fileName, false); }

bool TPlayerFrm::OpenRangeInPlayer(const QString& fileName, int64_t length, int64_t start) {
    if (TrckVideo) {
        // Set before Open so the bar already spans the range; a non-zero start opens paused.
        // Example: start 5000000, length 2000000 gives a bar from 5000000 to 7000000 and logs
        // 5.00000 s and 2.00000 s.
        TrckVideo->SetMax(start + length);
        TrckVideo->SetMin(start);
    }
    if (!Open(fileName, start != 0)) return false;
    LogInfo(QString::asprintf("StartTime: %.5f s TimeLength: %.5f s", start / 1e6, length / 1e6));
    return true;
}

void TPlayerFrm::ComputeTimeline() {
    const TTimeline timeline =
        player_ ? TimelineOf(player_->Decoder(), MediaDuration) : TimelineFor(0, 0, -1, -1, MediaDuration);
    TimelineLength = timeline.Length;
    TimelineUnitsPerSecond = timeline.UnitsPerSecond;
    if (TrckVideo && timeline.Usable()) {
        // A picture per arrow on a picture timeline, a second on a sound one; ten seconds a page.
        const int64_t second = std::max<int64_t>(1, std::llround(timeline.UnitsPerSecond));
        // Example: 25 units a second rounds to 25, below 1000, so an arrow moves 1 (a picture) and
        // a page 250; 48000 units a second moves 48000 an arrow and 480000 a page.
        TrckVideo->SetSteps(second >= kUnitsOfSoundTimeline ? second : 1, 10 * second);
    }
    // A file of unknown or zero length cannot be sought by position.
    if (TrckVideo) TrckVideo->setEnabled(timeline.Usable() && MediaDuration > 0);
}

int64_t TPlayerFrm::PositionToTime(int64_t position) const {
    return ::PositionToTime(position, MediaDuration, TimelineLength);
}

int64_t TPlayerFrm::TimeToPosition(int64_t time) const {
    return ::TimeToPosition(time, MediaDuration, TimelineLength);
}

bool TPlayerFrm::IsPlaying() const { return btnPlay && btnPlay->property("Tag").toInt() == 1; }

void TPlayerFrm::SwapButtons(QAbstractButton* hidden, QAbstractButton* shown) {
    // The keys stay on the pair: hiding the focused button would pass the focus on to Stop, and a
    // second Space would stop and rewind.
    const bool focused = hidden && hidden->hasFocus();
    // Shown before the other is hidden, so the focus moves straight to the partner.
    if (shown) shown->show();
    if (focused && shown && shown->isEnabled()) shown->setFocus(Qt::OtherFocusReason);
    if (hidden) hidden->hide();
}

void TPlayerFrm::TogglePlay() {
    if (!btnPlay) return;
    if (!IsPlaying()) {
        // The tag flips before the player is called, so IsPlaying already reads the new state.
        btnPlay->setProperty("Tag", 1);
        SwapButtons(btnPlay, btnPause);
        if (player_) {
            // Reports were detached by Stop; playing again should move the timeline.
            if (!positionAttached_ && player_->Playing() && !tmrpos->isActive()) AttachPosition();
            player_->Resume();
        }
    } else {
        btnPlay->setProperty("Tag", 0);
        SwapButtons(btnPause, btnPlay);
        if (player_) player_->Pause();
    }
}

void TPlayerFrm::BeforeStep() {
    // The stepped picture's report is the user's next place, whatever a seek before left to skip.
    SkipCount = 0;
    // Once the earlier exact seek has finished, accurate seeking is switched off before stepping.
    if (player_ && player_->AccurateSeek() && player_->AccurateSeekDone()) player_->SetAccurateSeek(false);
    AttachPosition();
}

bool TPlayerFrm::HasMedia() const { return player_ && player_->Playing() && TimelineLength > 0; }

void TPlayerFrm::SeekByKey() {
    if (!TrckVideo || !TrckVideo->isEnabled() || !HasMedia()) return;
    // The very end would end the file and rewind it: the last picture instead.
    if (TrckVideo->Position() >= TrckVideo->Max())
        TrckVideo->SetPosition(std::max(TrckVideo->Min(), TrckVideo->Max() - TrckVideo->SingleStep()));
    if (!positionAttached_) AttachPosition();
    SeekToTrackbar(true);
}

bool TPlayerFrm::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad modifier is ignored so the keypad's arrows work; any other modifier declines the
    // key.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key) {
        case Qt::Key_Space:
            if (!btnPlay || !btnPlay->isEnabled()) return false;
            if (PlayPause)
                PlayPause();
            else
                TogglePlay();
            return true;
        case Qt::Key_Right:
            // Paused with a window "Next frame" of its own, Right uses that; otherwise it falls
            // through to moving the bar.
            if (!IsPlaying() && StepForward && HasMedia()) {
                StepForward();
                return true;
            }
            [[fallthrough]];
        case Qt::Key_Left:
        case Qt::Key_Home:
        case Qt::Key_End: {
            if (!TrckVideo || !TrckVideo->isEnabled() || !TrckVideo->ShowTick() || !HasMedia()) return false;
            // Paused: a picture; playing: a few seconds.
            const int64_t step = IsPlaying() ? TrckVideo->PageStep() / 2 : TrckVideo->SingleStep();
            // From the picture on screen: the bar follows it late (its reports come through the
            // event loop, and those right after a seek are skipped), and Home just after a pause
            // found the bar still at the start and did nothing.
            const int64_t at = ShownPosition();
            TrckVideo->SetPosition(at);
            const int64_t to = key == Qt::Key_Home   ? TrckVideo->Min()
                               : key == Qt::Key_End  ? TrckVideo->Max()
                               : key == Qt::Key_Left ? at - step
                                                     : at + step;
            // Clamped, so Left at the start or Right near the end stays within the bar.
            TrckVideo->MoveByUser(std::clamp(to, TrckVideo->Min(), TrckVideo->Max()));
            return true;
        }
        default:
            return false;
    }
}

int64_t TPlayerFrm::ShownPosition() const {
    const int64_t pts = player_ ? player_->ShownPicturePTS() : NoTime;
    // No picture shown yet (NoTime): the bar's own position.
    if (pts == NoTime) return TrckVideo->Position();
    return std::clamp(TimeToPosition(pts), TrckVideo->Min(), TrckVideo->Max());
}

void TPlayerFrm::PauseForSeek() {
    // Remembered so ResumeAfterSeek plays again only if playback was running before the seek.
    WasPlaying = IsPlaying();
    if (WasPlaying) TogglePlay();
}

void TPlayerFrm::ResumeAfterSeek() {
    if (WasPlaying && !IsPlaying()) TogglePlay();
    WasPlaying = false;
}

void TPlayerFrm::SeekToTrackbar(bool accurate) {
    if (!TrckVideo) return;
    const int64_t position = TrckVideo->Position();
    // The label shows the time from the bar's Min, while the seek takes the absolute position.
    if (lblPos) lblPos->setText(FormatTimeText(PositionToTime(position - TrckVideo->Min())));
    // The next three reports may still come from before the seek and are dropped.
    SkipCount = ReportsAfterSeek;
    if (player_) {
        player_->SetAccurateSeek(accurate);
        player_->Seek(0, false, PositionToTime(position));
    }
    PlayClip = false;
}

void TPlayerFrm::OnPositionTimer() {
    tmrpos->stop();
    ResumeAfterSeek();
    AttachPosition();
    tmrpos->setInterval(ResumeDelayMs);
}

void TPlayerFrm::AttachPosition() {
    // Set even without a player, so FileOpen and StopPlayback treat the file as open.
    positionAttached_ = true;
    if (!player_) return;
    player_->SetOnPosition([this](TCustomPlayer* sender, int64_t pts) {
        // Reads positionHandler_ when each report arrives, so a handler set after attaching is
        // still used.
        if (positionHandler_) positionHandler_(sender, pts);
    });
}

void TPlayerFrm::DetachPosition() {
    // positionAttached_ stays set: only StopPlayback clears it, so FileOpen holds across the
    // detaches around a seek.
    if (player_) player_->SetOnPosition(nullptr);
}

void TPlayerFrm::StopPlayback() {
    // Not attached means nothing open or already stopped.
    if (!positionAttached_ || stopping_) return;
    // The waiting seek below runs the event loop; a second Stop must not start over.
    stopping_ = true;
    positionAttached_ = false;
    tmrpos->stop();
    WasPlaying = false;
    DetachPosition();
    if (player_) {
        player_->Pause();
        player_->Seek(SeekAnyFrame, true, 0);
    }
    if (TrckVideo) TrckVideo->SetPosition(0);
    if (lblPos) lblPos->setText("00:00:00");
    if (btnPlay) {
        btnPlay->setProperty("Tag", 0);
        SwapButtons(btnPause, btnPlay);
    }
    stopping_ = false;
}

// Stops the timer and clears every callback and hook, so the player calls nothing in this window
// afterwards; player_ itself is kept.
void TPlayerFrm::DetachPlayer() {
    tmrpos->stop();
    if (!player_) return;
    player_->SetVideoHook(false);
    player_->SetFrameHook(false);
    player_->SetOnFileOpen(nullptr);
    player_->SetOnVideoHook(nullptr);
    player_->SetOnState(nullptr);
    player_->SetOnPosition(nullptr);
    player_->SetOnFrameHook(nullptr);
}

void TPlayerFrm::RepaintVideo(QWidget* window) {
    if (!window) return;
    // update schedules a paint, repaint paints at once.
    window->update();
    window->repaint();
}

void TPlayerFrm::HandlePosition(int64_t pts) {
    // While the tick is held the user places the bar, not the reports.
    if (TickHeld) return;
    if (SkipCount > 0) {
        --SkipCount;
        return;
    }
    // Reports at or before the bar's time are dropped, so the bar only moves forward; Stop resets
    // it to 0, so reports move it again afterwards.
    if (!TrckVideo || pts <= PositionToTime(TrckVideo->Position())) return;
    TrckVideo->SetPosition(TimeToPosition(pts));
    if (lblPos) lblPos->setText(FormatTimeText(pts));
}

void TPlayerFrm::HandleState(TPlayState state) {
    switch (state) {
        case psPause:
            SkipCount = 0;
            break;
        case psResume:
            // The first two reports after a resume are dropped.
            SkipCount = 2;
            break;
        case psStop:
            RepaintVideo(Perview);
            break;
        case psEnd:
            // The end of the file rewinds to the start and shows Play.
            StopPlayback();
            break;
        case psPlay:
        case psStep:
            break;
    }
}
