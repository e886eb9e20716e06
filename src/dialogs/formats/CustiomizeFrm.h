#pragma once

#include "dialogs/SkinDialog.h"

class QPushButton;
class QTreeWidget;
class TProfileState;

// "Customize Format": a check tree of the catalogue's format and device groups in which the user
// chooses which formats the chooser shows. OK writes the choice into the catalogue's Skip flags
// (the default format, the current one and those the file list uses always stay shown) and
// recomputes which groups are empty; Cancel and the title-bar close change nothing.
class TCustiomizefrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Customize Format";
    static constexpr const char* ProtectedMessage =
        "The format you have set as output format and default format cannot be hidden.";

    // usedFormatIds: "id," of every file-list entry (TFileListModel::FormatIdList).
    TCustiomizefrm(TProfileState& profiles, const QString& usedFormatIds, QWidget* parent = nullptr);

    QTreeWidget* tvFormat = nullptr;
    QPushButton* btnCheckall = nullptr;
    QPushButton* btnUnCheckAll = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    enum class TBulk { None, CheckAll, UncheckAll };

    void BuildTree();
    void CheckEverything(bool checked);
    void Confirm();

    TProfileState& profiles_;
    QString usedFormatIds_;
    TBulk lastBulk_ = TBulk::None;
};
