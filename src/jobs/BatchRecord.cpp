/*
 * Keeps a JSON record of a conversion batch so an interrupted batch can be resumed. TBatchRecord
 * loads and saves the task list and judges whether an output is still usable; TBatchRecorder
 * rewrites the record as the run reports each row started, finished or failed, and removes it when
 * the batch ends. PlanResume matches a new batch's sources against an earlier record to decide
 * which sources to leave out.
 */
#include "jobs/BatchRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" {
#include <libavformat/avformat.h>
}

#include "base/HalvLog.h"
#include "common/WholeFile.h"
#include "engine/core/FFPtr.h"
#include "jobs/ConversionRun.h"

namespace {

// Indexed by TState, so the order must match the enumerators; StateFrom and StateName both rely on
// it.
constexpr const char* kStateNames[] = {"waiting", "running", "done", "failed"};

TBatchRecord::TState StateFrom(const QString& name) {
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kStateNames[i])) return static_cast<TBatchRecord::TState>(i);
    return TBatchRecord::TState::Waiting;  // unknown: converted again rather than skipped
}

// Opens as media with at least one stream and a length.
bool ReadableMedia(const QString& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return false;
    const ff::InputContextPtr context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
    // A duration of AV_NOPTS_VALUE is negative, so a file of unknown length does not count.
    return context->nb_streams > 0 && context->duration > 0;
}

}  // namespace

TBatchRecord::TBatchRecord(QString path) : path_(std::move(path)) {}

// Plain concatenation: userDataDir must already end with a separator.
QString TBatchRecord::FileIn(const QString& userDataDir) { return userDataDir + QLatin1String(FileName); }

QString TBatchRecord::ListFileIn(const QString& userDataDir) {
    return userDataDir + QLatin1String(ListFileName);
}

QString TBatchRecord::StateName(TState state) { return QLatin1String(kStateNames[static_cast<int>(state)]); }

// False leaves Arguments and Tasks unchanged; a missing Size reads as -1 and a missing Started as
// an invalid time.
bool TBatchRecord::Load() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) return false;
    const QJsonObject root = doc.object();
    QStringList arguments;
    for (const QJsonValue& v : root.value("Arguments").toArray()) arguments << v.toString();
    std::vector<TTask> tasks;
    for (const QJsonValue& v : root.value("Tasks").toArray()) {
        const QJsonObject o = v.toObject();
        TTask task;
        task.Source = o.value("Source").toString();
        task.State = StateFrom(o.value("State").toString());
        task.Output = o.value("Output").toString();
        task.Reason = o.value("Reason").toString();
        task.Size = o.value("Size").toInteger(-1);
        task.Started = QDateTime::fromString(o.value("Started").toString(), Qt::ISODateWithMs);
        tasks.push_back(task);
    }
    Arguments = arguments;
    Tasks = std::move(tasks);
    return true;
}

// Optional fields are left out when empty, negative or invalid, which Load reads back as the same
// defaults.
bool TBatchRecord::Save(QString* error) const {
    QJsonArray tasks;
    for (const TTask& task : Tasks) {
        QJsonObject o{{"Source", task.Source}, {"State", StateName(task.State)}};
        if (!task.Output.isEmpty()) o.insert("Output", task.Output);
        if (!task.Reason.isEmpty()) o.insert("Reason", task.Reason);
        if (task.Size >= 0) o.insert("Size", task.Size);
        if (task.Started.isValid()) o.insert("Started", task.Started.toString(Qt::ISODateWithMs));
        tasks.append(o);
    }
    const QJsonObject root{{"Arguments", QJsonArray::fromStringList(Arguments)}, {"Tasks", tasks}};
    return SaveWholeFile(path_, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
}

void TBatchRecord::Remove() const { QFile::remove(path_); }

int TBatchRecord::Interrupted() const {
    int n = 0;
    for (const TTask& task : Tasks) n += task.State == TState::Waiting || task.State == TState::Running;
    return n;
}

// Size is compared only when known, so a Done output replaced by a file of another size counts as
// gone.
bool TBatchRecord::OutputStillGood(const TTask& task) {
    const QFileInfo info(task.Output);
    return task.State == TState::Done && info.isFile() && info.size() > 0 &&
           (task.Size < 0 || info.size() == task.Size) && ReadableMedia(task.Output);
}

// For a task the record still shows as unfinished, an output that exists, opens as media and is at
// least as new as the task's start counts as finished.
bool TBatchRecord::PlacedBeforeTheCut(const TTask& task) {
    if (task.State != TState::Running && task.State != TState::Waiting) return false;
    if (!task.Started.isValid() || task.Output.isEmpty()) return false;
    const QFileInfo info(task.Output);
    // Written after the task started: not an earlier result under the same name.
    return info.isFile() && info.size() > 0 && info.lastModified() >= task.Started &&
           ReadableMedia(task.Output);
}

// One creation time serves as Started for every row of this run.
TBatchRecorder::TBatchRecorder(TBatchRecord& record, std::vector<TBatchRecord::TTask> carried)
    : record_(record), carried_(std::move(carried)), created_(QDateTime::currentDateTime()) {}

void TBatchRecorder::Started(const TConversionRun& run) {
    // Tasks carried from the earlier record come first; firstRow_ is where this run's row 0 lands,
    // e.g. with 2 carried, row 3 is Tasks[5].
    record_.Tasks = carried_;
    firstRow_ = static_cast<int>(record_.Tasks.size());
    for (const TOutputRow& row : run.Rows()) {
        TBatchRecord::TTask task;
        task.Source = row.Source;
        task.Started = created_;
        // Rows the run already failed are recorded as failed with their reason; the rest stay
        // Waiting.
        if (row.State == kStateFailed) {
            task.State = TBatchRecord::TState::Failed;
            task.Reason = row.Reason;
        }
        record_.Tasks.push_back(task);
    }
    for (const TaskProgress& t : run.TaskList())
        if (TBatchRecord::TTask* task = Row(t.Row)) task->Output = t.OutputFile;
    Save();
}

TBatchRecord::TTask* TBatchRecorder::Row(int row) {
    // Null while firstRow_ is negative and for rows outside the record.
    if (firstRow_ < 0 || row < 0 || firstRow_ + row >= static_cast<int>(record_.Tasks.size())) return nullptr;
    return &record_.Tasks[firstRow_ + row];
}

void TBatchRecorder::RowStarted(int row) {
    if (TBatchRecord::TTask* task = Row(row)) {
        task->State = TBatchRecord::TState::Running;
        Save();
    }
}

void TBatchRecorder::TaskEnded(const TConversionRun& run, int taskIndex, bool finished) {
    // Only a finished task marks its row Done; its size is stored for OutputStillGood to compare
    // later.
    if (!finished || taskIndex < 0 || taskIndex >= static_cast<int>(run.TaskList().size())) return;
    const TaskProgress& t = run.TaskList()[taskIndex];
    if (TBatchRecord::TTask* task = Row(t.Row)) {
        task->State = TBatchRecord::TState::Done;
        task->Output = t.OutputFile;
        task->Size = QFileInfo(t.OutputFile).size();
        Save();
    }
}

void TBatchRecorder::TaskFailed(const TConversionRun& run, int row, const QString& message) {
    TBatchRecord::TTask* task = Row(row);
    if (!task) return;
    task->State = TBatchRecord::TState::Failed;
    const QString& reason = run.Rows()[row].Reason;
    // The run row's own reason wins over the message when it has one.
    task->Reason = reason.isEmpty() ? message : reason;
    Save();
}

void TBatchRecorder::BatchEnded() { record_.Remove(); }

void TBatchRecorder::Save() {
    if (record_.Path().isEmpty()) return;  // nowhere to keep it
    QString error;
    if (!record_.Save(&error)) LogError(error);
}

// Each source is matched to the first earlier task with the same source not yet used, so
// duplicates pair one to one. Failed tasks and Done tasks whose output is still good are left out
// and carried over; Done tasks with a lost output are redone; waiting tasks and unmatched sources
// are converted again and not carried.
TResumePlan PlanResume(std::vector<TBatchRecord::TTask> earlier, const QStringList& sources) {
    TResumePlan plan;
    std::vector<bool> used(earlier.size(), false);
    for (const QString& source : sources) {
        bool leaveOut = false;
        for (size_t i = 0; i < earlier.size(); ++i) {
            TBatchRecord::TTask& task = earlier[i];
            if (used[i] || task.Source != source) continue;
            used[i] = true;
            if (TBatchRecord::PlacedBeforeTheCut(task)) {  // finished as the batch was cut short
                task.State = TBatchRecord::TState::Done;
                // Recording the size lets OutputStillGood check it next.
                task.Size = QFileInfo(task.Output).size();
            }
            if (task.State == TBatchRecord::TState::Failed) {
                leaveOut = true;
                ++plan.Failed;
            } else if (task.State == TBatchRecord::TState::Done) {
                if (TBatchRecord::OutputStillGood(task)) {
                    leaveOut = true;
                    ++plan.Finished;
                } else {
                    plan.Redone << source;
                }
            }
            if (leaveOut) plan.Carried.push_back(task);
            break;
        }
        // One entry per source, in the order of sources.
        plan.LeaveOut.push_back(leaveOut);
    }
    return plan;
}
