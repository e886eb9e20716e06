#pragma once

#include <QObject>
#include <QString>
#include <QToolButton>
#include <cstdint>
#include <functional>

#include "playback/player/PlayerTypes.h"
#include "playback/player/Timeline.h"

class QAbstractButton;
class QLabel;
class QTimer;
class QWidget;
class TCustomPlayer;
class TPlayerTracksMenu;
class TVideoWidget;
class TZorbinTrackbar;

// What every window that previews media shares: the player lent to it, a video panel, the
// timeline trackbar with its time labels, Play/Pause/Stop, and seeking from the trackbar with a
// pause around it. The window owns one of these and wires it to its own controls (it is a helper,
// not a base class). Everything here runs on the GUI thread.
class TPlayerFrm : public QObject {
    Q_OBJECT
public:
    explicit TPlayerFrm(QObject* parent = nullptr);
    ~TPlayerFrm() override;

    // Controls, owned by the hosting window (CreateControls makes a standard set).
    TVideoWidget* Perview = nullptr;
    TZorbinTrackbar* TrckVideo = nullptr;
    QLabel* lblPos = nullptr;
    QLabel* lblAll = nullptr;
    QAbstractButton* btnPlay = nullptr;
    QAbstractButton* btnPause = nullptr;
    QAbstractButton* btnStop = nullptr;
    QTimer* tmrpos = nullptr;          // owned by this helper
    QToolButton* btnTracks = nullptr;  // sound and subtitle track menu, shown when the file offers a choice

    // Makes the standard controls inside host: the video panel above a row with the transport
    // buttons, the timeline and the time labels; then wires them.
    void CreateControls(QWidget* host);
    // Connects the buttons and trackbar events to this helper and sets the trackbar up as a
    // timeline; for windows that made their own controls.
    void WireControls();
    // Makes the "Tracks" button in parent for a window that places its own controls.
    QToolButton* CreateTracksButton(QWidget* parent);
    // Shows the "Tracks" button with the tracks of the file the player has open, or hides it.
    void RefreshTracks();

    // The player lent by the main window, and the window's own position handler, kept so that
    // seeks can detach it and re-attach it afterwards.
    void SetPlayer(TCustomPlayer* player);
    TCustomPlayer* Player() const { return player_; }
    void SetPositionHandler(TPositionEvent handler) { positionHandler_ = std::move(handler); }
    // Attaches the standard handlers (used when the window has no handling of its own):
    // file open computes the timeline, position reports move the trackbar, the end stops.
    void UseStandardHandlers();

    // Errors for the user: caption and text. The window puts in its message box; without one the
    // error only goes to the log.
    std::function<void(const QString& caption, const QString& text)> ShowError;

    bool InitPlayer();
    bool OpenInPlayer(const QString& fileName);
    bool OpenRangeInPlayer(const QString& fileName, int64_t length, int64_t start);
    // The timeline of the opened file from MediaDuration; a file without length disables the
    // trackbar.
    void ComputeTimeline();
    int64_t PositionToTime(int64_t position) const;
    int64_t TimeToPosition(int64_t time) const;
    static QString FormatTimeText(int64_t us) { return ::FormatTimeText(us); }

    // The play/pause pair.
    bool IsPlaying() const;
    void TogglePlay();
    void PauseForSeek();
    void ResumeAfterSeek();
    void SeekToTrackbar(bool accurate);
    // Before "Next frame": the reports come back and the next one counts.
    void BeforeStep();
    // An exact seek to where a key or a screen reader put the trackbar.
    void SeekByKey();
    // The keys every player window shares, for a key the focused control left alone: Space plays
    // or pauses, Left/Right go back or on by a picture (a few seconds while playing), Home/End to
    // the first and last picture. True when the key was used.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // Space's command when the window plays in its own way (empty: TogglePlay), and Right's while
    // paused when the window has a "Next frame" of its own.
    std::function<void()> PlayPause;
    std::function<void()> StepForward;
    void StopPlayback();
    void DetachPlayer();
    static void RepaintVideo(QWidget* window);

    // The standard reactions to the player's reports (descendants follow the same pattern).
    void HandlePosition(int64_t pts);
    void HandleState(TPlayState state);

    bool FileOpen() const { return positionAttached_; }
    // The player has a file with a usable timeline.
    bool HasMedia() const;

    int64_t MediaDuration = 0;   // µs
    int64_t TimelineLength = 0;  // trackbar units
    double TimelineUnitsPerSecond = 0;
    int SkipCount = 0;  // position reports still to ignore
    bool TickHeld = false;
    bool TickMoved = false;
    bool BarClicked = false;
    bool WasPlaying = false;
    bool PlayClip = false;

    // Position reports to the window's handler on (also marks the file open) or off.
    void AttachPosition();
    void DetachPosition();

private:
    void OnPositionTimer();
    // The bar position of the picture on screen (the bar's own without one).
    int64_t ShownPosition() const;
    void SwapButtons(QAbstractButton* hidden, QAbstractButton* shown);
    void ReportError(const QString& text);
    bool Open(const QString& fileName, bool paused);

    TCustomPlayer* player_ = nullptr;
    TPlayerTracksMenu* tracksMenu_ = nullptr;
    TPositionEvent positionHandler_;
    bool positionAttached_ = false;
    bool stopping_ = false;  // StopPlayback's waiting seek pumps events
};
