#pragma once

#include <QObject>
#include <QString>

#include "playback/player/PlayerTypes.h"

class QMenu;
class QToolButton;
class TCustomPlayer;

// "Audio 2: fra, "Commentary"" / "Subtitles 1: eng": a track as the preview's menu names it.
QString PlayerTrackLabel(const TPlayerTrack& track);

// The preview's "Tracks" button: a menu of the open file's sound tracks and subtitle tracks
// ("Subtitles off" first) that switches the player to the one picked. Shown only when the file
// offers a choice: more than one sound track, or any subtitle track.
class TPlayerTracksMenu : public QObject {
    Q_OBJECT
public:
    // Makes the button in parent; the window places it in its layout.
    explicit TPlayerTracksMenu(QWidget* parent);

    QToolButton* Button() const { return button_; }
    void SetPlayer(TCustomPlayer* player) { player_ = player; }
    // Lists the tracks of the file the player has open and shows or hides the button.
    void Refresh();

private:
    void Fill();

    QToolButton* button_;
    QMenu* menu_;
    TCustomPlayer* player_ = nullptr;
};
