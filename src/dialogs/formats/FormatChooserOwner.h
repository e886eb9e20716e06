#pragma once

#include <QString>

class QWidget;

// What the format chooser asks of the window it drops down from (the main window or the
// advanced settings window). When a method runs, the profile state's CurrentFormat and
// CurrentOptions already hold the result; the owner does only its own part.
class IFormatChooserOwner {
public:
    virtual ~IFormatChooserOwner() = default;

    // The format field the chooser drops down under (or flips above); must be visible.
    virtual QWidget* FormatField() const = 0;
    // The field's drop-down button: a click on it while the chooser is open closes the chooser
    // (the owner calls OpenChooser again); may be null.
    virtual QWidget* DropDownButton() const = 0;
    // "id," of every list entry the customisation window must keep shown (TFileListModel::FormatIdList).
    virtual QString UsedFormatIds() const = 0;
    // A tile was chosen and is now the current format (the main window saves the defaults, applies
    // them to all or the selected entries, shows the name, adds it to the recent list).
    virtual void FormatChosen() = 0;
    // The user format `id`, not the current one, was deleted (the main window reapplies the current
    // settings to the entries that used it; the advanced window remembers the ID).
    virtual void FormatDeleted(int id) = 0;
    // The current user format `deletedId` was deleted and another format made current (the main
    // window saves the defaults, reapplies the entries that used it and shows the new name).
    virtual void CurrentFormatReset(int deletedId) = 0;
    // "Customize" from the chooser changed which catalogue formats are shown (the main window
    // refills its format list).
    virtual void FormatsCustomized() {}
};
