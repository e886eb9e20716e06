#include "jobs/ConversionRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "base/HalvLog.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TConversionRun::TConversionRun(TFFEncoder& encoder, const TBuilderSettings& settings, int threadCount,
                               QObject* parent)
    : QObject(parent), encoder_(encoder), settings_(settings), threadCount_(threadCount) {
    settings_.Sources = &sources_;
    settings_.Reservations = &reservations_;
    encoder_.SetOnProgress([this](TFFBaseComponent*, PProgressInfo info) { FFEncoderProgress(info); });
    encoder_.SetOnTerminate(
        [this](TFFBaseComponent*, const TTerminateInfo& info) { FFEncoderTerminate(info); });
}

TConversionRun::~TConversionRun() { DetachHandlers(); }

void TConversionRun::DetachHandlers() {
    encoder_.SetOnProgress(nullptr);
    encoder_.SetOnTerminate(nullptr);
    encoder_.SetOnPreviewBitmap(nullptr);
    encoder_.SetOnVideoOutputHook(nullptr);
}

int TConversionRun::SimultaneousTasks(int tasks, int threadCount, int processors) {
    if (tasks <= 1) return 1;
    int n = threadCount;
    if (n <= 0) n = std::min(std::max(processors, 1), kMaxAutoTasks);
    return std::min(n, tasks);
}

QString TConversionRun::DurationText(int64_t microseconds) {
    const int64_t s = microseconds / 1000000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
}

QString TConversionRun::CountersText() const {
    const int total = static_cast<int>(entryList_.size());
    return QStringLiteral("Total tasks: %1, Completed: %2, Failed: %3, Remaining: %4")
        .arg(total)
        .arg(completedCount_)
        .arg(failedCount_)
        .arg(total - completedCount_ - failedCount_);
}

QString TConversionRun::ResultText() const {
    return batchParam_ != 1 || anyTaskFailed_ ? kResultFailed : kResultCompleted;
}

void TConversionRun::UpdateCounters() {
    if (OnCountersChanged) OnCountersChanged();
}

int TConversionRun::Start(TRunList& list) {
    SetupTasks(list);
    if (encoder_.TasksCount() == 0) {
        batchParam_ = 0;
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kBatchFinishedMessage)));
        return 0;
    }
    failedCount_ = static_cast<int>(entryList_.size()) - encoder_.TasksCount();
    UpdateCounters();
    const int n = SimultaneousTasks(encoder_.TasksCount(), threadCount_, QThread::idealThreadCount());
    encoder_.StartTask(n);
    LogInfo(QStringLiteral("Convert Start"));
    return n;
}

void TConversionRun::SetupTasks(TRunList& list) {
    stopSetup_ = false;
    for (const TRunNode& node : list) {
        if (node.Entry) sources_.Add(node.Entry->FileName);
        for (const TRunNode& child : node.Children)
            if (child.Entry) sources_.Add(child.Entry->FileName);
    }
    for (TRunNode& node : list) {
        if (stopSetup_) return;
        if (!node.Entry) continue;
        if (node.Entry->IsMerge) {
            if (node.Checked && !node.Children.empty()) SetupMergeTask(node);
            continue;
        }
        if (node.Checked) SetupTask(*node.Entry, false);
        for (TRunNode& child : node.Children) {
            if (stopSetup_) return;
            if (child.Checked && child.Entry) SetupTask(*child.Entry, true);
        }
    }
}

int TConversionRun::AddOutputRow(const QString& name, bool failed, int64_t duration) {
    rows_.push_back(
        {QFileInfo(name).fileName(), DurationText(duration), failed ? kStateFailed : kStateReady});
    return static_cast<int>(rows_.size()) - 1;
}

void TConversionRun::AddReadyTask(const TOutputOptions& out) {
    const int row = AddOutputRow(FromUtf8(out.FileName), false, out.Duration);
    taskList_.push_back({row, FromUtf8(out.FileName), 0, out.Duration});
}

void TConversionRun::SetupTask(TFileOption& entry, bool segment) {
    TInputOptions in = MakeInputOptions(entry);
    const int index = encoder_.AddTask(entry.FileName.toStdString(), &in);
    entryList_.push_back(&entry);
    if (index < 0) {
        const QString error = QStringLiteral("File open Error: ") + FromUtf8(encoder_.LastError());
        LogError(error);
        SetupFailed(AddOutputRow(entry.OutputFileName, true, entry.Duration), error);
        return;
    }
    TOutputOptions out;
    SetEncodeParam(entry, out, settings_);
    if (encoder_.SetOutputFile(index, out.FileName, &out)) {
        LogEncodeParam(entry);
        AddReadyTask(out);
        return;
    }
    const int row = AddOutputRow(FromUtf8(out.FileName), true, out.Duration);
    encoder_.RemoveTask(index);
    reservations_.Release(FromUtf8(out.FileName));
    const QString error = QStringLiteral("SetOutput Error: ") + FromUtf8(encoder_.LastError());
    LogError(error);
    SetupFailed(row, error);
    if (segment) stopSetup_ = true;
}

void TConversionRun::SetupMergeTask(TRunNode& group) {
    LogInfo(QStringLiteral("[Merge Video]"));
    int index = -1;
    for (TRunNode& child : group.Children) {
        if (!child.Entry) continue;
        TInputOptions in = MakeInputOptions(*child.Entry);
        const std::string fileName = child.Entry->FileName.toStdString();
        bool ok;
        if (index < 0) {
            index = encoder_.AddTask(fileName, &in);
            ok = index >= 0;
        } else {
            ok = encoder_.AddInputFile(index, fileName, &in);
        }
        if (ok)
            LogInfo(QStringLiteral("Success to Load File: ") + child.Entry->FileName);
        else
            LogError(FromUtf8(encoder_.LastError()));
    }
    TFileOption& entry = *group.Entry;
    entryList_.push_back(&entry);
    if (index < 0) {
        const int row = AddOutputRow(entry.OutputFileName, true, entry.Duration);
        const QString error = QStringLiteral("File open Error: ") + FromUtf8(encoder_.LastError());
        LogError(error);
        SetupFailed(row, error);
        LogInfo(QStringLiteral("[Merge Video]"));
        return;
    }
    TOutputOptions out;
    SetEncodeParam(entry, out, settings_);
    out.Join = true;
    if (encoder_.SetOutputFile(index, out.FileName, &out)) {
        LogEncodeParam(entry);
        AddReadyTask(out);
        LogInfo(QStringLiteral("[Merge Video]"));
        return;
    }
    const int row = AddOutputRow(FromUtf8(out.FileName), true, out.Duration);
    encoder_.RemoveTask(index);
    reservations_.Release(FromUtf8(out.FileName));
    const QString error = QStringLiteral("SetOutput Error: ") + FromUtf8(encoder_.LastError());
    LogError(error);
    SetupFailed(row, error);
    stopSetup_ = true;
}

void TConversionRun::SetupFailed(int row, const QString& error) {
    if (OnTaskFailed) OnTaskFailed(row, error);
}

void TConversionRun::SetRowState(int row, const QString& state) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_[row].State = state;
    if (OnRowChanged) OnRowChanged(row);
}

void TConversionRun::FFEncoderProgress(PProgressInfo info) {
    if (!info || info->TaskIndex < 0 || info->TaskIndex >= static_cast<int>(taskList_.size())) return;
    TaskProgress& task = taskList_[info->TaskIndex];
    if (task.Position == 0 && OnRowStarted) OnRowStarted(task.Row);
    task.Position = info->CurrentDuration;
    if (info->TotalDuration > 0 && info->CurrentDuration < info->TotalDuration)
        SetRowState(task.Row, QString::number(info->CurrentDuration * 100 / info->TotalDuration) + "%");
    if (OnTaskProgress) OnTaskProgress(task.Row, *info);
}

void TConversionRun::FFEncoderTerminate(const TTerminateInfo& info) {
    const bool known = info.TaskIndex >= 0 && info.TaskIndex < static_cast<int>(taskList_.size());
    if (info.Exception) {
        LogError(FromUtf8(info.ExceptionMsg));
        if (OnTaskFailed)
            OnTaskFailed(known ? taskList_[info.TaskIndex].Row : -1, FromUtf8(info.ExceptionMsg));
        if (info.TaskIndex >= 0) {
            if (known) {
                SetRowState(taskList_[info.TaskIndex].Row, kStateFailed);
                reservations_.Release(taskList_[info.TaskIndex].OutputFile);
            }
            anyTaskFailed_ = true;
            ++failedCount_;
            UpdateCounters();
        }
        return;
    }
    if (info.TaskIndex < 0) {
        batchParam_ = entryList_.size() == taskList_.size() ? 1 : 0;
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kBatchFinishedMessage)));
        return;
    }
    if (!info.Finished) {  // stopped on request: what was written stays, an empty claim goes
        if (known) reservations_.Release(taskList_[info.TaskIndex].OutputFile);
        return;
    }
    if (known) {
        SetRowState(taskList_[info.TaskIndex].Row, kStateFinished);
        reservations_.Keep(taskList_[info.TaskIndex].OutputFile);
    }
    if (!info.WarningMsg.empty()) {
        LogError(FromUtf8(info.WarningMsg));
        if (OnTaskWarning)
            OnTaskWarning(known ? taskList_[info.TaskIndex].Row : -1, FromUtf8(info.WarningMsg));
    }
    ++completedCount_;
    UpdateCounters();
}

bool TConversionRun::event(QEvent* e) {
    if (e->type() != static_cast<QEvent::Type>(kBatchFinishedMessage)) return QObject::event(e);
    batchFinished_ = true;
    LogInfo(QStringLiteral("Convert completed"));
    if (OnBatchFinished) OnBatchFinished(batchParam_);
    return true;
}

void TConversionRun::Pause() {
    if (paused_) return;
    encoder_.Pause();
    paused_ = true;
}

void TConversionRun::Resume() {
    if (!paused_) return;
    encoder_.Resume();
    paused_ = false;
}

void TConversionRun::BeginQuit() {
    pausedForQuit_ = !paused_;
    if (pausedForQuit_) Pause();
}

void TConversionRun::CancelQuit() {
    if (pausedForQuit_) Resume();
    pausedForQuit_ = false;
}

void TConversionRun::Quit() {
    DetachHandlers();
    // Stopping also wakes paused workers so that they can end.
    encoder_.Stop(true);
    LogInfo(QStringLiteral("Exit Convert"));
}
