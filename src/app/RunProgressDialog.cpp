/*
 * Runs a conversion batch of the list's checked entries and mirrors it in a list of rows, a
 * counters line and an overall bar. The dialog owns a fresh encoder and the TConversionRun that
 * works with it. The run's callbacks feed ShowRow, UpdateTotal and Finish. Showing the dialog
 * defers Start to the event loop. reject either closes the dialog or first quits the running
 * batch.
 */
#include "app/RunProgressDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/HalvLog.h"
#include "engine/encoder/FFEncoder.h"
#include "jobs/ConversionRun.h"
#include "jobs/RunList.h"
#include "jobs/filelist/FileListModel.h"

// Member order matters: encoder_ is built before run_, which takes *encoder_, and it is destroyed
// after run_.
TRunProgressDialog::TRunProgressDialog(TFileListModel& list, const TBuilderSettings& settings,
                                       int threadCount, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent),
      list_(list),
      encoder_(std::make_unique<TFFEncoder>()),
      run_(std::make_unique<TConversionRun>(*encoder_, settings, threadCount)) {
    setObjectName("RunProgressDialog");
    Client()->setFixedSize(460, 300);

    lstTasks = new QListWidget(Client());
    lstTasks->setObjectName("lstTasks");
    lstTasks->setAccessibleName("Tasks");
    lblCounters = new QLabel(Client());
    lblCounters->setObjectName("lblCounters");
    lblCounters->setAccessibleName("Counters");
    pbTotal = new QProgressBar(Client());
    pbTotal->setObjectName("pbTotal");
    pbTotal->setAccessibleName("Progress");
    // A range of 0 to 1000 gives the bar per-mille steps, and UpdateTotal scales its fraction to
    // that range.
    pbTotal->setRange(0, 1000);
    pbTotal->setTextVisible(false);
    pbTotal->setFixedHeight(8);
    lblResult = new QLabel(Client());
    lblResult->setObjectName("lblResult");
    lblResult->setAccessibleName("Result");
    lblResult->setWordWrap(true);
    btnStop = new QPushButton("Stop", Client());
    btnStop->setObjectName("btnStop");
    btnStop->setAccessibleName("Stop");
    btnStop->setMinimumWidth(90);
    connect(btnStop, &QPushButton::clicked, this, &TRunProgressDialog::reject);

    auto* column = new QVBoxLayout(Client());
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(8);
    column->addWidget(lstTasks, 1);
    column->addWidget(pbTotal);
    column->addWidget(lblCounters);
    column->addWidget(lblResult);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStop);
    column->addLayout(buttons);

    // These callbacks capture this and touch the widgets. run_ is owned by this dialog and goes
    // away with it.
    run_->OnRowChanged = [this](int row) { ShowRow(row); };
    run_->OnTaskProgress = [this](int, const TProgressInfo&) { UpdateTotal(); };
    run_->OnCountersChanged = [this] { lblCounters->setText(run_->CountersText()); };
    // Task failures and warnings go to the program log only, not into the dialog.
    run_->OnTaskFailed = [](int, const QString& message) { LogError(message); };
    run_->OnTaskWarning = [](int, const QString& message) { LogInfo(message); };
    run_->OnBatchFinished = [this](int) { Finish(); };
}

// A dialog destroyed while the batch still runs quits it first, so the tasks stop before run_ and
// encoder_ are destroyed.
TRunProgressDialog::~TRunProgressDialog() {
    if (run_ && !run_->BatchFinished()) run_->Quit();
}

bool TRunProgressDialog::Finished() const { return run_->BatchFinished(); }

void TRunProgressDialog::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // started_ keeps a second show, for example after a hide, from starting the batch again.
    if (started_) return;
    started_ = true;
    // After the window is up, so the rows appear as the tasks are set up.
    QTimer::singleShot(0, this, &TRunProgressDialog::Start);
}

// The entries are read from list_ when the batch starts, not when the dialog is built. If Start
// throws, the message is shown and the button turns into Close, so reject just closes.
void TRunProgressDialog::Start() {
    TRunList nodes = RunListFrom(list_);
    try {
        run_->Start(nodes);
    } catch (const std::exception& e) {
        LogError(QString::fromUtf8(e.what()));
        lblResult->setText(QString::fromUtf8(e.what()));
        btnStop->setText("Close");
        return;
    }
    // A batch that is already over when Start returns is finished here. Finish only sets texts and
    // the bar, so running it twice is harmless.
    for (int row = 0; row < static_cast<int>(run_->Rows().size()); ++row) ShowRow(row);
    if (run_->BatchFinished()) Finish();
}

void TRunProgressDialog::ShowRow(int row) {
    // Out-of-range rows are ignored. The list is padded with blank items, so item indexes match
    // row indexes even when a later row is reported first.
    if (row < 0 || row >= static_cast<int>(run_->Rows().size())) return;
    while (lstTasks->count() <= row) lstTasks->addItem(QString());
    const TOutputRow& r = run_->Rows()[row];
    lstTasks->item(row)->setText(QStringLiteral("%1    %2    %3").arg(r.Caption, r.Duration, r.State));
    UpdateTotal();
}

// Each task adds Position/Duration capped at 1, and tasks of unknown duration (0) add nothing.
// Completed and failed tasks count as whole ones when that is more. Example: 4 tasks, one failed
// at 0, one at half and two unstarted give done = max(0.5, 1) = 1, so the bar shows 250 of 1000.
void TRunProgressDialog::UpdateTotal() {
    double done = 0;
    int tasks = 0;
    for (const TaskProgress& task : run_->TaskList()) {
        ++tasks;
        if (task.Duration > 0) done += std::min(1.0, double(task.Position) / double(task.Duration));
    }
    const int finished = run_->CompletedCount() + run_->FailedCount();
    if (run_->BatchFinished())
        done = tasks;
    else
        done = std::max(done, double(finished));
    // With no tasks the bar stays at 0, which avoids dividing by zero.
    pbTotal->setValue(tasks > 0 ? static_cast<int>(1000 * done / tasks) : 0);
}

void TRunProgressDialog::Finish() {
    UpdateTotal();
    // Forces the bar full even when UpdateTotal left it lower, as it does with no tasks.
    pbTotal->setValue(pbTotal->maximum());
    lblResult->setText(run_->ResultText());
    LogInfo(run_->ResultText());
    btnStop->setText("Close");
}

// After the end, or after a failed start that set Close, this only closes. quitting_ exists
// because Quit pumps events, so a second Stop click or Escape can re-enter here while it waits.
void TRunProgressDialog::reject() {
    if (run_->BatchFinished() || btnStop->text() == "Close") {
        TSkinDialog::reject();
        return;
    }
    if (quitting_) return;
    // Quit waits for the running tasks to finalise their outputs and pumps events meanwhile.
    quitting_ = true;
    run_->Quit();
    TSkinDialog::reject();
}
