#pragma once

#include <memory>

#include "dialogs/SkinDialog.h"

class IDesktopServices;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TProfileState;
class TProgramSettings;
class TWatchRun;

// The "Watch Folder" window: converts every media file that lands in a folder while the main
// window is open, as `zorbin-cli watch` does, and shows what it converted. Hiding it keeps the
// watch going; it stops when the window is destroyed with the main window. The folder, format
// and output folder chosen last are remembered in the settings file.
class TWatchFolderFrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Watch Folder";
    // The settings file's section and keys (all optional).
    static constexpr const char* Section = "Watch";

    TWatchFolderFrm(TProgramSettings& settings, const TProfileState& profiles, IDesktopServices& desktop,
                    QWidget* parent = nullptr);
    ~TWatchFolderFrm() override;

    bool Watching() const;
    // What the window shows, for tests: the state line and the converted files' lines.
    QString StateText() const;
    TWatchRun* Run() const { return run_.get(); }
    // Start and Stop as the buttons do.
    void StartWatching();
    void StopWatching();

    QLineEdit* edtFolder = nullptr;
    QPushButton* btnFolder = nullptr;
    QComboBox* cbbFormat = nullptr;
    QLineEdit* edtOutput = nullptr;
    QPushButton* btnOutput = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnHide = nullptr;
    QLabel* lblState = nullptr;
    QListWidget* lstDone = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString MainFormatText() const;
    void FillFormats();
    void ShowRun();

    TProgramSettings& settings_;
    const TProfileState& profiles_;
    IDesktopServices& desktop_;
    std::unique_ptr<TWatchRun> run_;
};
