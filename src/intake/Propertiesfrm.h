#pragma once

#include "dialogs/SkinDialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;
struct TFileOption;

// "Properties": the source facts of one list entry, read again from its file when shown. Nothing
// of the entry is changed. For a merge group the name is the group's output, the facts those of
// its first member (whose source the group carries).
class TPropertiesfrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Properties";
    static constexpr int ClientWidth = 466;
    static constexpr int ClientHeight = 411;

    TPropertiesfrm(const TFileOption& target, bool mergeGroup, QWidget* parent = nullptr);

    // Fills the fields from the entry and its file (the show step; showing runs it once).
    void ShowFacts();

    // Values of the fields.
    QLineEdit* edtFileName = nullptr;
    QLineEdit* edtLength = nullptr;
    QLineEdit* edtResolution = nullptr;
    QLineEdit* edtVideoBitRate = nullptr;
    QLineEdit* edtFrameRate = nullptr;
    QLineEdit* edtChannel = nullptr;
    QLineEdit* edtAudioBitRate = nullptr;
    QLineEdit* edtSampleRate = nullptr;
    // Every audio and subtitle track of the file, subtitle files beside it included.
    QListWidget* lstTracks = nullptr;
    QPushButton* btnok = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TFileOption& target_;
    const bool mergeGroup_;
    bool shown_ = false;
};
