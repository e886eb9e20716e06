/*
 * Shows the options dialog and keeps it bound to a TProgramSettings object held by reference. Each
 * time the dialog is shown, FillFromSettings loads the controls from the settings. OK runs
 * Confirm, which writes back the values that changed and then accepts; Cancel rejects and leaves
 * the settings untouched. The constructor fills four callable members with defaults (folder
 * picker, optical drive check, folder opener, information box), and folder picking and opening go
 * only through them. The groups are laid out in two columns above a right-aligned row with OK and
 * Cancel.
 */
#include "dialogs/OptionFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/ProgramSettings.h"
#include "common/AppPaths.h"
#include "dialogs/DriveType.h"

namespace {

// This title is used only as the caption of the refusal shown when the chosen folder is on an
// optical drive.
constexpr const char* ApplicationTitle = "Halvane Zorbin";
constexpr const char* FolderPickerTitle = "Select Output Folder";
constexpr const char* OpticalDriveRefusal = "Output folder cannot be located in CD-ROM.";
// The extension between "*." and ")" in each item is what gets stored. FillFromSettings matches
// items by that extension, not by position.
const char* const FormatItems[] = {"Bitmap File(*.bmp)", "JPEG Image File(*.jpg)"};
// The index of an item is the stored thread count: "Auto" at index 0 stores 0, and "3" at index 3
// stores 3. FillFromSettings and Confirm both use the index directly, so the order must stay in
// step with the counts.
const char* const ThreadItems[] = {"Auto", "1", "2", "3", "4", "5"};

}  // namespace

TOptionfrm::TOptionfrm(TProgramSettings& settings, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent), settings_(settings) {
    setObjectName("Optionfrm");

    // QFileDialog returns an empty text when the user cancels, and PickFolder treats that as no
    // change.
    ChooseFolder = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };
    IsOpticalDrive = IsOpticalDriveFolder;
    // Opens whatever path is given, including an empty one, through the desktop's handler for
    // local files.
    OpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    ShowInformation = [](QWidget* owner, const QString& caption, const QString& text) {
        QMessageBox::information(owner, caption, text);
    };

    // Every group is parented to Client() and gets its layout before the margin loop further down,
    // which reaches each group through findChildren and calls layout() on it.
    auto* duplicate = new QGroupBox("Duplicate files Filter", Client());
    chkoverwrite = new QCheckBox("Overwrite existing files", duplicate);
    chkoverwrite->setObjectName("chkoverwrite");
    auto* duplicateRows = new QVBoxLayout(duplicate);
    duplicateRows->addWidget(chkoverwrite);

    // What every output gets, apart from the question of files already there.
    auto* outputs = new QGroupBox("Outputs", Client());
    outputs->setObjectName("grpOutputs");
    auto* outputRows = new QVBoxLayout(outputs);
    chkNotLarger = new QCheckBox("Don't make files larger than their source", outputs);
    chkNotLarger->setObjectName("chkNotLarger");
    // The three states map to the three settings values: see FillFromSettings and Confirm for the
    // mapping in both directions.
    chkNotLarger->setTristate(true);
    chkNotLarger->setToolTip(
        "Half-ticked: the picture and sound of a quality conversion never get a higher bit rate than the "
        "source's (the default).\nTicked: conversions at a bit rate keep to it as well.\nClear: never.");
    outputRows->addWidget(chkNotLarger);
    chkKeepSourceDate = new QCheckBox("Keep the source's date on outputs", outputs);
    chkKeepSourceDate->setObjectName("chkKeepSourceDate");
    outputRows->addWidget(chkKeepSourceDate);

    auto* copying = new QGroupBox("Re-encoding", Client());
    chkCopyWhenPossible = new QCheckBox("Copy streams that already fit the format", copying);
    chkCopyWhenPossible->setObjectName("chkCopyWhenPossible");
    chkCopyWhenPossible->setToolTip(
        "A video or audio stream that already has the format's codec, size, frame rate and a bit rate within "
        "the format's is copied as it is: faster, and without any loss.");
    (new QVBoxLayout(copying))->addWidget(chkCopyWhenPossible);

    auto* subtitles = new QGroupBox("Subtitles", Client());
    chkSkipBrokenSubtitles = new QCheckBox("If a subtitle file can't be read, convert without it", subtitles);
    chkSkipBrokenSubtitles->setObjectName("chkSkipBrokenSubtitles");
    chkSkipBrokenSubtitles->setToolTip(
        "A subtitle file that is damaged or not text makes its task fail unless this is ticked; ticked, the "
        "video is converted without the subtitles and its row says so.");
    (new QVBoxLayout(subtitles))->addWidget(chkSkipBrokenSubtitles);

    auto* snapshot = new QGroupBox("Snapshot", Client());
    EdtPath = new QLineEdit(snapshot);
    EdtPath->setObjectName("EdtPath");
    EdtPath->setReadOnly(true);  // the folder comes from the picker only
    EdtPath->setAccessibleName("Snapshot folder");
    // Room for a usual folder under the home; a longer one shows whole in the tool tip.
    EdtPath->setMinimumWidth(EdtPath->fontMetrics().averageCharWidth() * 30);
    // The tool tip always mirrors the path, so a path wider than the field can still be read in
    // full.
    connect(EdtPath, &QLineEdit::textChanged, EdtPath, &QLineEdit::setToolTip);
    btnPath = new QToolButton(snapshot);
    btnPath->setObjectName("btnPath");
    btnPath->setText("...");
    btnPath->setAccessibleName("Choose snapshot folder");
    btnPath->setToolTip("Choose snapshot folder");
    btnBrowse = new QPushButton("Open", snapshot);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setAccessibleName("Open snapshot folder");
    CbbFormat = new QComboBox(snapshot);
    CbbFormat->setObjectName("CbbFormat");
    CbbFormat->setAccessibleName("Snapshot format");
    for (const char* item : FormatItems) CbbFormat->addItem(item);
    auto* snapshotGrid = new QGridLayout(snapshot);
    auto* folderLabel = new QLabel("&Folder:", snapshot);
    // The buddy lets Alt+F move focus to the path field, and Alt+O to the format list.
    folderLabel->setBuddy(EdtPath);
    auto* formatLabel = new QLabel("F&ormat:", snapshot);
    formatLabel->setBuddy(CbbFormat);
    snapshotGrid->addWidget(folderLabel, 0, 0);
    snapshotGrid->addWidget(EdtPath, 0, 1);
    snapshotGrid->addWidget(btnPath, 0, 2);
    snapshotGrid->addWidget(btnBrowse, 0, 3);
    snapshotGrid->addWidget(formatLabel, 1, 0);
    snapshotGrid->addWidget(CbbFormat, 1, 1, 1, 3);

    auto* threads = new QGroupBox("maximum Simultaneous Running Threads", Client());
    cbbThread = new QComboBox(threads);
    cbbThread->setObjectName("cbbThread");
    cbbThread->setAccessibleName("Maximum simultaneous running threads");
    for (const char* item : ThreadItems) cbbThread->addItem(item);
    (new QVBoxLayout(threads))->addWidget(cbbThread);

    auto* update = new QGroupBox("Update settings", Client());
    chkUpdata = new QCheckBox("Check for updates when the program starts", update);
    chkUpdata->setObjectName("chkUpdata");
    (new QVBoxLayout(update))->addWidget(chkUpdata);

    btnok = new QPushButton("OK", Client());
    btnok->setObjectName("btnok");
    btnok->setDefault(true);
    btncancel = new QPushButton("Cancel", Client());
    btncancel->setObjectName("btncancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    buttons->addWidget(btncancel);

    // Two columns of groups, read down the left then the right (the order Tab takes), so the
    // window stays short enough for a screen of 500 pixels' height (1000 at scale 2).
    for (QGroupBox* group : Client()->findChildren<QGroupBox*>())
        group->layout()->setContentsMargins(10, 4, 10, 6);
    // Both columns get stretch factor 1 so they share the width equally. The trailing stretch
    // keeps the groups packed at the top when the other column is taller.
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    for (QGroupBox* group : {duplicate, outputs, copying, subtitles}) left->addWidget(group);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    for (QGroupBox* group : {snapshot, threads, update}) right->addWidget(group);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->setSpacing(8);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(8);
    body->addLayout(columns, 1);
    body->addLayout(buttons);
    // The window is resized only after all the layouts are filled, so sizeHint covers every group
    // and the button row.
    resize(sizeHint());

    connect(btnPath, &QToolButton::clicked, this, &TOptionfrm::PickFolder);
    // The Open button opens the text currently shown in the field, which may be a folder picked
    // but not yet confirmed.
    connect(btnBrowse, &QPushButton::clicked, this, [this] { OpenFolder(EdtPath->text()); });
    connect(btnok, &QPushButton::clicked, this, &TOptionfrm::Confirm);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Example: for "JPEG Image File(*.jpg)", the text between "*." and the following ")" is "jpg". An
// item without "*.", or without a ")" after it, gives an empty text.
QString TOptionfrm::ItemExtension(const QString& item) {
    const qsizetype start = item.indexOf("*.");
    if (start < 0) return QString();
    const qsizetype end = item.indexOf(')', start + 2);
    return end < 0 ? QString() : item.mid(start + 2, end - start - 2);
}

// Refilling on every show throws away edits from a visit that ended with Cancel. Focus is set
// after the base showEvent so that OK ends up holding it.
void TOptionfrm::showEvent(QShowEvent* event) {
    FillFromSettings();
    TSkinDialog::showEvent(event);
    btnok->setFocus();
}

void TOptionfrm::FillFromSettings() {
    chkoverwrite->setChecked(settings_.OverWrite());
    chkKeepSourceDate->setChecked(settings_.KeepSourceDate());
    const int notLarger = settings_.NotLarger();
    // kNotLargerAlways becomes ticked and kNotLargerNever clear; any other stored value, including
    // kNotLargerInQuality, shows half-ticked.
    chkNotLarger->setCheckState(notLarger == TProgramSettings::kNotLargerAlways  ? Qt::Checked
                                : notLarger == TProgramSettings::kNotLargerNever ? Qt::Unchecked
                                                                                 : Qt::PartiallyChecked);
    EdtPath->setText(settings_.SnapshotPath());
    int format = -1;
    // The comparison ignores letter case, so a stored "JPG" still selects the JPEG item. With no
    // match, index -1 leaves the list empty.
    for (int i = 0; i < CbbFormat->count(); ++i)
        if (ItemExtension(CbbFormat->itemText(i)).compare(settings_.SnapshotExt(), Qt::CaseInsensitive) == 0)
            format = i;
    CbbFormat->setCurrentIndex(format);
    // A count the list does not offer is left unselected, and kept.
    const int threads = settings_.ThreadCount();
    // Example: a stored count of 7 selects nothing, and Confirm then keeps the 7 because it skips
    // index -1.
    cbbThread->setCurrentIndex(threads >= 0 && threads < cbbThread->count() ? threads : -1);
    chkUpdata->setChecked(settings_.IsCheckUpdate());
    chkCopyWhenPossible->setChecked(settings_.CopyWhenPossible());
    chkSkipBrokenSubtitles->setChecked(settings_.SkipBrokenSubtitles());
}

// An empty result means the picker was cancelled. A folder on an optical drive is refused with a
// message and the old path stays. Otherwise the path is stored through WithTrailingSlash.
void TOptionfrm::PickFolder() {
    const QString folder = ChooseFolder(this, FolderPickerTitle, EdtPath->text());
    if (folder.isEmpty()) return;
    if (IsOpticalDrive(folder)) {
        ShowInformation(this, ApplicationTitle, OpticalDriveRefusal);
        return;
    }
    EdtPath->setText(WithTrailingSlash(folder));
}

// Each value is written only when it differs from the stored one, except the overwrite flag, which
// is always set. An empty extension or a thread index of -1 leaves the stored value as it is.
void TOptionfrm::Confirm() {
    if (EdtPath->text() != settings_.SnapshotPath()) settings_.SetSnapshotPath(EdtPath->text());
    const QString ext = ItemExtension(CbbFormat->currentText());
    if (!ext.isEmpty() && ext != settings_.SnapshotExt()) settings_.SetSnapshotExt(ext);
    settings_.SetOverWrite(chkoverwrite->isChecked());
    if (chkKeepSourceDate->isChecked() != settings_.KeepSourceDate())
        settings_.SetKeepSourceDate(chkKeepSourceDate->isChecked());
    // Half-ticked writes kNotLargerInQuality, so a stored value outside the three constants is
    // replaced by it on OK.
    const int notLarger = chkNotLarger->checkState() == Qt::Checked ? TProgramSettings::kNotLargerAlways
                          : chkNotLarger->checkState() == Qt::Unchecked
                              ? TProgramSettings::kNotLargerNever
                              : TProgramSettings::kNotLargerInQuality;
    if (notLarger != settings_.NotLarger()) settings_.SetNotLarger(notLarger);
    const int threads = cbbThread->currentIndex();
    if (threads >= 0 && threads != settings_.ThreadCount()) settings_.SetThreadCount(threads);
    if (chkUpdata->isChecked() != settings_.IsCheckUpdate())
        settings_.SetIsCheckUpdate(chkUpdata->isChecked());
    if (chkCopyWhenPossible->isChecked() != settings_.CopyWhenPossible())
        settings_.SetCopyWhenPossible(chkCopyWhenPossible->isChecked());
    if (chkSkipBrokenSubtitles->isChecked() != settings_.SkipBrokenSubtitles())
        settings_.SetSkipBrokenSubtitles(chkSkipBrokenSubtitles->isChecked());
    // The dialog is accepted only after all the writes, so the caller sees updated settings once
    // exec returns.
    accept();
}
