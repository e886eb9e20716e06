/*
 * Builds the preview's "Tracks" tool button and its drop-down menu from the tracks the player
 * reports. Refresh counts the sound and subtitle tracks to decide whether the button shows, and
 * Fill rebuilds the menu. Fill runs each time the menu opens, so the checks match what plays even
 * after a switch made elsewhere. Each menu item calls the player's SelectAudioTrack or
 * SelectSubtitleTrack with the track's StreamIndex. SetPlayer must be called before either method
 * lists anything; with no player, or one that is not playing, the menu stays empty.
 */
#include "widgets/PlayerTracksMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStringList>
#include <QToolButton>
#include <vector>

#include "playback/player/CustomPlayer.h"

// Builds the label from the kind, the track number and whatever of language and title exist. For
// example, Language "fra", Title "Commentary", Number 2 and Subtitle false give Audio 2: fra,
// "Commentary". An audio track 1 with neither language nor title but codec aac gives Audio 1: aac.
QString PlayerTrackLabel(const TPlayerTrack& track) {
    QStringList parts;
    if (!track.Language.empty()) parts << QString::fromStdString(track.Language);
    if (!track.Title.empty()) parts << QStringLiteral("\"%1\"").arg(QString::fromStdString(track.Title));
    // Without a language or a title the codec at least tells tracks apart.
    if (parts.isEmpty()) parts << QString::fromStdString(track.Codec);
    // The kind word comes from the Subtitle flag; every track that is not a subtitle track is
    // labelled Audio.
    return QStringLiteral("%1 %2: %3")
        .arg(track.Subtitle ? QStringLiteral("Subtitles") : QStringLiteral("Audio"))
        .arg(track.Number)
        .arg(parts.join(QStringLiteral(", ")));
}

// The button's parent is also this object's parent, so both belong to the same widget tree; the
// menu is a child of the button.
TPlayerTracksMenu::TPlayerTracksMenu(QWidget* parent) : QObject(parent) {
    button_ = new QToolButton(parent);
    button_->setObjectName("btnTracks");
    button_->setText("Tracks");
    button_->setAccessibleName("Audio and subtitle tracks");
    button_->setToolTip("Audio and subtitle track of the preview");
    button_->setFocusPolicy(Qt::StrongFocus);
    button_->setAutoRaise(true);
    // InstantPopup opens the menu on any click, because the button has no action of its own.
    button_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(button_);
    menu_->setObjectName("mnuTracks");
    menu_->setAccessibleName("Audio and subtitle tracks");
    button_->setMenu(menu_);
    // The checks follow what plays, also after a switch made elsewhere.
    connect(menu_, &QMenu::aboutToShow, this, &TPlayerTracksMenu::Fill);
    button_->hide();
}

void TPlayerTracksMenu::Refresh() {
    // Not playing counts as no tracks, so the button hides between files.
    const bool playing = player_ && player_->Playing();
    const std::vector<TPlayerTrack> tracks = playing ? player_->Tracks() : std::vector<TPlayerTrack>();
    int sounds = 0, subtitles = 0;
    // Increments whichever counter the track's kind selects.
    for (const TPlayerTrack& track : tracks) ++(track.Subtitle ? subtitles : sounds);
    Fill();
    // The button shows only when there is a choice to make. One sound track and no subtitles hides
    // it; two sound tracks, or one sound track plus one subtitle track, shows it.
    button_->setVisible(sounds > 1 || subtitles > 0);
}

void TPlayerTracksMenu::Fill() {
    // Clearing first keeps repeated opens from stacking duplicate items.
    menu_->clear();
    if (!player_ || !player_->Playing()) return;
    const std::vector<TPlayerTrack> tracks = player_->Tracks();
    // Separate groups keep sound and subtitle checks independent: picking a subtitle leaves the
    // checked sound track alone.
    auto* sound = new QActionGroup(menu_);
    auto* subtitle = new QActionGroup(menu_);
    // Generic lambda, so pick can be any callable without side arguments; connecting with this as
    // context ties each handler's lifetime to this object.
    auto add = [this](QActionGroup* group, const QString& text, bool checked, auto pick) {
        QAction* action = menu_->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        group->addAction(action);
        connect(action, &QAction::triggered, this, pick);
    };
    // The current selections are read once here and compared against each track's StreamIndex; a
    // negative subtitle index means none is shown.
    const int playing = player_->AudioTrack(), shown = player_->SubtitleTrack();
    for (const TPlayerTrack& track : tracks) {
        if (track.Subtitle) continue;
        const int index = track.StreamIndex;
        add(sound, PlayerTrackLabel(track), index == playing,
            [this, index] { player_->SelectAudioTrack(index); });
    }
    // "Subtitles off" is added lazily, just before the first subtitle item, so a file with no
    // subtitle tracks gets no off entry at all.
    bool first = true;
    for (const TPlayerTrack& track : tracks) {
        if (!track.Subtitle) continue;
        if (first) {
            // The separator only goes in when sound items already sit above it.
            if (!menu_->isEmpty()) menu_->addSeparator();
            // Checked when the player shows no subtitle; picking it passes -1 to the player.
            add(subtitle, QStringLiteral("Subtitles off"), shown < 0,
                [this] { player_->SelectSubtitleTrack(-1); });
            first = false;
        }
        const int index = track.StreamIndex;
        add(subtitle, PlayerTrackLabel(track), index == shown,
            [this, index] { player_->SelectSubtitleTrack(index); });
    }
}
