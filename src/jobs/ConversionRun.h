#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/encoder/FFEncoder.h"
#include "jobs/ParamBuilder.h"
#include "jobs/RunList.h"
#include "jobs/SubtitlePictures.h"
#include "jobs/TaskSchedule.h"

// Posted to the run when the encoder has reported the end of the batch, so that the end is
// handled after the terminate handler has returned.
inline constexpr int kBatchFinishedMessage = 2035;

// Simultaneous tasks when the setting asks for the processor count.
inline constexpr int kMaxAutoTasks = 4;

inline const QString kStateReady = QStringLiteral("Ready");
inline const QString kStateFailed = QStringLiteral("Failed");
inline const QString kStateFinished = QStringLiteral("100%");

// The engine's words for a write that failed because the disk is full.
inline const QString kDiskFullText = QStringLiteral("The disk is full");

inline const QString kResultCompleted = QStringLiteral("File conversion is completed!");
inline const QString kResultFailed =
    QStringLiteral("Conversion finished, but one or more files failed in conversion!");

// One row of the output list.
struct TOutputRow {
    QString Caption;   // file-name part of the output path
    QString Duration;  // DurationText
    QString State;     // "Ready", "Failed", "<n>%" or "100%"
    QString Source;    // the entry's source file (a merge: its group's first member)
    QString Reason;    // why the task failed, in the user's words; empty while it has not
    QString Copied;    // "copied", "video copied" or "audio copied" when streams are not encoded
    QString Note;      // what of the user's choice the output goes without, and why; empty if nothing
};

// One per task that accepted its output, in task-index order.
struct TaskProgress {
    int Row = 0;
    QString OutputFile;    // the output options' FileName
    int64_t Position = 0;  // last reported output duration, µs
    int64_t Duration = 0;  // the output's duration, µs
    // 1 and 2 for the passes of a two-pass output (both show on the output's row), 0 for one pass.
    int Pass = 0;
    QString PassLog;  // the statistics files' common start, in the run's pass folder
};

// The batch logic of one conversion run: it turns the checked entries of a list into tasks of
// one encoder, starts them with a bounded number running at once, keeps one row per task with
// its state, counts completed and failed tasks and reports the end. The progress window and the
// command-line converter show it; it paints nothing itself. Main thread only.
class TConversionRun : public QObject {
    Q_OBJECT
public:
    // encoder is fresh and borrowed; threadCount is the ThreadCount setting (0 = automatic).
    TConversionRun(TFFEncoder& encoder, const TBuilderSettings& settings, int threadCount,
                   QObject* parent = nullptr);
    ~TConversionRun() override;

    // Sets up the tasks of list and starts them. With no task at all the batch is reported
    // finished (parameter 0) at once. Returns the number of tasks started at the same time.
    int Start(TRunList& list);
    // Start in two steps, so that opening the files need not hold the window thread. Prepare sets
    // up the tasks and tells no one yet: it may run on another thread while nothing else touches
    // the run, its encoder or the list's entries; with cancelled set it stops before the next
    // entry. StartPrepared (main thread) reports what the set-up refused and starts the tasks.
    void Prepare(TRunList& list, const std::atomic<bool>* cancelled = nullptr);
    int StartPrepared();
    // The rows Start will show for list, from the entries alone (nothing opened): shown at once
    // while the files are opened.
    static std::vector<TOutputRow> PlannedRows(const TRunList& list);

    void SetupTasks(TRunList& list);
    // Where Start notes the output folders of its tasks, so that a later start can remove what a
    // killed run left there (see TOutputLeftovers). Empty (the default): not noted.
    void SetFolderRecord(const QString& recordFile) { folderRecord_ = recordFile; }
    // Part of SetupTasks for one checked merge group with children.
    void SetupMergeTask(TRunNode& group);
    // Opens the subtitle files plan reads beside the source as further inputs of task index; a
    // file that cannot be used fails the task with the reason (false).
    bool AddSubtitleInputs(int index, TFileOption& entry, const TOutputPlan& plan, int64_t start,
                           const TOutputOptions& out);
    // Opens the subtitle files the output reads beside its source as further inputs of task index,
    // from the clip's start like the source; the reason when one cannot be opened.
    QString AddSideInputs(int index, const std::vector<QString>& files, int64_t start);

    void Pause();
    void Resume();
    bool Paused() const { return paused_; }
    // The quit question: BeginQuit pauses unless the user had paused; CancelQuit resumes only
    // what BeginQuit paused. While the question is open the end of the batch is held back, so
    // that it is not handled inside the question's loop; CancelQuit lets it through.
    void BeginQuit();
    void CancelQuit();
    // Quitting: no event reaches the run any more; running tasks stop and keep what they wrote
    // only as incomplete outputs; waits for them.
    void Quit();
    // After Quit: what the stopped tasks left ("The incomplete output is kept as ..."), for the user.
    const QStringList& QuitNotes() const { return quitNotes_; }

    const std::vector<TFileOption*>& EntryList() const { return entryList_; }
    const std::vector<TaskProgress>& TaskList() const { return taskList_; }
    const std::vector<TOutputRow>& Rows() const { return rows_; }
    int CompletedCount() const { return completedCount_; }
    int FailedCount() const { return failedCount_; }
    bool AnyTaskFailed() const { return anyTaskFailed_; }
    // The counters text of the window.
    QString CountersText() const;
    bool BatchFinished() const { return batchFinished_; }
    // The result message once the batch has finished.
    QString ResultText() const;

    // The encoder's event handlers (main thread).
    void FFEncoderProgress(PProgressInfo info);
    void FFEncoderTerminate(const TTerminateInfo& info);

    static int SimultaneousTasks(int tasks, int threadCount, int processors);
    // After Start with the automatic setting: how the tasks were spread over the processors, for
    // the progress window's hint; empty with a fixed number of tasks.
    QString ScheduleHint() const { return scheduleHint_; }
    // Unknown (negative) durations read "00:00:00".
    static QString DurationText(int64_t microseconds);
    // Why a task failed, for the user: which file, what went wrong (engineText is the engine's
    // own message, which may start with the path).
    static QString ReadFailureReason(const QString& source, const QString& engineText);
    static QString WriteFailureReason(const QString& output, const QString& engineText);
    static QString RunFailureReason(const QString& source, const QString& engineText);
    // A task whose disk filled up.
    static QString DiskFullReason(const QString& output, const QString& engineText);
    // What the row says of streams copied instead of encoded; empty when every stream is encoded.
    static QString CopiedText(const TOutputPlan& plan);

    // Notifications for whoever shows the run.
    std::function<void(int row)> OnRowChanged;
    std::function<void(int row)> OnRowStarted;  // first progress of a task: scroll it into view
    std::function<void(int row, const TProgressInfo& info)> OnTaskProgress;
    // A task that could not be set up, or failed while running (row -1: not a known task).
    std::function<void(int row, const QString& message)> OnTaskFailed;
    // A task that finished with a caveat the user should read (a source that ends early), or a
    // stopped task's incomplete output.
    std::function<void(int row, const QString& message)> OnTaskWarning;
    // A task left the running set: finished (true) or failed or stopped (false).
    std::function<void(int taskIndex, bool finished)> OnTaskEnded;
    std::function<void()> OnCountersChanged;
    std::function<void(int param)> OnBatchFinished;

protected:
    bool event(QEvent* e) override;

private:
    void SetupTask(TFileOption& entry);
    // With the automatic setting: the schedule of the checked items of list, before they are set up.
    void ChooseSchedule(const TRunList& list);
    // The thread count of an output set up for the schedule.
    void ApplyThreads(TOutputOptions& out) const;
    TSourceStreams AddProbed(const TFileOption& entry, const std::function<bool()>& add);
    bool SetupJoinCopy(TFileOption& group, const std::vector<const TFileOption*>& joined,
                       const std::vector<TSourceStreams>& described, TOutputOptions& out);
    bool BuildOrRefuse(int index, TFileOption& entry, const TSourceStreams& source, TOutputOptions& out,
                       TOutputPlan& plan, const QString& shownSource);
    int AddOutputRow(const QString& name, bool failed, int64_t duration, const QString& source);
    void AddReadyTask(const TOutputOptions& out, const QString& source);
    bool SetOutputOrFail(int index, TFileOption& entry, TOutputOptions& out);
    // Tells on the task's row what the plan left out of the user's choice.
    void NoteLeftOut(const TOutputPlan& plan);
    void SetupTwoPasses(int index, TFileOption& entry, const TInputOptions& in, TOutputOptions& out,
                        const TOutputPlan& plan);
    QString PassFolder();
    void RemovePassFiles(const TaskProgress& task, const QString& firstPassOutput = QString());
    void UpdateCounters();
    void SetRowState(int row, const QString& state);
    void SetupFailed(int row, const QString& error, const QString& reason);
    void DetachHandlers();

    TFFEncoder& encoder_;
    // Set only while Prepare runs.
    const std::atomic<bool>* cancelled_ = nullptr;
    bool holdNotices_ = false;
    std::vector<std::pair<int, QString>> heldFailures_;  // row, error: told by StartPrepared
    TBatchSources sources_;                              // every file the list reads
    TOutputReservations reservations_;                   // the output names the tasks chose
    QStringList quitNotes_;
    QString folderRecord_;
    TBuilderSettings settings_;
    int threadCount_;
    TTaskSchedule schedule_;  // with the automatic setting
    QString scheduleHint_;

    std::vector<TFileOption*> entryList_;
    std::vector<TaskProgress> taskList_;
    std::vector<TOutputRow> rows_;
    int completedCount_ = 0;
    int failedCount_ = 0;
    bool anyTaskFailed_ = false;
    bool paused_ = false;
    bool pausedForQuit_ = false;
    bool quitAsked_ = false;   // the quit question is open
    bool finishHeld_ = false;  // the batch ended while it was
    bool batchFinished_ = false;
    int batchParam_ = 0;
    // The first passes' statistics and throw-away outputs, removed as each output is done and
    // with the folder when the run ends or is quit.
    std::unique_ptr<QTemporaryDir> passFolder_;
    TSubtitlePictureFiles subtitlePictures_;  // burned picture subtitles, for the run's length
    int firstPasses_ = 0;
};
