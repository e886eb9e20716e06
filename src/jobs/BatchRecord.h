#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

// Where each task of a batch stands, kept in the user's data folder while the batch runs, so that
// a batch cut short by a crash, a kill or a power cut can be continued: finished tasks are not
// converted again (their outputs are checked once more), the others start again from the
// beginning. Written whole on every change, so a crash leaves the previous state readable.
class TBatchRecord {
public:
    static constexpr const char* FileName = "LastBatch.json";
    // The window's batches, apart from the command line's.
    static constexpr const char* ListFileName = "LastListBatch.json";

    enum class TState { Waiting, Running, Done, Failed };

    struct TTask {
        QString Source;  // the source file (a merge: its first member)
        TState State = TState::Waiting;
        QString Output;     // the planned output; once done, the checked output
        QString Reason;     // why it failed
        qint64 Size = -1;   // the finished output's size
        QDateTime Started;  // when its batch began
    };

    explicit TBatchRecord(QString path);
    static QString FileIn(const QString& userDataDir);
    static QString ListFileIn(const QString& userDataDir);

    // What was saved; false (and nothing changed) when there is no record or it cannot be read.
    bool Load();
    // false with error when it cannot be written.
    bool Save(QString* error = nullptr) const;
    // The batch has ended: nothing is left to continue.
    void Remove() const;

    // Tasks that neither finished nor failed.
    int Interrupted() const;
    // A finished task's output is still the one it wrote: there, of its size, readable media.
    static bool OutputStillGood(const TTask& task);
    // An interrupted task whose output was nevertheless placed whole (the engine places an output
    // only once it is complete) before the state could be noted.
    static bool PlacedBeforeTheCut(const TTask& task);

    static QString StateName(TState state);

    QString Path() const { return path_; }

    // How the batch was started, so that it can be set up the same way again.
    QStringList Arguments;
    std::vector<TTask> Tasks;

private:
    QString path_;
};

class TConversionRun;

// Keeps a record in step with a conversion run: call its handlers from the run's.
class TBatchRecorder {
public:
    // carried: finished or failed tasks of the batch this run continues, kept in the record.
    // Made before the run starts: outputs placed from then on are this batch's.
    TBatchRecorder(TBatchRecord& record, std::vector<TBatchRecord::TTask> carried = {});

    // After the run's Start: one task per row, waiting (or failed when it could not be set up).
    void Started(const TConversionRun& run);
    void RowStarted(int row);
    // A stopped task (not finished, no failure) stays interrupted.
    void TaskEnded(const TConversionRun& run, int taskIndex, bool finished);
    void TaskFailed(const TConversionRun& run, int row, const QString& message);
    // The batch has run to its end: nothing is left to continue.
    void BatchEnded();

private:
    TBatchRecord::TTask* Row(int row);
    void Save();

    TBatchRecord& record_;
    std::vector<TBatchRecord::TTask> carried_;
    int firstRow_ = -1;  // record index of the run's first row; -1 before Started
    QDateTime created_;
};

// Which items of a batch being continued are left out: sources in list order, matched in order
// against the earlier batch's tasks.
struct TResumePlan {
    std::vector<bool> LeaveOut;                // per source
    std::vector<TBatchRecord::TTask> Carried;  // the tasks left out, for the new record
    int Finished = 0;                          // finished, output still whole
    int Failed = 0;                            // failed then: not tried again
    QStringList Redone;                        // finished, but the output is missing or changed
};
TResumePlan PlanResume(std::vector<TBatchRecord::TTask> earlier, const QStringList& sources);
