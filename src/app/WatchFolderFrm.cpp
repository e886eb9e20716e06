/*
 * Shows a non-modal window that starts and stops a TWatchRun over a chosen folder, format and
 * output folder, and mirrors the run's state. The constructor builds the widgets, fills the format
 * list and restores the last choices from the settings file's Section. StartWatching hands the run
 * a private copy of the profile state and saves the choices only once Start succeeds. Every change
 * the run signals, and every Start or Stop, goes through ShowRun, which locks the inputs while
 * watching and rebuilds the state line and the converted-files list from the run.
 */
#include "app/WatchFolderFrm.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ProgramSettings.h"
#include "jobs/ParamBuilder.h"
#include "jobs/WatchRun.h"
#include "profiles/ProfileState.h"
#include "widgets/DesktopServices.h"

namespace {

// Keys under Section in the settings file; each is read in the constructor and written together in
// StartWatching.
constexpr const char* kFolderKey = "Folder";
constexpr const char* kFormatKey = "Format";  // a format ID; 0 or none: the main window's current format
constexpr const char* kOutputKey = "Output";

}  // namespace

TWatchFolderFrm::TWatchFolderFrm(TProgramSettings& settings, const TProfileState& profiles,
                                 IDesktopServices& desktop, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent),
      settings_(settings),
      profiles_(profiles),
      desktop_(desktop) {
    setObjectName("TWatchFolderFrm");
    // Non-modal, so the main window stays usable while this window is open.
    setModal(false);

    // Every widget is parented to Client(), so Qt deletes them with the dialog and the raw pointer
    // members need no cleanup.
    edtFolder = new QLineEdit(Client());
    edtFolder->setObjectName("edtFolder");
    edtFolder->setAccessibleName("Folder to watch");
    btnFolder = new QPushButton("&Browse...", Client());
    btnFolder->setObjectName("btnFolder");
    btnFolder->setAccessibleName("Choose the folder to watch");
    cbbFormat = new QComboBox(Client());
    cbbFormat->setObjectName("cbbFormat");
    cbbFormat->setAccessibleName("Output format");
    edtOutput = new QLineEdit(Client());
    edtOutput->setObjectName("edtOutput");
    edtOutput->setAccessibleName("Output folder");
    btnOutput = new QPushButton("B&rowse...", Client());
    btnOutput->setObjectName("btnOutput");
    btnOutput->setAccessibleName("Choose the output folder");

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(btnFolder);
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(edtOutput, 1);
    outputRow->addWidget(btnOutput);
    auto* form = new QFormLayout;
    auto* folderLabel = new QLabel("&Watch folder:", Client());
    folderLabel->setBuddy(edtFolder);
    auto* formatLabel = new QLabel("&Format:", Client());
    formatLabel->setBuddy(cbbFormat);
    auto* outputLabel = new QLabel("&Output folder:", Client());
    outputLabel->setBuddy(edtOutput);
    form->addRow(folderLabel, folderRow);
    form->addRow(formatLabel, cbbFormat);
    form->addRow(outputLabel, outputRow);

    lblState = new QLabel(Client());
    lblState->setObjectName("lblState");
    lblState->setWordWrap(true);
    lblState->setAccessibleName("Watch state");
    auto* doneLabel = new QLabel("&Converted files:", Client());
    lstDone = new QListWidget(Client());
    lstDone->setObjectName("lstDone");
    lstDone->setAccessibleName("Converted files");
    doneLabel->setBuddy(lstDone);

    btnStart = new QPushButton("&Start", Client());
    btnStart->setObjectName("btnStart");
    btnStart->setAccessibleName("Start watching");
    // As the default button, Start is pressed by Enter in any of the fields.
    btnStart->setDefault(true);
    btnStop = new QPushButton("S&top", Client());
    btnStop->setObjectName("btnStop");
    btnStop->setAccessibleName("Stop watching");
    btnHide = new QPushButton("C&lose", Client());
    btnHide->setObjectName("btnHide");
    btnHide->setAccessibleName("Close the window (watching goes on)");
    btnHide->setToolTip("Watching goes on while the main window is open; Stop ends it.");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnHide);

    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(12, 10, 12, 12);
    body->addLayout(form);
    body->addWidget(lblState);
    body->addWidget(doneLabel);
    body->addWidget(lstDone, 1);
    body->addLayout(buttons);
    // Tab order follows the form from top to bottom, skipping the state label.
    setTabOrder(edtFolder, btnFolder);
    setTabOrder(btnFolder, cbbFormat);
    setTabOrder(cbbFormat, edtOutput);
    setTabOrder(edtOutput, btnOutput);
    setTabOrder(btnOutput, lstDone);
    setTabOrder(lstDone, btnStart);
    setTabOrder(btnStart, btnStop);
    setTabOrder(btnStop, btnHide);

    // The format items must exist before the saved format is looked up, because findData searches
    // only the items already added.
    FillFormats();
    TIniFile& ini = settings_.Ini();
    edtFolder->setText(ini.ReadString(Section, kFolderKey));
    // A missing output key falls back to the program's output path.
    edtOutput->setText(ini.ReadString(Section, kOutputKey, settings_.OutputPath()));
    // findData returns -1 when the saved ID is no longer listed (removed, skipped or nameless),
    // which falls back to index 0, the main window's format; a saved 0 lands on index 0 directly.
    const int format = cbbFormat->findData(ini.ReadInteger(Section, kFormatKey, 0));
    cbbFormat->setCurrentIndex(format < 0 ? 0 : format);
    resize(480, 360);

    // An empty result from the folder chooser leaves the field as it was.
    connect(btnFolder, &QPushButton::clicked, this, [this] {
        const QString folder = desktop_.ChooseFolder(this, "Folder to watch", edtFolder->text());
        if (!folder.isEmpty()) edtFolder->setText(QDir::toNativeSeparators(folder));
    });
    connect(btnOutput, &QPushButton::clicked, this, [this] {
        const QString folder = desktop_.ChooseFolder(this, "Output folder", edtOutput->text());
        if (!folder.isEmpty()) edtOutput->setText(QDir::toNativeSeparators(folder));
    });
    connect(btnStart, &QPushButton::clicked, this, &TWatchFolderFrm::StartWatching);
    connect(btnStop, &QPushButton::clicked, this, &TWatchFolderFrm::StopWatching);
    // Only hides the window: run_ stays alive, so watching goes on.
    connect(btnHide, &QPushButton::clicked, this, &QDialog::hide);
    // With no run yet this enables the inputs, shows "Not watching." and leaves the list empty.
    ShowRun();
}

TWatchFolderFrm::~TWatchFolderFrm() = default;

QString TWatchFolderFrm::MainFormatText() const {
    // The text of item 0, refreshed in showEvent while no watch is running.
    return QStringLiteral("The main window's format (%1)").arg(profiles_.CurrentFormat.Name);
}

void TWatchFolderFrm::showEvent(QShowEvent* event) {
    // The main window's format may have changed while this window was hidden; a running watch
    // keeps the one it started with.
    if (!Watching()) cbbFormat->setItemText(0, MainFormatText());
    TSkinDialog::showEvent(event);
}

void TWatchFolderFrm::FillFormats() {
    // Data 0 marks "use the main window's format"; StartWatching tests for exactly this value.
    cbbFormat->addItem(MainFormatText(), 0);
    // Catalogue formats come before user formats; since skipped and nameless ones are left out,
    // item positions do not match list positions, so lookups always go by the ID in the item data.
    for (const TFormatList* list : {&profiles_.Catalogue, &profiles_.UserFormats})
        for (const TFormatInfo& format : *list)
            if (!format.Skip && !format.Name.isEmpty()) cbbFormat->addItem(format.Name, format.ID);
}

// False both when no run exists and when a run exists but has stopped, whether through Stop or by
// itself.
bool TWatchFolderFrm::Watching() const { return run_ && run_->State() != TWatchRun::TState::Stopped; }

void TWatchFolderFrm::StartWatching() {
    const QString folder = edtFolder->text().trimmed();
    const QString output = edtOutput->text().trimmed();
    const int formatId = cbbFormat->currentData().toInt();
    // The window's current settings, with the chosen format's own in place of its format.
    TProfileState chosen = profiles_;
    // Options are replaced only when FindFormat succeeds; an unknown ID leaves the main window's
    // format and options in the copy.
    if (formatId != 0 && chosen.FindFormat(formatId, chosen.CurrentFormat))
        chosen.FormatToOptions(formatId, chosen.CurrentOptions);
    // Assigning destroys any previous run together with its entries.
    run_ = std::make_unique<TWatchRun>(std::move(chosen), TBuilderSettings::FromProgram(),
                                       settings_.ThreadCount());
    // Connected before Start, so changes the run signals while starting are shown too.
    connect(run_.get(), &TWatchRun::changed, this, &TWatchFolderFrm::ShowRun);
    QString error;
    // On failure the run is dropped so Watching() is false; ShowRun then writes "Not watching."
    // and the error replaces it, and nothing is saved.
    if (!run_->Start(folder, output, &error)) {
        run_.reset();
        ShowRun();
        lblState->setText(error);
        return;
    }
    settings_.Ini().WriteStrings(
        Section, {{kFolderKey, folder}, {kFormatKey, QString::number(formatId)}, {kOutputKey, output}});
    ShowRun();
}

void TWatchFolderFrm::StopWatching() {
    // The run is kept after stopping, so its converted entries and last problem stay on screen.
    if (run_) run_->Stop();
    ShowRun();
}

QString TWatchFolderFrm::StateText() const {
    // The state label can hold two lines (state plus last problem), so the result may have more
    // lines than the list has items.
    QStringList lines{lblState->text()};
    for (int i = 0; i < lstDone->count(); ++i) lines << lstDone->item(i)->text();
    return lines.join('\n');
}

void TWatchFolderFrm::ShowRun() {
    const bool watching = Watching();
    // Inputs are locked while watching, so the fields keep showing what the run uses; the
    // "Watching ..." line reads the folder back from edtFolder.
    for (QWidget* w : std::initializer_list<QWidget*>{edtFolder, btnFolder, cbbFormat, edtOutput, btnOutput})
        w->setEnabled(!watching);
    btnStart->setEnabled(!watching);
    btnStop->setEnabled(watching);
    QString state = QStringLiteral("Not watching.");
    if (watching && run_->State() == TWatchRun::TState::Converting)
        state = QStringLiteral("Converting %1...").arg(QFileInfo(run_->Current()).fileName());
    else if (watching)
        state = QStringLiteral("Watching %1 for new files.").arg(edtFolder->text().trimmed());
    // The last problem is shown even when not watching, so a run that stopped still tells why.
    if (run_ && !run_->LastProblem().isEmpty()) state += '\n' + run_->LastProblem();
    lblState->setText(state);
    // Without a run the list is left as it is.
    if (!run_) return;
    // The list is rebuilt from the run's entries on every change rather than appended to.
    lstDone->clear();
    for (const TFolderWatch::TEntry& entry : run_->Entries())
        lstDone->addItem((entry.Converted ? QStringLiteral("Converted: ") : QStringLiteral("Failed: ")) +
                         QDir::toNativeSeparators(entry.Source));
}
