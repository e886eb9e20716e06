/*
 * Runs one conversion batch in a progress window. A short timer after the first show builds the
 * run, shows the planned rows at once and opens the tasks' files off the window thread. Opened
 * then starts the tasks, matches the rows to the run's and resets the time estimate. While the
 * tasks go, the run's callbacks feed the row text, each task's time left, the totals bar, the
 * title and the batch record. The quit question, a termination and the batch's own end check the
 * flags started_, opened_, asking_, finishing_ and quitting_ before acting, and the start is held
 * while the question is open.
 */
#include "dialogs/progress/ConverterFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "common/AppPaths.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/ShutDownFrm.h"
#include "dialogs/ShutdownRequest.h"
#include "dialogs/progress/OutputRowDelegate.h"
#include "engine/core/OffThreadWork.h"
#include "jobs/ConversionRun.h"
#include "jobs/OutputLeftovers.h"
#include "jobs/RunList.h"
#include "jobs/filelist/FileListModel.h"
#include "widgets/ColorScheme.h"
#include "widgets/DesktopServices.h"
#include "widgets/Previewer.h"
#include "widgets/SchemeFollower.h"

namespace {

const QString kQuitQuestion = QStringLiteral("Do you want to stop the conversion?");
const QString kShutdownFailed =
    QStringLiteral("The computer could not be shut down: the system refused the request.");
// Reasons named in the final message; the rest are in the rows' hints.
constexpr int kReasonsInMessage = 3;

constexpr int ListWidth = 616;
constexpr int ListHeight = 240;
// One width per header column, in header order; the last section also stretches to fill the rest.
const int ColumnWidths[] = {300, 100, 102, 90};

// True when the user chose OK (the message box answers the other way round).
bool AskOk(const QString& question, QWidget* parent) { return !ShowMessageBox(mkQuestion, question, parent); }

// Rounded up: a task with half a second to go is not "00:00:00" left.
QString LeftText(int64_t ms) { return TConversionRun::DurationText((ms + 999) / 1000 * 1000000); }

}  // namespace

// threadCount_ falls back to 0 (automatic) when there are no program settings; SetRunSettings may
// replace it and the builder settings before the window is shown.
TConverterfrm::TConverterfrm(TFileListModel& list, IDesktopServices& desktop, IShutdownRequest& shutdown,
                             QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent),
      list_(list),
      desktop_(desktop),
      shutdown_(shutdown),
      settings_(TBuilderSettings::FromProgram()),
      threadCount_(ProgramSettings ? ProgramSettings->ThreadCount() : 0),
      encoder_(std::make_unique<TFFEncoder>()) {
    setObjectName("Converterfrm");
    // Picture previews of the tasks open in the program's preview window.
    encoder_->SetPreviewerFactory(TPreviewer::Create);
    // NowMs counts from here, so every time given to the estimate is on this one clock.
    clock_.start();

    btnmin = new QToolButton(Hearder);
    btnmin->setObjectName("btnmin");
    btnmin->setAccessibleName("Minimize");
    btnmin->setToolTip("Minimize");
    btnmin->setText(QString::fromUtf8("\xe2\x80\x93"));
    btnmin->setAutoRaise(true);
    btnmin->setStyleSheet(btnclose->styleSheet());
    // The minimise button goes just left of the close button; the cast needs the header's layout
    // to be a horizontal box.
    auto* header = static_cast<QHBoxLayout*>(Hearder->layout());
    header->insertWidget(header->indexOf(btnclose), btnmin);

    lblTasks = new QLabel("Conversion Tasks List:", Client());
    lblTasks->setObjectName("lblTasks");

    lvOutput = new QTreeWidget(Client());
    lvOutput->setObjectName("lvOutput");
    lvOutput->setAccessibleName("Conversion Tasks List");
    lvOutput->setHeaderLabels({"Output Name", "Duration", "State", "Time Left"});
    lvOutput->setRootIsDecorated(false);
    lvOutput->setUniformRowHeights(true);
    lvOutput->setSelectionMode(QAbstractItemView::SingleSelection);
    lvOutput->setItemDelegate(new TOutputRowDelegate(lvOutput));
    lvOutput->header()->setDefaultAlignment(Qt::AlignCenter);
    lvOutput->header()->setStretchLastSection(true);
    lvOutput->header()->setSectionsMovable(false);
    SetSchemeStyleSheet(
        lvOutput->header(),
        "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfbfb, "
        "stop:1 #dcdcdc); border: none; border-right: 1px solid #C0C0C0; border-bottom: 1px solid #C0C0C0; "
        "padding: 3px; }");
    for (int c = 0; c < 4; ++c) lvOutput->setColumnWidth(c, ColumnWidths[c]);
    // As wide as the band below it, at least its design width.
    lvOutput->setMinimumWidth(ListWidth);
    lvOutput->setFixedHeight(ListHeight);

    prgtotal = new QProgressBar(Client());
    prgtotal->setObjectName("prgtotal");
    prgtotal->setAccessibleName("Total progress");
    prgtotal->setRange(0, 100);
    prgtotal->setValue(0);
    prgtotal->setTextVisible(false);
    prgtotal->setFixedHeight(14);

    lblstate = new QLabel(Client());
    lblstate->setObjectName("lblstate");
    lblstate->setAccessibleName("Counters");

    ChkShutdown = new QCheckBox("Shut down computer when Completed", Client());
    ChkShutdown->setObjectName("ChkShutdown");
    ChkOpenFolder = new QCheckBox("Open output folder when completed", Client());
    ChkOpenFolder->setObjectName("ChkOpenFolder");

    btnOK = new QPushButton("Pause", Client());
    btnOK->setObjectName("btnOK");
    // The tag holds the button's state: 0 while running (it offers Pause), 1 while paused.
    // btnOKClick flips it, and a refused quit restores the pause from it.
    btnOK->setProperty("tag", 0);
    btnCancel = new QPushButton("Cancel", Client());
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setAccessibleName(button->text());
        button->setFixedSize(88, 28);
        button->setAutoDefault(false);
    }

    auto* choices = new QVBoxLayout;
    choices->setSpacing(4);
    choices->addWidget(ChkShutdown);
    choices->addWidget(ChkOpenFolder);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(choices);
    bottom->addStretch();
    bottom->addWidget(btnOK, 0, Qt::AlignBottom);
    bottom->addWidget(btnCancel, 0, Qt::AlignBottom);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(14, 10, 14, 12);
    body->setSpacing(6);
    body->addWidget(lblTasks);
    body->addWidget(lvOutput);
    body->addSpacing(2);
    body->addWidget(prgtotal);
    body->addWidget(lblstate);
    body->addSpacing(4);
    body->addLayout(bottom);

    tmrConvert = new QTimer(this);
    tmrConvert->setObjectName("tmrConvert");
    // One shot, started by showEvent, so the batch begins only once the window is shown and the
    // event loop runs.
    tmrConvert->setSingleShot(true);
    tmrConvert->setInterval(StartDelayMs);
    connect(tmrConvert, &QTimer::timeout, this, &TConverterfrm::tmrConvertTimer);
    connect(btnOK, &QPushButton::clicked, this, &TConverterfrm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TConverterfrm::btnCancelClick);
    connect(btnmin, &QToolButton::clicked, this, &TConverterfrm::btnminClick);
}

TConverterfrm::~TConverterfrm() {
    StopOpening();
    // Tasks still running end here, with their outputs finalised, before the lists go.
    if (run_ && !quitting_ && !run_->BatchFinished() && encoder_->Working()) run_->Quit();
}

void TConverterfrm::SetRunSettings(const TBuilderSettings& settings, int threadCount) {
    settings_ = settings;
    threadCount_ = threadCount;
}

void TConverterfrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // Shown again after being minimised: the batch is already under way.
    if (started_ || tmrConvert->isActive()) return;
    prgtotal->setValue(0);
    tmrConvert->start();
}

void TConverterfrm::tmrConvertTimer() {
    tmrConvert->stop();
    // A second timeout would build a second run; started_ turns it into a no-op.
    if (started_) return;
    started_ = true;
    btnOK->setFocus();

    // Everything below is wired before the opening starts, so no callback of the run can find the
    // recorder missing.
    run_ = std::make_unique<TConversionRun>(*encoder_, settings_, threadCount_);
    // Beside the saved list, whose entries a later start continues.
    const QString listFolder =
        ProgramSettings ? QFileInfo(ProgramSettings->Ini().FileName()).absolutePath() + '/' : QString();
    record_ = std::make_unique<TBatchRecord>(listFolder.isEmpty() ? QString()
                                                                  : TBatchRecord::ListFileIn(listFolder));
    recorder_ = std::make_unique<TBatchRecorder>(*record_);
    run_->SetFolderRecord(TOutputLeftovers::RecordFileIn(AppPaths::Instance().UserDataDir()));
    run_->OnRowChanged = [this](int row) { ShowRow(row); };
    run_->OnRowStarted = [this](int row) {
        recorder_->RowStarted(row);
        if (QTreeWidgetItem* item = lvOutput->topLevelItem(row)) lvOutput->scrollToItem(item);
    };
    run_->OnTaskProgress = [this](int row, const TProgressInfo& info) {
        ShowTaskProgress(row, info.TaskIndex, info.CurrentDuration);
    };
    run_->OnTaskFailed = [this](int row, const QString& message) {
        // A failure may come without a row (negative); it still reaches the recorder, and only the
        // list is left untouched.
        recorder_->TaskFailed(*run_, row, message);
        if (row >= 0) ShowRow(row);
    };
    run_->OnTaskWarning = [this](int row, const QString& message) {
        // A warning replaces the hint of every column of its row until ShowRow writes that row
        // again.
        if (QTreeWidgetItem* item = lvOutput->topLevelItem(row))
            for (int c = 0; c < lvOutput->columnCount(); ++c) item->setToolTip(c, message);
    };
    run_->OnTaskEnded = [this](int task, bool finished) {
        recorder_->TaskEnded(*run_, task, finished);
        // The estimate learns of the end, finished or not, before the title and the time-left
        // cells are redrawn.
        estimate_.Ended(task, NowMs(), finished);
        ShowEstimates();
    };
    run_->OnCountersChanged = [this] { ShowCounters(); };
    run_->OnBatchFinished = [this](int param) { BatchFinished(param); };

    // Kept as a member because the opening lambda reads nodes_ through this until the opening
    // ends.
    nodes_ = RunListFrom(list_);
    // The rows come at once from the entries; opening two hundred files takes seconds.
    for (const TOutputRow& planned : TConversionRun::PlannedRows(nodes_)) ShowRow(NewRow(), planned);
    // Pause stays disabled until Opened; btnOKClick also ignores clicks while Opening.
    btnOK->setEnabled(false);
    opening_ = std::make_unique<TOffThreadWork>(
        [this](const std::atomic<bool>& cancelled) {
            try {
                run_->Prepare(nodes_, &cancelled);
            } catch (const std::exception& e) {
                // The encoder refuses only when it is already working: nothing of this batch started.
                LogError(QString::fromUtf8(e.what()));
            }
        },
        [this] { Opened(); },
        // Each task's open watches its own time-out; a cancel takes effect before the next entry.
        TOffThreadWork::TIOCancel::WorkOwn);
}

// Called from the destructor, from a quit and from a termination; waiting keeps the worker from
// using run_ and nodes_ once the batch is being stopped or torn down.
void TConverterfrm::StopOpening() {
    if (!opening_ || opening_->Ended()) return;
    opening_->Cancel();
    opening_->Wait();
}

void TConverterfrm::Opened() {
    // Set first, so that Opening() turns false and ShowRow(int) writes rows again.
    opened_ = true;
    if (quitting_) return;
    // While the quit question is open the start waits; a No answer calls Opened again, and a Yes
    // never starts the tasks.
    if (asking_) {
        startHeld_ = true;  // started once the question is answered
        return;
    }
    btnOK->setEnabled(true);
    int simultaneous = 0;
    try {
        // The number of tasks that run at once, used by the estimate; it stays 0 if starting
        // throws.
        simultaneous = run_->StartPrepared();
    } catch (const std::exception& e) {
        LogError(QString::fromUtf8(e.what()));
    }
    recorder_->Started(*run_);
    // The rows now show the tasks as they were set up.
    const int rows = static_cast<int>(run_->Rows().size());
    while (lvOutput->topLevelItemCount() > rows) delete lvOutput->takeTopLevelItem(rows);
    for (int row = 0; row < lvOutput->topLevelItemCount(); ++row) ShowRow(row);
    AddRows(lvOutput->topLevelItemCount());
    // How the batch was spread over the processors, for whoever wonders why so many run at once.
    if (!run_->ScheduleHint().isEmpty()) {
        lblstate->setToolTip(run_->ScheduleHint());
        prgtotal->setToolTip(run_->ScheduleHint());
    }
    std::vector<int64_t> durations;
    // Each task's full duration, in task order, is what the estimate measures progress against.
    for (const TaskProgress& task : run_->TaskList()) durations.push_back(task.Duration);
    estimate_.Reset(durations, simultaneous, NowMs());
    emit tasksStarted();
}

QTreeWidgetItem* TConverterfrm::NewRow() {
    auto* item = new QTreeWidgetItem(lvOutput);
    for (int c = 1; c < lvOutput->columnCount(); ++c) item->setTextAlignment(c, Qt::AlignCenter);
    return item;
}

void TConverterfrm::AddRows(int from) {
    for (int row = from; row < static_cast<int>(run_->Rows().size()); ++row) {
        NewRow();
        ShowRow(row);
    }
}

void TConverterfrm::ShowRow(int row) {
    // The run's rows are its own while the files are opened.
    if (Opening()) return;
    QTreeWidgetItem* item = lvOutput->topLevelItem(row);
    // Rows the run does not have, or rows with no item yet, are skipped rather than indexed.
    if (!item || row >= static_cast<int>(run_->Rows().size())) return;
    ShowRow(item, run_->Rows()[row]);
}

void TConverterfrm::ShowRow(QTreeWidgetItem* item, const TOutputRow& r) {
    QStringList marks;
    // Marks join the caption in brackets: a caption "a" with Copied "X" and a Note becomes "a (X,
    // without subtitles)".
    if (!r.Copied.isEmpty()) marks << r.Copied;
    if (!r.Note.isEmpty()) marks << QStringLiteral("without subtitles");
    item->setText(0, marks.isEmpty()
                         ? r.Caption
                         : QStringLiteral("%1 (%2)").arg(r.Caption, marks.join(QStringLiteral(", "))));
    item->setText(1, r.Duration);
    item->setText(2, r.State);
    const QString source = QDir::toNativeSeparators(r.Source);
    // The hint stacks the note, the reason and the source on separate lines, each only when
    // present; the source uses native separators.
    QString hint = r.Reason.isEmpty() ? source : r.Reason + '\n' + source;
    if (!r.Note.isEmpty()) hint = r.Note + '\n' + hint;
    // Only a finished row loses its time left here; other states keep what ShowTaskProgress wrote.
    if (r.State == kStateFinished) item->setText(TimeLeftColumn, QString());
    for (int c = 0; c < lvOutput->columnCount(); ++c) item->setToolTip(c, hint);
}

void TConverterfrm::ShowCounters() {
    QString text = run_ ? run_->CountersText() : QString();
    std::optional<int64_t> left;
    // Once the batch is finishing, the counters show no time left.
    if (!finishing_) left = estimate_.BatchLeft(NowMs());
    if (left) text += QStringLiteral("    About %1 left").arg(LeftText(*left));
    lblstate->setText(text);
}

void TConverterfrm::ShowTaskProgress(int row, int taskIndex, int64_t position) {
    // The estimate is fed before anything is drawn, so the title, the bar and this row's cell all
    // use the new position.
    estimate_.Progress(taskIndex, position, NowMs());
    ShowEstimates();
    QTreeWidgetItem* item = lvOutput->topLevelItem(row);
    if (!item) return;
    const auto left = estimate_.TaskLeft(taskIndex, NowMs());
    // With no estimate yet, the cell is blanked and the hint falls back to the source path.
    item->setText(TimeLeftColumn, left ? LeftText(*left) : QString());
    const QString hint =
        left ? QStringLiteral("%1: about %2 left").arg(run_->Rows()[row].Caption, LeftText(*left))
             : run_->Rows()[row].Source;
    for (int c = 0; c < lvOutput->columnCount(); ++c) item->setToolTip(c, hint);
}

void TConverterfrm::ShowEstimates() {
    if (finishing_ || quitting_) return;
    const int64_t now = NowMs();
    const auto& tasks = run_->TaskList();
    // Clears the time left of every task that the estimate does not count as running.
    for (int t = 0; t < static_cast<int>(tasks.size()); ++t)
        if (!estimate_.Running(t))
            if (QTreeWidgetItem* item = lvOutput->topLevelItem(tasks[t].Row))
                item->setText(TimeLeftColumn, {});
    QString title = Caption;
    // Done() is a fraction truncated to a whole percent: 0.456 gives 45, and the title reads
    // "Converting - 45%, about … left". At 0, no percent is shown.
    const int percent = static_cast<int>(estimate_.Done() * 100);
    prgtotal->setValue(percent);
    if (percent > 0) title += QStringLiteral(" - %1%").arg(percent);
    if (const auto left = estimate_.BatchLeft(now))
        title += QStringLiteral(", about %1 left").arg(LeftText(*left));
    setWindowTitle(title);
    lblCaption->setText(title);
    ShowCounters();
}

QString TConverterfrm::FinalMessage() const {
    // Before the run exists, the message is the failure text alone.
    if (!run_) return kResultFailed;
    QString text = run_->ResultText();
    int named = 0;
    int more = 0;
    for (const TOutputRow& row : run_->Rows()) {
        if (row.State != kStateFailed) continue;
        // Up to kReasonsInMessage reasons are named; failed rows after those, or rows without a
        // reason, are only counted. With failed rows A, B (no reason), C, D and E, the reasons of
        // A, C and D are named and "2 more failed" is added.
        if (named == kReasonsInMessage || row.Reason.isEmpty()) {
            ++more;
            continue;
        }
        text += ' ' + row.Reason;
        ++named;
    }
    if (more > 0) text += QStringLiteral(" %1 more failed; see the marked rows.").arg(more);
    return text;
}

void TConverterfrm::NotifyIfAway() {
    // The desktop notification is sent only when the window is minimised or is not the active one.
    if (!isMinimized() && isActiveWindow()) return;
    desktop_.Notify(QString::fromUtf8(Tmessageboxfrm::Caption),
                    run_->ResultText() + '\n' + run_->CountersText());
}

void TConverterfrm::BatchFinished(int /*param: the run keeps it for its result*/) {
    // finishing_ turns a second end report into a no-op and stops the quit question from being
    // asked; quitting_ means a quit or a termination has already ended the batch.
    if (finishing_ || quitting_) return;
    finishing_ = true;
    if (recorder_) recorder_->BatchEnded();
    prgtotal->setValue(100);
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    setWindowTitle(Caption);
    lblCaption->setText(Caption);
    for (int row = 0; row < lvOutput->topLevelItemCount(); ++row)
        lvOutput->topLevelItem(row)->setText(TimeLeftColumn, {});
    ShowCounters();
    NotifyIfAway();

    // Shutdown wins over opening the folder: with both checked, the folder is not opened.
    if (ChkShutdown->isChecked()) {
        if (!ShutdownCountdown()) return;  // the computer is going down
    } else if (ChkOpenFolder->isChecked()) {
        const QString folder = list_.OutputPath().trimmed();
        // A folder that cannot be opened is only logged; the final message still follows.
        if (!desktop_.OpenUrl(QUrl::fromLocalFile(folder)))
            LogError(QStringLiteral("Could not open the output folder: ") + folder);
    }
    if (quitting_) return;  // terminated meanwhile: nobody is there to read it
    resultMessage_ = FinalMessage();
    ShowMessageBox(mkInformation, resultMessage_, this);
    // Accepted tells the opener that the batch ran to its end, unlike the Rejected of a quit.
    done(QDialog::Accepted);
}

bool TConverterfrm::ShutdownCountdown() {
    desktop_.Beep();
    TShutDownFrm countdown(shutdown_, this);
    // Only a Rejected result counts as cancelled; any other end of the countdown means the
    // shutdown is under way, and no message follows.
    const int result = countdown.exec();
    if (countdown.Refused()) {
        // As if the user had cancelled: the batch still reports.
        LogError(kShutdownFailed);
        ShowMessageBox(mkInformation, kShutdownFailed, this);
        return true;
    }
    return result == QDialog::Rejected;
}

// The estimate is told of the pause together with the time it began or ended.
void TConverterfrm::SetPaused(bool paused) { estimate_.SetPaused(paused, NowMs()); }

void TConverterfrm::btnOKClick() {
    // Ignored until the tasks have started, and once the batch is ending or quitting.
    if (!run_ || finishing_ || quitting_ || Opening()) return;
    const bool pause = btnOK->property("tag").toInt() == 0;
    if (pause)
        run_->Pause();
    else
        run_->Resume();
    SetPaused(pause);
    btnOK->setProperty("tag", pause ? 1 : 0);
    btnOK->setText(pause ? "Resume" : "Pause");
    btnOK->setAccessibleName(btnOK->text());
}

void TConverterfrm::btnCancelClick() {
    // asking_ keeps a second Escape or click from opening a second question while one is open.
    if (finishing_ || quitting_ || asking_) return;
    asking_ = true;
    // While the files are opened there is nothing to pause yet.
    const bool running = run_ && !Opening();
    if (running) {
        // The run is told that a quit may come, and the estimate is paused for as long as the
        // question is open.
        run_->BeginQuit();
        SetPaused(true);
    }
    const bool quit = AskOk(kQuitQuestion, this);
    asking_ = false;
    if (quitting_) return;  // terminated while asking
    if (!quit) {
        if (running) {
            // A No answer returns the estimate to the pause state that the button shows, so a
            // batch the user had paused stays paused.
            SetPaused(btnOK->property("tag").toInt() == 1);
            run_->CancelQuit();  // a batch that ended meanwhile is handled now
        }
        if (startHeld_) {
            startHeld_ = false;
            Opened();
        }
        return;
    }
    quitting_ = true;
    // The start timer may still be pending if the question came before its first timeout.
    tmrConvert->stop();
    // The opening is cancelled and waited for before Quit, so Prepare is no longer working on the
    // run.
    StopOpening();
    if (run_) run_->Quit();
    // The user chose to stop: nothing to offer at the next start.
    if (recorder_) recorder_->BatchEnded();
    done(QDialog::Rejected);
}

void TConverterfrm::reject() { btnCancelClick(); }

// Unlike a quit by the user, no question is asked and the batch record is not ended; a batch that
// has already finished is not quit again.
void TConverterfrm::Terminate() {
    if (quitting_) return;
    quitting_ = true;
    tmrConvert->stop();
    StopOpening();
    if (run_ && !run_->BatchFinished()) run_->Quit();
    done(QDialog::Rejected);
}

void TConverterfrm::btnminClick() {
    // Minimises every visible top-level window and dialog of the program, not only this one.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
            window->showMinimized();
}
