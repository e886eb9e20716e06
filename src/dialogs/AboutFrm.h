#pragma once

#include "dialogs/SkinDialog.h"

class QLabel;
class QPushButton;

// The about window: the product name, the program version and "OK". A click on its background
// closes it too. Start-up also shows it, disabled and on top and without the button, as the splash.
class TAboutfrm : public TSkinDialog {
    Q_OBJECT
public:
    explicit TAboutfrm(QWidget* parent = nullptr);

    static constexpr const char* Caption = "About";
    // "Version " + major.minor.release of the executable.
    static QString VersionText();

    QLabel* imglogo = nullptr;
    QLabel* lblProduct = nullptr;
    QLabel* lblVersion = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
