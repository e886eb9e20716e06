#pragma once

#include <QString>
#include <functional>

#include "dialogs/SkinDialog.h"
#include "jobs/SourceStreams.h"
#include "profiles/FileOption.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

// "Tracks": which audio tracks of an entry go out, and what becomes of its subtitles (none, kept
// as soft subtitles, burned into the picture; which track or which file). It reads the entry's
// choices and the source's track list and gives back the choices in the user's terms, so that
// "Apply to all" can hand them to every file of the list.
class TTracksFrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Tracks";
    static constexpr int ClientWidth = 460;
    static constexpr int ClientHeight = 430;

    TTracksFrm(const TFileOption& entry, const TSourceStreams& source, QWidget* parent = nullptr);

    // The choices shown, written into entry (the other fields stay as they are).
    void StoreInto(TFileOption& entry) const;
    // OK or "Apply to all" closed the window; with the latter the choices are for every file.
    bool ApplyToAll() const { return applyToAll_; }

    // Picks a subtitle file; the desktop's file dialog unless a test puts another one here.
    std::function<QString(QWidget*, const QString& start)> ChooseSubtitleFile;

    QRadioButton* rbAudioDefault = nullptr;
    QRadioButton* rbAudioAll = nullptr;
    QRadioButton* rbAudioChosen = nullptr;
    QListWidget* lstAudio = nullptr;  // checkable, one item per audio track
    QRadioButton* rbSubNone = nullptr;
    QRadioButton* rbSubKeep = nullptr;
    QRadioButton* rbSubBurn = nullptr;
    QLabel* lblKeepReason = nullptr;  // why keeping is not offered for this format
    QComboBox* cbbSubTrack = nullptr;
    QPushButton* btnSubFile = nullptr;
    QPushButton* btnApplyAll = nullptr;
    QPushButton* btnok = nullptr;
    QPushButton* btncancel = nullptr;

private:
    void ShowChoices(const TFileOption& entry);
    void UpdateStates();
    void PickFile();

    const TSourceStreams& source_;
    QButtonGroup* audioGroup_ = nullptr;
    QButtonGroup* subtitleGroup_ = nullptr;
    bool applyToAll_ = false;
};
