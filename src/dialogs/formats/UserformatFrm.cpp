/*
 * Asks for a name and a description for the current format. On OK it checks them, appends the
 * record to the user formats, reloads them and makes the stored record current. The fields start
 * with the current format's name and description. btnOKClick checks the fields, then the count
 * limit, then the record's values, in that order. Any refusal leaves the dialog open with a
 * message.
 */
#include "dialogs/formats/UserformatFrm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/MessageBoxFrm.h"
#include "dialogs/formats/UserFormat.h"
#include "profiles/FormatDatabase.h"
#include "profiles/ProfileState.h"
#include "profiles/ValueLimits.h"

TUserformatfrm::TUserformatfrm(TProfileState& profiles, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent), profiles_(profiles) {
    setObjectName("Userformatfrm");
    setModal(true);

    edtName = new QLineEdit(profiles_.CurrentFormat.Name, Client());
    edtName->setObjectName("edtName");
    edtName->setAccessibleName("Name");
    edtDesc = new QLineEdit(profiles_.CurrentFormat.description, Client());
    edtDesc->setObjectName("edtDesc");
    edtDesc->setAccessibleName("Description");
    // Shows the start of a long description rather than its end.
    edtDesc->setCursorPosition(0);
    btnOK = new QPushButton("OK", Client());
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", Client());
    btnCancel->setObjectName("btnCancel");

    auto* fields = new QFormLayout;
    fields->addRow("Name:", edtName);
    fields->addRow("Description:", edtDesc);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(12, 10, 12, 12);
    body->addLayout(fields);
    body->addLayout(buttons);
    // The width is fixed at 420; the height is just what the two fields and the buttons need.
    resize(420, sizeHint().height());

    connect(btnOK, &QPushButton::clicked, this, &TUserformatfrm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TUserformatfrm::btnOKClick() {
    if (edtName->text().trimmed().isEmpty() || edtDesc->text().trimmed().isEmpty()) {
        ShowMessageBox(mkInformation, InvalidNameMessage, this);
        return;
    }
    // The count is compared before appending, so a list that already holds kMaxUserFormats refuses
    // the next one.
    if (static_cast<int>(profiles_.UserFormats.size()) >= kMaxUserFormats) {
        ShowMessageBox(mkInformation, TooManyMessage, this);
        return;
    }
    const TFormatInfo made = MakeUserFormat(profiles_.CurrentFormat, profiles_.CurrentOptions,
                                            edtName->text(), edtDesc->text(), profiles_.UserFormats);
    // A record the catalogue reader would refuse is never written.
    const QString fault = CheckFormatValues(made);
    QString error;
    // A value fault is shown in preference to a write error, and AppendFormat is not called at all
    // once a fault is found.
    if (!fault.isEmpty() || !AppendFormat(made, profiles_.UserFormatsPath(), &error)) {
        ShowMessageBox(mkInformation, fault.isEmpty() ? error : fault, this);
        return;
    }
    // The reload's error text is not shown to the user.
    profiles_.ReloadUserFormats(&error);
    TFormatInfo stored = made;
    profiles_.FindFormat(made.ID, stored);  // the stored one carries its icon
    profiles_.CurrentFormat = stored;
    accept();
}
