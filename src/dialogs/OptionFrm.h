#pragma once

#include <functional>

#include "dialogs/SkinDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TProgramSettings;

// The options window: overwrite rule, snapshot folder and picture type, simultaneous
// conversions and the update check. OK writes what changed (OverWrite always); Cancel and the
// title-bar close change nothing.
class TOptionfrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Option";

    explicit TOptionfrm(TProgramSettings& settings, QWidget* parent = nullptr);

    // The extension an item of CbbFormat stands for: the text between "*." and ")".
    static QString ItemExtension(const QString& item);

    // What the window asks of the desktop; tests put their own in.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> ChooseFolder;
    std::function<bool(const QString& folder)> IsOpticalDrive;
    std::function<void(const QString& folder)> OpenFolder;
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> ShowInformation;

    QCheckBox* chkoverwrite = nullptr;
    QCheckBox* chkKeepSourceDate = nullptr;
    // "Don't make files larger than their source": half-ticked (the default) in quality mode
    // only, ticked at a bit rate as well, clear never.
    QCheckBox* chkNotLarger = nullptr;
    QLineEdit* EdtPath = nullptr;
    QToolButton* btnPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QComboBox* CbbFormat = nullptr;
    QComboBox* cbbThread = nullptr;
    QCheckBox* chkUpdata = nullptr;
    QCheckBox* chkCopyWhenPossible = nullptr;
    QCheckBox* chkSkipBrokenSubtitles = nullptr;
    QPushButton* btnok = nullptr;
    QPushButton* btncancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillFromSettings();
    void PickFolder();
    void Confirm();

    TProgramSettings& settings_;
};
