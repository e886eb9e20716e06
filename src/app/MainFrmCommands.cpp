// The main window's commands: adding, editing the list, the output settings and the small windows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/MainFrm.h"
#include "app/filelist/FileListView.h"
#include "base/HalvLog.h"
#include "base/HeapRetention.h"
#include "base/ProgramSettings.h"
#include "common/AppPaths.h"
#include "dialogs/AboutFrm.h"
#include "dialogs/DriveType.h"
#include "dialogs/HelpFile.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/OptionFrm.h"
#include "dialogs/UpdateFrm.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "dialogs/formats/CustiomizeFrm.h"
#include "dialogs/progress/ConverterFrm.h"
#include "editing/edit/WaterMarkFiles.h"
#include "editing/tracks/TracksFrm.h"
#include "engine/core/OffThreadWork.h"
#include "intake/AddFilter.h"
#include "intake/AddPaths.h"
#include "intake/Propertiesfrm.h"
#include "jobs/BatchRecord.h"
#include "jobs/filelist/SizeSamples.h"
#include "profiles/ProfileState.h"
#include "profiles/TrackChoice.h"
#include "widgets/DesktopServices.h"

namespace {

const QString kFolderTitle = QStringLiteral("Select Output Folder");
const QString kAddFilesTitle = QStringLiteral("Add Files");
const QString kAddFolderTitle = QStringLiteral("Add Folder");
const QString kNothingChecked = QStringLiteral("Please select at least one file needed to convert!");
const QString kNoVideo = QStringLiteral("Please make sure your choice is a valid video.");
const QString kMergeNeedsTwo = QStringLiteral("Only choose two or more files can you start to merge.");
const QString kOutputOnDvd = QStringLiteral("Output folder cannot be located in DVD-ROM!");
const QString kSourceOnCd = QStringLiteral("Output folder cannot be located in CD-ROM!");
constexpr int kSettleMs = 200;  // after stopping the preview, before another window borrows the player

}  // namespace

void TMainFrm::WaitPumping(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms - timer.elapsed());
}

// --- Adding ---

void TMainFrm::AddFiles() {
    const QStringList files = desktop_.ChooseOpenFiles(
        this, kAddFilesTitle, AddStartFolder(settings_.SourcePath(), UserMediaFolders()),
        AddFilesDialogFilter());
    if (files.isEmpty()) return;
    settings_.SetSourcePath(WithTrailingSlash(QFileInfo(files.first()).absolutePath()));
    AddPaths(files, false);
}

void TMainFrm::AddFolder() {
    // A folder added before, else where the last files came from.
    const QString remembered =
        settings_.SourceFolder().isEmpty() ? settings_.SourcePath() : settings_.SourceFolder();
    bool includeAudio = settings_.AddFolderAudio();
    const QString folder = desktop_.ChooseSourceFolder(
        this, kAddFolderTitle, AddStartFolder(remembered, UserMediaFolders()), includeAudio);
    if (folder.isEmpty()) return;
    if (includeAudio != settings_.AddFolderAudio()) settings_.SetAddFolderAudio(includeAudio);
    if (IsOpticalDriveFolder(folder)) {
        ShowMessage(kSourceOnCd);
        return;
    }
    if (folder != settings_.SourceFolder()) settings_.SetSourceFolder(folder);
    AddPaths({folder}, true);
}

void TMainFrm::AddPaths(const QStringList& paths, bool folderMode) {
    if (paths.isEmpty()) return;
    // Drops of folders follow the choice made in the add-folder dialog.
    ::AddPaths(this, list_, paths, folderMode, folderMode && settings_.AddFolderAudio());
    // Convert follows what the list holds, whatever this run added or refused.
    SetConvertEnabled(list_.rowCount() > 0);
    SelectionChanged();
}

// --- The list ---

void TMainFrm::ShowFileProperties() {
    const QModelIndex entry = SelectedEntry();
    if (!entry.isValid()) return;
    TPropertiesfrm properties(list_.Entry(entry),
                              list_.NodeKind(entry) == TFileListModel::TNodeKind::MergeGroup, this);
    properties.exec();
}

void TMainFrm::ShowTracks() {
    const QModelIndex selected = SelectedEntry();
    if (!selected.isValid()) return;
    // The file is read off the window thread (a slow disk or share must not freeze the window);
    // the entry may be removed meanwhile.
    const QPersistentModelIndex entry(selected);
    const QString file = list_.Entry(selected).FileName;
    TSourceStreams source;
    TOffThreadWork reading(
        [&source, file](const std::atomic<bool>&) { source = DescribeSourceStreams(file); }, nullptr);
    reading.Wait();
    if (!entry.isValid()) return;
    TTracksFrm tracks(list_.Entry(entry), source, this);
    if (tracks.exec() != QDialog::Accepted) return;
    if (!tracks.ApplyToAll()) {
        tracks.StoreInto(list_.Entry(entry));
        list_.EntryChanged(entry);
        return;
    }
    // Every file and segment takes the choices; a merge group joins its members' first tracks.
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int row = 0; row < list_.rowCount(parent); ++row) {
            const QModelIndex index = list_.index(row, 0, parent);
            if (list_.NodeKind(index) != TFileListModel::TNodeKind::MergeGroup) {
                tracks.StoreInto(list_.Entry(index));
                list_.EntryChanged(index);
            }
            visit(index);
        }
    };
    visit(QModelIndex());
    // The rule of a choice for every file (all tracks, the subtitle mode) is remembered with the
    // format, for the files added later; track numbers and files belong to one file only.
    TFileOption chosen;
    tracks.StoreInto(chosen);
    profiles_.CurrentOptions.AudioTracks =
        KeepsAllAudioTracks(chosen.AudioTracks) ? QStringLiteral("all") : QString();
    profiles_.CurrentOptions.SubtitleMode = chosen.SubtitleMode;
    QString error;
    if (!profiles_.SaveFormatDefaults(&error)) LogError(error);
}

void TMainFrm::ShowAdvanced() {
    if (previewLoaded_) StopPreview();
    auto* advanced = new TAdvancedfrm(profiles_, list_, chkApply->isChecked(), desktop_, this);
    advanced->exec();
    delete advanced;
    // OK may have saved a user format or deleted one: the field shows what is current now.
    FillFormatField();
    ShowCurrentFormat();
    VSTFile->viewport()->update();
}

void TMainFrm::CustomizeFormats() {
    TCustiomizefrm customize(profiles_, list_.FormatIdList(), this);
    if (customize.exec() != QDialog::Accepted) return;
    FillFormatField();
    ShowCurrentFormat();
}

void TMainFrm::Convert() {
    if (!list_.AnyChecked()) {
        ShowMessage(kNothingChecked);
        return;
    }
    EndPreviewClip();
    if (previewLoaded_) StopPreview();
    // The output folder may have gone since it was chosen.
    auto makeFolderOf = [this](const QModelIndex& node) {
        const QString output = list_.Entry(node).OutputFileName;
        if (list_.IsChecked(node) && !output.isEmpty()) QDir().mkpath(QFileInfo(output).absolutePath());
    };
    for (int row = 0; row < list_.rowCount(); ++row) {
        const QModelIndex top = list_.index(row, 0);
        makeFolderOf(top);
        for (int child = 0; child < list_.rowCount(top); ++child) makeFolderOf(list_.index(child, 0, top));
    }
    auto* progress = new TConverterfrm(list_, desktop_, shutdown_, this);
    // Watermarks are made again for each output, at its own size, from what the user chose.
    TBuilderSettings run = TBuilderSettings::FromProgram();
    run.WaterMarkRenderer = &WaterMarkRenderer();
    progress->SetRunSettings(run, ProgramSettings ? ProgramSettings->ThreadCount() : 0);
    // The batch has the processors to itself: no size samples meanwhile.
    if (sizeSamples_) sizeSamples_->SetHeld(true);
    progress->exec();
    delete progress;
    ReturnFreedMemory();  // the batch's pictures and tasks are gone: the list alone stays
    if (sizeSamples_) sizeSamples_->SetHeld(false);
}

void TMainFrm::OfferToContinue() {
    TBatchRecord record(TBatchRecord::ListFileIn(QFileInfo(settings_.Ini().FileName()).absolutePath() + '/'));
    if (!record.Load()) return;
    // The checked entries in the order a run sets them up, a merge group by its first member.
    QStringList sources;
    std::vector<QModelIndex> entries;
    const auto take = [&](const QModelIndex& index, const QString& source) {
        if (!list_.IsChecked(index)) return;
        sources << source;
        entries.push_back(index);
    };
    for (int row = 0; row < list_.rowCount(); ++row) {
        const QModelIndex top = list_.index(row, 0);
        const int children = list_.rowCount(top);
        if (list_.Entry(top).IsMerge) {
            if (children > 0) take(top, list_.Entry(list_.index(0, 0, top)).FileName);
            continue;
        }
        take(top, list_.Entry(top).FileName);
        for (int child = 0; child < children; ++child) {
            const QModelIndex index = list_.index(child, 0, top);
            take(index, list_.Entry(index).FileName);
        }
    }
    const TResumePlan plan = PlanResume(record.Tasks, sources);
    const int left = static_cast<int>(std::count(plan.LeaveOut.begin(), plan.LeaveOut.end(), false));
    // Only a batch of this list that did not run to its end is offered.
    const bool ofThisList =
        std::any_of(record.Tasks.begin(), record.Tasks.end(),
                    [&](const TBatchRecord::TTask& task) { return sources.contains(task.Source); });
    if (record.Interrupted() == 0 || left == 0 || !ofThisList) {
        record.Remove();
        return;
    }
    const QString question =
        QStringLiteral(
            "The last conversion was cut short: %1 of %2 files were finished. Continue it? The finished "
            "files are not converted again.")
            .arg(plan.Finished)
            .arg(sources.size());
    const bool yes = !ShowMessageBox(mkQuestion, question, this);
    record.Remove();
    if (!yes) return;
    LogInfo(QStringLiteral("Continuing the interrupted batch: %1 finished, %2 to convert")
                .arg(plan.Finished)
                .arg(left));
    for (size_t i = 0; i < entries.size(); ++i)
        if (plan.LeaveOut[i]) list_.SetChecked(entries[i], false);
    VSTFile->viewport()->update();
    Convert();
}

void TMainFrm::Duplicate() {
    list_.DuplicateSelected();
    VSTFile->viewport()->update();
}

void TMainFrm::EditEntry() {
    const QModelIndex entry = SelectedEntry();
    if (!entry.isValid()) return;
    if (list_.Entry(entry).SourceResolution == QLatin1String("0x0")) {
        ShowMessage(kNoVideo);
        return;
    }
    if (!OpenEditWindow) return;
    if (previewLoaded_) {
        StopPreview();
        WaitPumping(kSettleMs);
    }
    playerFrm_.DetachPlayer();
    OpenEditWindow(entry);
    AttachPlayerHandlers();
}

void TMainFrm::ClipEntry() {
    const QModelIndex top = list_.FocusedTopEntry();
    if (!top.isValid() || !OpenClipWindow) return;
    if (previewLoaded_) {
        StopPreview();
        WaitPumping(kSettleMs);
    }
    playerFrm_.DetachPlayer();
    list_.FillClipList(top);
    OpenClipWindow(top);
    AttachPlayerHandlers();
    list_.ClearClipList();
    VSTFile->setFocus();
    list_.ClearSelection();
    if (top.isValid()) {
        list_.Select(top);
        list_.SetFocused(top);
    }
}

void TMainFrm::Merge() {
    if (list_.SelectedCount() < 2) {
        ShowMessage(kMergeNeedsTwo);
        return;
    }
    list_.MakeMergeGroup(btnDir->text());
    VSTFile->viewport()->update();
}

void TMainFrm::SetAllChecks(bool checked) {
    list_.SetAllChecks(checked);
    chkall->setChecked(checked);
}

void TMainFrm::RemoveSelected() {
    if (list_.SelectedCount() == 0) return;
    if (previewLoaded_) StopPreview();
    list_.RemoveSelected();
    if (list_.rowCount() == 0) SetConvertEnabled(false);
    SelectionChanged();
    if (list_.SelectedCount() == 0) {
        SetRemoveEnabled(false);
        SetPlayerState(0);
        SetCommandState(3);
        lblFileName->setText(IdleFileLabel);
        lblFileName->setToolTip(QString());
        fileLabelPath_.clear();
    }
}

void TMainFrm::ClearAll() {
    StopPreview();
    list_.Clear();
    // The model is reset without selection signals: the states follow here.
    SelectionChanged();
    lblFileName->setText(IdleFileLabel);
    lblFileName->setToolTip(QString());
    fileLabelPath_.clear();
}

void TMainFrm::Rename() {
    const QModelIndex entry = SelectedEntry();
    if (!entry.isValid() || !list_.HasCheckBox(entry)) return;
    list_.SetFocused(entry);
    VSTFile->StartRename();
}

void TMainFrm::SetThumbnailView(bool thumbnails) {
    VSTFile->SetThumbnailView(thumbnails);
    actThumbnails->setChecked(thumbnails);
    actSmallIcon->setChecked(!thumbnails);
    btnView->setText(thumbnails ? "ICON" : "Thumbnails");
    VSTFile->scrollToTop();
    VSTFile->viewport()->update();
}

// --- Output settings ---

void TMainFrm::ChooseFormat(int formatId) {
    TFormatInfo format;
    if (!profiles_.FindFormat(formatId, format)) return;
    profiles_.CurrentFormat = format;
    profiles_.CurrentOptions.FormatID = formatId;
    profiles_.ResetCurrentOptions();
    // Remembered as a pick in the chooser is.
    QString error;
    if (!profiles_.SaveFormatDefaults(&error)) LogError(error);
    ApplyCurrentFormat();
}

void TMainFrm::ApplyCurrentFormat() {
    QString error;
    formatSaves_.Saved(profiles_.AddRecentFormat(profiles_.CurrentFormat.ID, &error) ? QString() : error);
    // With nothing selected there is no selection to follow: the rows in view take the format.
    list_.ApplyToEntries(!chkApply->isChecked() && list_.SelectedCount() > 0);
    ShowCurrentFormat();
    VSTFile->viewport()->update();
}

void TMainFrm::ChooseOutputFolder() {
    const QString chosen = desktop_.ChooseFolder(this, kFolderTitle, btnDir->text());
    if (chosen.isEmpty()) return;
    if (IsOpticalDriveFolder(chosen)) {
        ShowMessage(kOutputOnDvd);
        return;
    }
    const QString folder = WithTrailingSlash(chosen);
    btnDir->setText(folder);
    if (folder == settings_.OutputPath()) return;
    settings_.SetOutputPath(folder);
    list_.SetOutputPath(folder);
    list_.RetargetOutputFolder(folder);
    VSTFile->viewport()->update();
}

void TMainFrm::BrowseOutput() {
    // The folder is made on the first conversion; the user who looks before that finds it ready.
    const QString folder = settings_.OutputPath();
    if (!QDir().mkpath(folder)) {
        ShowMessage(QStringLiteral("The output folder %1 does not exist and cannot be created. "
                                   "Choose another one with the folder button.")
                        .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    desktop_.OpenUrl(QUrl::fromLocalFile(folder));
}

void TMainFrm::OpenSnapshotFolder() {
    QDir().mkpath(settings_.SnapshotPath());
    desktop_.OpenUrl(QUrl::fromLocalFile(settings_.SnapshotPath()));
}

// --- Small windows ---

void TMainFrm::ShowOptions() {
    TOptionfrm options(settings_, this);
    options.ChooseFolder = [this](QWidget* parent, const QString& title, const QString& start) {
        return desktop_.ChooseFolder(parent, title, start);
    };
    options.OpenFolder = [this](const QString& folder) { desktop_.OpenUrl(QUrl::fromLocalFile(folder)); };
    options.IsOpticalDrive = IsOpticalDriveFolder;
    options.ShowInformation = [](QWidget* parent, const QString&, const QString& text) {
        ShowMessageBox(mkInformation, text, parent);
    };
    options.exec();
}

void TMainFrm::ShowHelp() {
    if (OpenHelp([this](const QUrl& address) { return desktop_.OpenUrl(address); })) return;
    LogError("Cannot open the help: " + HelpWelcomePage());
    ShowMessage("The help could not be opened: " + HelpWelcomePage());
}

void TMainFrm::CheckForUpdate() {
    TUpdatafrm update(this);
    update.OpenUrl = [this](const QUrl& address) { return desktop_.OpenUrl(address); };
    update.exec();
}

void TMainFrm::ShowAbout() {
    TAboutfrm about(this);
    about.exec();
}
