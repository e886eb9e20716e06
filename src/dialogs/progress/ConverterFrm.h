#pragma once

#include <QElapsedTimer>
#include <memory>

#include "dialogs/SkinDialog.h"
#include "dialogs/progress/RunEstimate.h"
#include "jobs/BatchRecord.h"
#include "jobs/ParamBuilder.h"
#include "jobs/RunList.h"

class IDesktopServices;
class IShutdownRequest;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TConversionRun;
class TFFEncoder;
class TFileListModel;
class TOffThreadWork;
struct TOutputRow;

// The progress window of one batch: converts the checked entries of list with a fresh encoder,
// one row per task, and closes itself at the end. The opener exec()s it and deletes it afterwards.
class TConverterfrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Converting";
    static constexpr int StartDelayMs = 10;
    static constexpr int TimeLeftColumn = 3;

    // list stays with the opener while the window is open; the desktop and the shutdown request
    // are the program's (tests give recorders). Builder settings and ThreadCount are the program's.
    TConverterfrm(TFileListModel& list, IDesktopServices& desktop, IShutdownRequest& shutdown,
                  QWidget* parent = nullptr);
    ~TConverterfrm() override;

    // Before the window is shown: other builder settings or simultaneous tasks (0 = automatic).
    void SetRunSettings(const TBuilderSettings& settings, int threadCount);

    TConversionRun& Run() const { return *run_; }
    TFFEncoder& Encoder() const { return *encoder_; }
    const TRunEstimate& Estimate() const { return estimate_; }
    // Work clock of the estimate (ms since the window was created).
    int64_t NowMs() const { return clock_.elapsed(); }
    // The result message shown at the end ("" until then, and after quitting).
    const QString& ResultMessage() const { return resultMessage_; }
    // The final message: the result, then why tasks failed, in the user's words.
    QString FinalMessage() const;

    // Controls, by their form names.
    QLabel* lblTasks = nullptr;  // "Conversion Tasks List:"
    QTreeWidget* lvOutput = nullptr;
    QProgressBar* prgtotal = nullptr;
    QLabel* lblstate = nullptr;
    QCheckBox* ChkShutdown = nullptr;
    QCheckBox* ChkOpenFolder = nullptr;
    QPushButton* btnOK = nullptr;      // "Pause" / "Resume"
    QPushButton* btnCancel = nullptr;  // quit
    QToolButton* btnmin = nullptr;
    QTimer* tmrConvert = nullptr;

    void tmrConvertTimer();
    void btnOKClick();
    void btnCancelClick();
    void btnminClick();

    // A termination request (logout, shutdown, kill): the batch stops as a quit does, without the
    // question, and the window closes. An open question is answered by it.
    void Terminate();

    // The tasks' files are being opened (off the window thread); the rows show the entries meanwhile.
    bool Opening() const { return opening_ && !opened_; }

public slots:
    // Escape and the title-bar close ask as "Cancel" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

signals:
    // The tasks' files are open and the tasks have started (or failed).
    void tasksStarted();

private:
    void Opened();
    // Cancels the opening of the files and waits for it to give up.
    void StopOpening();
    QTreeWidgetItem* NewRow();
    void AddRows(int from);
    void ShowRow(int row);
    void ShowRow(QTreeWidgetItem* item, const TOutputRow& row);
    void ShowCounters();
    void ShowEstimates();
    void ShowTaskProgress(int row, int taskIndex, int64_t position);
    void BatchFinished(int param);
    // The countdown after a batch; true when the batch goes on to its message (cancelled, or
    // the shutdown request failed).
    bool ShutdownCountdown();
    void NotifyIfAway();
    void SetPaused(bool paused);

    TFileListModel& list_;
    IDesktopServices& desktop_;
    IShutdownRequest& shutdown_;
    TBuilderSettings settings_;
    int threadCount_;
    std::unique_ptr<TFFEncoder> encoder_;
    std::unique_ptr<TConversionRun> run_;  // after the encoder: detaches from it first
    // Where each task stands, so that a batch cut short can be continued at the next start.
    std::unique_ptr<TBatchRecord> record_;
    std::unique_ptr<TBatchRecorder> recorder_;
    TRunList nodes_;  // what the run sets up, kept while it is opened
    std::unique_ptr<TOffThreadWork> opening_;
    bool opened_ = false;     // the opening has ended and the run is the window's again
    bool startHeld_ = false;  // the files were opened while the quit question was open
    TRunEstimate estimate_;
    QElapsedTimer clock_;
    QString resultMessage_;
    bool started_ = false;
    bool asking_ = false;     // the quit question is open
    bool finishing_ = false;  // the end of the batch is being handled: Quit is ignored
    bool quitting_ = false;
};
