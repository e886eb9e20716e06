#pragma once

#include <QStringList>

#include "dialogs/SkinDialog.h"
#include "dialogs/formats/FormatChooserOwner.h"
#include "profiles/FileOption.h"
#include "profiles/FormatInfo.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class IDesktopServices;
class TFileListModel;
class TFormatField;
class TRateChoice;
class TformatFrm;
class TProfileState;

// "Advanced": overrides the current format's video and audio settings. OK makes the boxes the
// current settings, remembers them and applies them to the file list (all entries or the
// selected ones); Cancel (also the title-bar close and Escape) restores the settings the window
// opened with. "Add to User Defined" saves the format with these values as a user format. The
// window's own format field opens a chooser, so the format can be changed from here.
//
// The main window opens it modally; after exec() it shows profiles.CurrentFormat.Name in its own
// format field whatever the result (Cancel may fall back to format 1001).
class TAdvancedfrm : public TSkinDialog, public IFormatChooserOwner {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Advanced";

    // applyToAll: the main window's "Apply to all" box. desktop is kept for the windows this one
    // opens.
    TAdvancedfrm(TProfileState& profiles, TFileListModel& files, bool applyToAll, IDesktopServices& desktop,
                 QWidget* parent = nullptr);
    ~TAdvancedfrm() override;

    // Refills the eight boxes from the current format and the current settings.
    void FillAdvancedBoxes();
    // Checks the typed values; at the first problem shows its message and focuses the box.
    bool ValidateAdvanced();
    // The boxes into the current settings.
    void ReadAdvanced();

    // IDs of the user formats deleted through this window's chooser.
    const QStringList& DeletedFormats() const { return deletedFormats_; }
    // The resolution and frame rate follow the encoder choice by position (a "PAL" format).
    bool NormLinked() const { return normLinked_; }
    TformatFrm& Chooser();

    // --- IFormatChooserOwner ---
    QWidget* FormatField() const override;
    QWidget* DropDownButton() const override;
    QString UsedFormatIds() const override;
    void FormatChosen() override;
    void FormatDeleted(int id) override;
    void CurrentFormatReset(int deletedId) override;

    TFormatField* btnFormat = nullptr;
    QGroupBox* grpVideo = nullptr;
    QComboBox* cbbVideoEncoder = nullptr;
    QComboBox* cbbResolution = nullptr;
    QComboBox* cbbVideoBitRate = nullptr;
    QComboBox* cbbFrameRate = nullptr;
    QGroupBox* grpAudio = nullptr;
    QComboBox* cbbAudioEncoder = nullptr;
    QComboBox* cbbChannel = nullptr;
    QComboBox* cbbSampleRate = nullptr;
    QComboBox* cbbAudioBitrate = nullptr;
    // How the picture's and the sound's sizes are chosen (bit rate, quality, target size).
    TRateChoice* rcVideo = nullptr;
    TRateChoice* rcAudio = nullptr;
    QPushButton* btnAddmyFormat = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* Box(int which) const;
    void SetEditable(QComboBox* box, bool editable);
    void FormatTextChanged();
    void EncoderChosen(int index);
    void btnOKClick();
    void btnAddmyFormatClick();
    void ShowError(const QString& text);
    void AddRateChoices();
    void FillRateChoices();
    void ReadRateChoices();

    TProfileState& profiles_;
    TFileListModel& files_;
    bool applyToAll_;
    IDesktopServices& desktop_;
    TformatFrm* chooser_ = nullptr;
    TFormatInfo savedFormat_;
    TFileOption savedOptions_;
    QStringList deletedFormats_;
    bool normLinked_ = false;
};
