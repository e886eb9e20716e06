#pragma once

#include "dialogs/SkinDialog.h"

class QLineEdit;
class QPushButton;
class TProfileState;

// "Add to User Defined": names the current format with the current settings and stores it as a
// user format (UserFormat.dat), which then becomes the current format. Refuses an empty name or
// description and a 100th user format; Cancel stores nothing.
class TUserformatfrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Add to User Defined";
    static constexpr const char* InvalidNameMessage = "Invalid Name or description.";
    static constexpr const char* TooManyMessage = "User Defined number not more than 99.";

    explicit TUserformatfrm(TProfileState& profiles, QWidget* parent = nullptr);

    QLineEdit* edtName = nullptr;
    QLineEdit* edtDesc = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void btnOKClick();

    TProfileState& profiles_;
};
