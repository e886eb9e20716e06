/*
 * Drives one batch through the shared encoder. It turns a checked run list into engine tasks and
 * output rows, then follows the encoder's progress and end callbacks to update rows, counters and
 * listeners. Setup walks the list in the order also used by PlannedRows and ChooseSchedule, and
 * must finish before StartPrepared. Setup failures leave failed rows, reported at once or held
 * during Prepare. A two-pass output is two consecutive engine tasks sharing one row, marked Pass 1
 * and 2 in taskList_. The batch end is posted as an event to this object, where a pending quit
 * question can hold it back.
 */
#include "jobs/ConversionRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "base/HalvLog.h"
#include "jobs/CodecMap.h"
#include "jobs/JoinCopy.h"
#include "jobs/OutputLeftovers.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/SubtitleText.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The engine's messages often start with the path they are about; the reason names the file
// itself, so that prefix goes.
QString WithoutPath(QString text, const QString& path) {
    text = text.trimmed();
    // Example: for path "/a/b.mp4", both "/a/b.mp4: Invalid data" and "'/a/b.mp4': Invalid data"
    // become "Invalid data". The empty-path test keeps a text that merely starts with ": " from
    // being cut.
    for (const QString& prefix :
         {path + QStringLiteral(": "), QStringLiteral("'") + path + QStringLiteral("': ")})
        if (!path.isEmpty() && text.startsWith(prefix)) return text.mid(prefix.size()).trimmed();
    return text;
}

// An engine message as the end of a sentence: lower-case start (unless it is a name), no stop.
QString Clause(QString text) {
    // Example: "Invalid data found." becomes "invalid data found". Only a capital followed by a
    // small letter is lowered, so "AVI stream" keeps its case; text left empty becomes "unknown
    // error".
    text = text.simplified();
    while (text.endsWith('.') || text.endsWith('!')) text.chop(1);
    if (text.isEmpty()) return QStringLiteral("unknown error");
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower()) text[0] = text[0].toLower();
    return text;
}

// The file's name alone: messages wrap at blanks, and the row's hint shows the whole path.
QString Named(const QString& path) { return QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName()); }

// The output shows the date the source was recorded rather than the conversion's.
void KeepSourceDate(const QString& source, const QString& output) {
    // setFileTime works only on an open file, and read-only opening leaves the content alone; any
    // failure is only logged and does not fail the task.
    const QDateTime when = QFileInfo(source).lastModified();
    QFile file(output);
    if (!when.isValid() || !file.open(QIODevice::ReadOnly) ||
        !file.setFileTime(when, QFileDevice::FileModificationTime))
        LogError(QStringLiteral("The date of %1 could not be set: %2").arg(output, file.errorString()));
}

}  // namespace

TConversionRun::TConversionRun(TFFEncoder& encoder, const TBuilderSettings& settings, int threadCount,
                               QObject* parent)
    : QObject(parent), encoder_(encoder), settings_(settings), threadCount_(threadCount) {
    // settings_ is the run's own copy; pointing it at this run's source list and name reservations
    // makes every task built from it share them. A caller's own subtitle check is kept.
    settings_.Sources = &sources_;
    settings_.Reservations = &reservations_;
    if (!settings_.Plan.SubtitleFileProblem) settings_.Plan.SubtitleFileProblem = SubtitleFileProblem;
    // The encoder is held by reference and these handlers capture this, so they are detached in
    // the destructor and in Quit.
    encoder_.SetOnProgress([this](TFFBaseComponent*, PProgressInfo info) { FFEncoderProgress(info); });
    encoder_.SetOnTerminate(
        [this](TFFBaseComponent*, const TTerminateInfo& info) { FFEncoderTerminate(info); });
}

TConversionRun::~TConversionRun() { DetachHandlers(); }

// Clears the preview and video-output hooks as well as the two handlers set in the constructor.
void TConversionRun::DetachHandlers() {
    encoder_.SetOnProgress(nullptr);
    encoder_.SetOnTerminate(nullptr);
    encoder_.SetOnPreviewBitmap(nullptr);
    encoder_.SetOnVideoOutputHook(nullptr);
}

// Example: 5 tasks, threadCount 0, 16 processors: min(16, kMaxAutoTasks), then at most 5. A
// processor count below 1 counts as 1; zero or one task always gives 1.
int TConversionRun::SimultaneousTasks(int tasks, int threadCount, int processors) {
    if (tasks <= 1) return 1;
    int n = threadCount;
    if (n <= 0) n = std::min(std::max(processors, 1), kMaxAutoTasks);
    return std::min(n, tasks);
}

QString TConversionRun::DurationText(int64_t microseconds) {
    // Negative times show as zero. Example: 3725000000 µs is 3725 s, which gives "01:02:05"; hours
    // above 99 simply get more digits.
    const int64_t s = std::max<int64_t>(microseconds, 0) / 1000000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
}

// File-system causes come before the engine's text: a missing file, then a missing read
// permission, and only then the engine's own words as a clause.
QString TConversionRun::ReadFailureReason(const QString& source, const QString& engineText) {
    const QFileInfo info(source);
    QString why;
    if (!info.exists())
        why = QStringLiteral("the file does not exist any more.");
    else if (!info.isReadable())
        why = QStringLiteral("you have no permission to read it.");
    else
        why = QStringLiteral("it is not a media file that can be converted (%1).")
                  .arg(Clause(WithoutPath(engineText, source)));
    return QStringLiteral("Could not read %1: %2").arg(Named(source), why);
}

// Looks at the output's folder rather than the file: a missing folder or no write permission is
// named before the engine's text.
QString TConversionRun::WriteFailureReason(const QString& output, const QString& engineText) {
    const QFileInfo folder(QFileInfo(output).absolutePath());
    QString why;
    if (!folder.isDir())
        why = QStringLiteral("the folder does not exist.");
    else if (!folder.isWritable())
        why = QStringLiteral("you have no permission to write in that folder.");
    else
        why = Clause(WithoutPath(engineText, output)) + '.';
    return QStringLiteral("Could not write %1: %2").arg(Named(output), why);
}

QString TConversionRun::RunFailureReason(const QString& source, const QString& engineText) {
    // A source that vanished during the run is reported as a read failure, which names the missing
    // file rather than the engine's text.
    if (!source.isEmpty() && !QFileInfo::exists(source)) return ReadFailureReason(source, engineText);
    return QStringLiteral("Converting %1 stopped with an error: %2")
        .arg(Named(source), Clause(WithoutPath(engineText, source)) + '.');
}

// Example: engine text ending "…; Kept the part written." adds "; kept the part written" after the
// name. Without a semicolon, nothing follows the name.
QString TConversionRun::DiskFullReason(const QString& output, const QString& engineText) {
    // What the engine adds after its first clause (what it kept) still matters to the user.
    const int more = engineText.indexOf(QLatin1Char(';'));
    const QString rest = more < 0 ? QString() : Clause(engineText.mid(more + 1));
    return QStringLiteral("%1: %2 could not be finished%3.")
        .arg(kDiskFullText, Named(output), rest.isEmpty() ? QString() : QStringLiteral("; ") + rest);
}

QString TConversionRun::CountersText() const {
    // Totals count entries (one per file or merge group), not engine tasks, so a two-pass output
    // counts once.
    const int total = static_cast<int>(entryList_.size());
    return QStringLiteral("Total tasks: %1, Completed: %2, Failed: %3, Remaining: %4")
        .arg(total)
        .arg(completedCount_)
        .arg(failedCount_)
        .arg(total - completedCount_ - failedCount_);
}

QString TConversionRun::ResultText() const {
    // batchParam_ is 1 only when the end event found that every entry got its task; a task that
    // failed while running also makes the result failed.
    return batchParam_ != 1 || anyTaskFailed_ ? kResultFailed : kResultCompleted;
}

void TConversionRun::UpdateCounters() {
    if (OnCountersChanged) OnCountersChanged();
}

// Failures found during setup are told to listeners at once, as no notices are held here.
int TConversionRun::Start(TRunList& list) {
    SetupTasks(list);
    return StartPrepared();
}

// The cancel flag is checked between top-level items. Failures wait in heldFailures_ until
// StartPrepared; both settings are reset, so a later Start reports directly.
void TConversionRun::Prepare(TRunList& list, const std::atomic<bool>* cancelled) {
    cancelled_ = cancelled;
    holdNotices_ = true;
    SetupTasks(list);
    holdNotices_ = false;
    cancelled_ = nullptr;
}

// Touches no engine. A merge group's row shows its first member as source, or the group's own file
// name when that child has no entry.
std::vector<TOutputRow> TConversionRun::PlannedRows(const TRunList& list) {
    std::vector<TOutputRow> rows;
    auto add = [&rows](const TFileOption& entry, const QString& source) {
        rows.push_back({QFileInfo(entry.OutputFileName).fileName(), DurationText(entry.Duration), kStateReady,
                        source, QString(), QString(), QString()});
    };
    // The same walk as SetupTasks: one row per checked file, segment and merge group.
    for (const TRunNode& node : list) {
        if (!node.Entry) continue;
        if (node.Entry->IsMerge) {
            if (node.Checked && !node.Children.empty())
                add(*node.Entry, node.Children.front().Entry ? node.Children.front().Entry->FileName
                                                             : node.Entry->FileName);
            continue;
        }
        if (node.Checked) add(*node.Entry, node.Entry->FileName);
        for (const TRunNode& child : node.Children)
            if (child.Checked && child.Entry) add(*child.Entry, child.Entry->FileName);
    }
    return rows;
}

int TConversionRun::StartPrepared() {
    // Held setup failures are told first, before any progress of the started tasks.
    for (const auto& [row, error] : heldFailures_)
        if (OnTaskFailed) OnTaskFailed(row, error);
    heldFailures_.clear();
    // Nothing to run: batchParam_ 0, and the end is posted as an event, so OnBatchFinished comes
    // after this returns 0.
    if (encoder_.TasksCount() == 0) {
        batchParam_ = 0;
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kBatchFinishedMessage)));
        return 0;
    }
    // Entries without a task. Example: four entries, one two-pass (2 tasks), one refused, two
    // plain: 4 tasks, firstPasses_ 1, so 4 - (4 - 1) = 1 failed.
    failedCount_ = static_cast<int>(entryList_.size()) - (encoder_.TasksCount() - firstPasses_);
    UpdateCounters();
    // Output folders of the tasks that write real outputs go into that record; first passes are
    // left out. A failure to note them is only logged.
    if (!folderRecord_.isEmpty()) {
        QStringList folders;
        for (const TaskProgress& task : taskList_)
            if (task.Pass != 1) folders << QFileInfo(task.OutputFile).absolutePath();
        QString error;
        if (!TOutputLeftovers(folderRecord_).NoteFolders(folders, &error)) LogError(error);
    }
    // With automatic threads, n comes from the schedule chosen in ChooseSchedule, capped at the
    // task count. Each task enters the order as single-threaded with no size, so durations alone
    // decide it.
    int n = SimultaneousTasks(encoder_.TasksCount(), threadCount_, QThread::idealThreadCount());
    if (threadCount_ <= 0) {
        n = std::min(schedule_.Tasks, encoder_.TasksCount());
        // Long tasks first, so that the batch does not end on one long task alone.
        std::vector<TTaskLoad> lengths;
        for (const TaskProgress& task : taskList_)
            lengths.push_back({TTaskKind::SingleThreaded, 0, task.Duration});
        encoder_.SetStartOrder(LongestFirst(lengths));
        scheduleHint_ = ScheduleText({n, schedule_.Threads}, QThread::idealThreadCount());
        LogInfo(QStringLiteral("Tasks: ") + scheduleHint_);
    }
    encoder_.StartTask(n);
    LogInfo(QStringLiteral("Convert Start"));
    return n;
}

// One load per output, in the setup walk's order: its kind from the mapped video encoder and
// whether video is off, its size as width × height in 64 bits. A merge uses the group's duration;
// target and norm are discarded.
void TConversionRun::ChooseSchedule(const TRunList& list) {
    std::vector<TTaskLoad> loads;
    const auto add = [&](const TFileOption& entry, int64_t duration) {
        int target = 0, norm = 0;
        const std::string encoder = MapVideoCodec(entry.VideoCodec.toStdString(), target, norm);
        int w = 0, h = 0;
        ParseResolution(entry.Resolution, w, h);
        loads.push_back({TaskKindOf(encoder, entry.DisableVideo), int64_t{w} * h, duration});
    };
    for (const TRunNode& node : list) {
        if (!node.Entry) continue;
        if (node.Entry->IsMerge) {
            if (node.Checked && !node.Children.empty()) add(*node.Entry, node.Entry->Duration);
            continue;
        }
        if (node.Checked) add(*node.Entry, node.Entry->Duration);
        for (const TRunNode& child : node.Children)
            if (child.Checked && child.Entry) add(*child.Entry, child.Entry->Duration);
    }
    schedule_ = ChooseTaskSchedule(QThread::idealThreadCount(), loads);
}

void TConversionRun::ApplyThreads(TOutputOptions& out) const {
    // Acts only when threads are automatic and the schedule chose a count; audio-only outputs get
    // threads=1. The line is put last, after a "\r\n", so that it stands on its own line.
    if (threadCount_ > 0 || schedule_.Threads <= 0) return;
    // A later line wins over the presets' own thread line.
    const int threads = out.DisableVideo ? 1 : schedule_.Threads;
    if (!out.ExtOptions.empty() && out.ExtOptions.compare(out.ExtOptions.size() - 2, 2, "\r\n") != 0)
        out.ExtOptions += "\r\n";
    out.ExtOptions += "threads=" + std::to_string(threads);
}

void TConversionRun::SetupTasks(TRunList& list) {
    // The schedule must exist before any task, since ApplyThreads reads it. Every file of the
    // list, checked or not, enters sources_ first, so the builder sees the whole list from the
    // first task on.
    if (threadCount_ <= 0) ChooseSchedule(list);
    for (const TRunNode& node : list) {
        if (node.Entry) sources_.Add(node.Entry->FileName);
        for (const TRunNode& child : node.Children)
            if (child.Entry) sources_.Add(child.Entry->FileName);
    }
    // A refused item is counted as failed and the walk goes on: every later item still gets
    // its task.
    for (TRunNode& node : list) {
        // After a cancel, the items set up so far stay as tasks.
        if (cancelled_ && *cancelled_) break;
        if (!node.Entry) continue;
        if (node.Entry->IsMerge) {
            if (node.Checked && !node.Children.empty()) SetupMergeTask(node);
            continue;
        }
        if (node.Checked) SetupTask(*node.Entry);
        for (TRunNode& child : node.Children)
            if (child.Checked && child.Entry) SetupTask(*child.Entry);
    }
}

// Returns the row's index in rows_, the number that taskList_ keeps and listeners receive.
int TConversionRun::AddOutputRow(const QString& name, bool failed, int64_t duration, const QString& source) {
    rows_.push_back({QFileInfo(name).fileName(), DurationText(duration), failed ? kStateFailed : kStateReady,
                     source, QString(), QString(), QString()});
    return static_cast<int>(rows_.size()) - 1;
}

void TConversionRun::AddReadyTask(const TOutputOptions& out, const QString& source) {
    const int row = AddOutputRow(FromUtf8(out.FileName), false, out.Duration, source);
    // Position 0 marks the task as not yet started, so its first progress report announces the
    // row; Pass 0 marks a single-pass output.
    taskList_.push_back({row, FromUtf8(out.FileName), 0, out.Duration, 0, QString()});
}

// Gives task index its output; a refused output leaves a failed row and no task.
bool TConversionRun::SetOutputOrFail(int index, TFileOption& entry, TOutputOptions& out) {
    // Another converter may have placed a file under the chosen name since it was chosen: without
    // overwrite the engine refuses an existing name, so take the next free one now.
    const QString chosen = FromUtf8(out.FileName);
    // With OverWrite set, an existing file is meant to be replaced, so the name stays.
    if (!out.OverWrite && QFileInfo::exists(chosen)) {
        const QString next =
            settings_.Reservations ? settings_.Reservations->Reserve(chosen) : UniqueOutputName(chosen);
        LogInfo(QStringLiteral("The output name was taken meanwhile; converting into ") + next);
        out.FileName = next.toStdString();
    }
    // On success, the row is ready and the task follows it. On refusal, the engine's error is read
    // before the task is removed, and the failure is worded as a write failure.
    if (encoder_.SetOutputFile(index, out.FileName, &out)) {
        LogEncodeParam(entry);
        AddReadyTask(out, entry.FileName);
        return true;
    }
    const QString engineText = FromUtf8(encoder_.LastError());
    const int row = AddOutputRow(FromUtf8(out.FileName), true, out.Duration, entry.FileName);
    encoder_.RemoveTask(index);
    const QString error = QStringLiteral("SetOutput Error: ") + engineText;
    LogError(error);
    SetupFailed(row, error, WriteFailureReason(FromUtf8(out.FileName), engineText));
    return false;
}

// What the file just added holds, read from the engine's own probe: the window thread never
// opens a source twice.
TSourceStreams TConversionRun::AddProbed(const TFileOption& entry, const std::function<bool()>& add) {
    // The probe handler fills described during add() only; it captures locals by reference, so it
    // is cleared right after. A failed add returns an empty description even if the probe ran.
    TSourceStreams described;
    encoder_.SetOnInputProbed(
        [&](const AVFormatContext& context) { described = DescribeSourceStreams(context, entry.FileName); });
    const bool added = add();
    encoder_.SetOnInputProbed(nullptr);
    return added ? described : TSourceStreams();
}

// Builds the output options of a task from its entry and its source; false (the task removed, a
// failed row with the reason) when the plan refuses the output.
bool TConversionRun::BuildOrRefuse(int index, TFileOption& entry, const TSourceStreams& source,
                                   TOutputOptions& out, TOutputPlan& plan, const QString& shownSource) {
    // A copy, so the per-task source, plan and picture pointers never stay in the run's settings_.
    // A non-empty plan.Refusal means refused: the row is named by out.FileName as the builder set
    // it.
    TBuilderSettings settings = settings_;
    settings.Source = &source;
    settings.PlanOut = &plan;
    settings.SubtitlePictures = &subtitlePictures_;
    SetEncodeParam(entry, out, settings);
    if (plan.Refusal.empty()) return true;
    const QString reason = QString::fromStdString(plan.Refusal);
    const int row = AddOutputRow(FromUtf8(out.FileName), true, out.Duration, shownSource);
    encoder_.RemoveTask(index);
    LogError(reason);
    SetupFailed(row, reason, reason);
    return false;
}

void TConversionRun::SetupTask(TFileOption& entry) {
    // The entry counts in entryList_ even when its source cannot be opened; that failed row is
    // named by the entry's planned output.
    TInputOptions in = MakeInputOptions(entry);
    int index = -1;
    const TSourceStreams source = AddProbed(entry, [&] {
        index = encoder_.AddTask(entry.FileName.toStdString(), &in);
        return index >= 0;
    });
    entryList_.push_back(&entry);
    if (index < 0) {
        const QString engineText = FromUtf8(encoder_.LastError());
        const QString error = QStringLiteral("File open Error: ") + engineText;
        LogError(error);
        SetupFailed(AddOutputRow(entry.OutputFileName, true, entry.Duration, entry.FileName), error,
                    ReadFailureReason(entry.FileName, engineText));
        return;
    }
    TOutputOptions out;
    TOutputPlan plan;
    if (!BuildOrRefuse(index, entry, source, out, plan, entry.FileName)) return;
    // Order: plan, then subtitle files, then threads, then one or two passes. Copied text is set
    // only after a successful single pass, when rows_.back() is this task's ready row.
    if (!AddSubtitleInputs(index, entry, plan, in.StartTime, out)) return;
    ApplyThreads(out);
    const TPlannedStream* video = plan.First(TStreamKind::Video);
    if (video && video->Rate.TwoPass) {
        SetupTwoPasses(index, entry, in, out, plan);
    } else if (SetOutputOrFail(index, entry, out)) {
        rows_.back().Copied = CopiedText(plan);
    }
    NoteLeftOut(plan);
}

void TConversionRun::NoteLeftOut(const TOutputPlan& plan) {
    // The note goes on the last row only when that row did not fail; a failed output gives no
    // note.
    if (plan.SubtitlesLeftOut.empty() || rows_.empty() || rows_.back().State == kStateFailed) return;
    rows_.back().Note =
        QStringLiteral("Converted without subtitles: %1.").arg(Clause(FromUtf8(plan.SubtitlesLeftOut)));
    LogInfo(rows_.back().Caption + QStringLiteral(": ") + rows_.back().Note);
}

// Example: video copied and audio encoded gives "video copied"; everything present copied gives
// "copied"; nothing copied gives an empty text.
QString TConversionRun::CopiedText(const TOutputPlan& plan) {
    const bool video = plan.Copies(TStreamKind::Video), audio = plan.Copies(TStreamKind::Audio);
    const bool encoded =
        (plan.First(TStreamKind::Video) && !video) || (plan.First(TStreamKind::Audio) && !audio);
    if (!video && !audio) return QString();
    if (!encoded) return QStringLiteral("copied");
    return video ? QStringLiteral("video copied") : QStringLiteral("audio copied");
}

bool TConversionRun::AddSubtitleInputs(int index, TFileOption& entry, const TOutputPlan& plan, int64_t start,
                                       const TOutputOptions& out) {
    // Side files are checked in plan order, stopping at the first problem; only with none are they
    // added as inputs. Any problem removes the task and leaves a failed row.
    QString problem;
    for (const TPlannedStream& s : plan.Streams)
        if (problem.isEmpty() && s.Origin == TStreamOrigin::SideFile)
            problem = SubtitleFileProblem(s.SideFile);
    if (problem.isEmpty()) problem = AddSideInputs(index, PlanSideInputs(plan), start);
    if (problem.isEmpty()) return true;
    const int row = AddOutputRow(FromUtf8(out.FileName), true, out.Duration, entry.FileName);
    encoder_.RemoveTask(index);
    LogError(QStringLiteral("Subtitle Error: ") + problem);
    SetupFailed(row, problem, problem);
    return false;
}

// Each side file gets the main input's start time, so its subtitles line up with a trimmed source.
// Returns the reason for the first file the engine refuses, or empty.
QString TConversionRun::AddSideInputs(int index, const std::vector<QString>& files, int64_t start) {
    // Soft subtitles from a file are an input of their own.
    for (const QString& file : files) {
        TInputOptions in;
        in.StartTime = start;
        if (!encoder_.AddInputFile(index, file.toStdString(), &in))
            return ReadFailureReason(file, FromUtf8(encoder_.LastError()));
    }
    return QString();
}

QString TConversionRun::PassFolder() {
    // Made on first use and kept for the run. When it cannot be made, it stays null and empty is
    // returned, so a later two-pass output tries again.
    if (!passFolder_) {
        // The process number in the name lets a later start remove what a killed run left.
        passFolder_ = std::make_unique<QTemporaryDir>(
            TOutputLeftovers::WorkFolderTemplate(QDir::tempPath(), "zorbin-passes-"));
        if (!passFolder_->isValid()) {
            LogError(QStringLiteral("Cannot create a work folder for two-pass encoding: ") +
                     passFolder_->errorString());
            passFolder_.reset();
            return QString();
        }
    }
    return passFolder_->path();
}

// The first pass reads the whole source and writes only statistics (its picture, if any, to the
// null muxer); the output's own task follows it and reads them. The task
// added for the output is taken out and added again after the first pass, as tasks start in order.
void TConversionRun::SetupTwoPasses(int index, TFileOption& entry, const TInputOptions& in,
                                    TOutputOptions& out, const TOutputPlan& plan) {
    const QString folder = PassFolder();
    if (folder.isEmpty()) {
        SetOutputOrFail(index, entry, out);  // one pass at the same rate is the next best thing
        return;
    }
    // Numbered by the two-pass outputs set up so far (firstPasses_ + 1), so each output keeps its
    // statistics apart: pass-1, pass-2 and so on.
    const QString log = folder + QStringLiteral("/pass-%1").arg(firstPasses_ + 1);
    // Example for pass 2 with libx264: the options gain "pass=2\r\npasslogfile=<folder>/pass-1".
    // x265 writes its statistics to the log name plus ".x265".
    auto passLines = [&](TOutputOptions& options, int pass) {
        std::string lines = options.ExtOptions;
        if (!lines.empty() && lines.back() != '\n') lines += "\r\n";
        // x265 keeps its own statistics and takes its pass through its parameters.
        if (options.VideoCodec == "libx265")
            lines += "x265-params=pass=" + std::to_string(pass) + ":stats=" + log.toStdString() + ".x265";
        else
            lines += "pass=" + std::to_string(pass) + "\r\npasslogfile=" + log.toStdString();
        options.ExtOptions = lines;
    };
    // The first pass copies the output's options but writes to the work folder under the log name
    // with the real output's suffix, overwriting, without audio.
    TOutputOptions first = out;
    first.FileName = (log + "." + QFileInfo(FromUtf8(out.FileName)).suffix()).toStdString();
    // Some encoders give no picture in a first pass, only statistics: nothing is written.
    first.FileFormat = "null";
    first.OverWrite = true;
    first.DisableAudio = true;
    first.ExtOptions = FirstPassLines(first.ExtOptions, plan);
    passLines(first, 1);
    passLines(out, 2);

    // The first task is replaced by two new tasks on the same source, each with its own copy of
    // the input options; the first pass comes first because tasks start in order.
    encoder_.RemoveTask(index);
    TInputOptions firstIn = in;
    const int firstIndex = encoder_.AddTask(entry.FileName.toStdString(), &firstIn);
    TInputOptions secondIn = in;
    const int secondIndex = firstIndex < 0 ? -1 : encoder_.AddTask(entry.FileName.toStdString(), &secondIn);
    // The output's own pass reads the subtitle files beside the source again.
    const QString sideProblem =
        secondIndex < 0 ? QString() : AddSideInputs(secondIndex, PlanSideInputs(plan), in.StartTime);
    if (!sideProblem.isEmpty()) {
        encoder_.RemoveTask(secondIndex);
        encoder_.RemoveTask(firstIndex);
        LogError(QStringLiteral("Subtitle Error: ") + sideProblem);
        SetupFailed(AddOutputRow(FromUtf8(out.FileName), true, entry.Duration, entry.FileName), sideProblem,
                    sideProblem);
        return;
    }
    // A missing second task or a refused first-pass output removes both tasks and is reported as a
    // read failure with the engine's last error.
    if (secondIndex < 0 || !encoder_.SetOutputFile(firstIndex, first.FileName, &first)) {
        const QString engineText = FromUtf8(encoder_.LastError());
        if (secondIndex >= 0) encoder_.RemoveTask(secondIndex);
        if (firstIndex >= 0) encoder_.RemoveTask(firstIndex);
        const QString error = QStringLiteral("File open Error: ") + engineText;
        LogError(error);
        SetupFailed(AddOutputRow(FromUtf8(out.FileName), true, entry.Duration, entry.FileName), error,
                    ReadFailureReason(entry.FileName, engineText));
        return;
    }
    encoder_.SetTaskFollowsPrevious(secondIndex);
    // Pushed before SetOutputOrFail pushes the second pass's entry, so the pair sits side by side
    // in taskList_; Row -1 is replaced below by the second pass's row.
    taskList_.push_back({-1, FromUtf8(first.FileName), 0, out.Duration, 1, log});
    // On refusal, SetOutputOrFail has already removed the second task and left a failed row; the
    // first pass's entry and task go too.
    if (!SetOutputOrFail(secondIndex, entry, out)) {
        taskList_.pop_back();
        encoder_.RemoveTask(firstIndex);
        return;
    }
    ++firstPasses_;
    TaskProgress& second = taskList_.back();
    second.Pass = 2;
    second.PassLog = log;
    taskList_[taskList_.size() - 2].Row = second.Row;
}

void TConversionRun::RemovePassFiles(const TaskProgress& task, const QString& firstPassOutput) {
    // The first pass's output goes when that pass ends; the statistics go only after the second.
    // "pass-1-*" and "pass-1.*" never match pass-10's files.
    if (!firstPassOutput.isEmpty()) QFile::remove(firstPassOutput);
    if (task.Pass != 2 || task.PassLog.isEmpty()) return;
    const QFileInfo log(task.PassLog);
    for (const QFileInfo& file : QDir(log.path())
                                     .entryInfoList({log.fileName() + "-*", log.fileName() + ".*"},
                                                    QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(file.absoluteFilePath());
}

// The first member that opens creates the task; later ones become its extra inputs. Members that
// fail are logged and left out; joined and described stay parallel, in input order.
void TConversionRun::SetupMergeTask(TRunNode& group) {
    LogInfo(QStringLiteral("[Merge Video]"));
    int index = -1;
    std::vector<const TFileOption*> joined;  // the members that became inputs, in input order
    std::vector<TSourceStreams> described;   // what each of them holds
    for (TRunNode& child : group.Children) {
        if (!child.Entry) continue;
        TInputOptions in = MakeInputOptions(*child.Entry);
        in.KeyFrameStart = false;  // a join that is encoded cuts where the user marked
        const std::string fileName = child.Entry->FileName.toStdString();
        bool ok = false;
        TSourceStreams streams = AddProbed(*child.Entry, [&] {
            if (index < 0) {
                index = encoder_.AddTask(fileName, &in);
                ok = index >= 0;
            } else {
                ok = encoder_.AddInputFile(index, fileName, &in);
            }
            return ok;
        });
        if (ok) {
            joined.push_back(child.Entry);
            described.push_back(std::move(streams));
            LogInfo(QStringLiteral("Success to Load File: ") + child.Entry->FileName);
        } else
            LogError(FromUtf8(encoder_.LastError()));
    }
    TFileOption& entry = *group.Entry;
    entryList_.push_back(&entry);
    const QString firstMember = group.Children.empty() || !group.Children.front().Entry
                                    ? entry.FileName
                                    : group.Children.front().Entry->FileName;
    // No member opened: the failed row shows the first member as source, even when another
    // member's error was the last one.
    if (index < 0) {
        const QString engineText = FromUtf8(encoder_.LastError());
        const int row = AddOutputRow(entry.OutputFileName, true, entry.Duration, firstMember);
        const QString error = QStringLiteral("File open Error: ") + engineText;
        LogError(error);
        SetupFailed(row, error, ReadFailureReason(firstMember, engineText));
        LogInfo(QStringLiteral("[Merge Video]"));
        return;
    }
    TOutputOptions out;
    // A copy join is tried first; otherwise the group is encoded, with one video filter chain per
    // joined member.
    if (SetupJoinCopy(entry, joined, described, out)) {
        if (SetOutputOrFail(index, entry, out)) rows_.back().Copied = QStringLiteral("copied");
        LogInfo(QStringLiteral("[Merge Video]"));
        return;
    }
    SetEncodeParam(entry, out, settings_);
    out.Join = true;
    // Every member keeps its picture and sound, and its own edits.
    out.JoinFill = true;
    for (const TFileOption* member : joined)
        out.JoinVideoFilters.push_back(MemberVideoFilters(entry, *member, out, settings_.WaterMarkRenderer));
    // The task's own video filters are the first member's chain.
    if (!out.JoinVideoFilters.empty()) out.VideoFilters = out.JoinVideoFilters.front();
    ApplyThreads(out);
    SetOutputOrFail(index, entry, out);
    LogInfo(QStringLiteral("[Merge Video]"));
}

// A join whose entry copies and whose parts fit together: the parts' packets follow one another
// with their times made continuous, nothing is encoded. false (out untouched) when it must be
// encoded, with the reason in the log.
bool TConversionRun::SetupJoinCopy(TFileOption& group, const std::vector<const TFileOption*>& joined,
                                   const std::vector<TSourceStreams>& described, TOutputOptions& out) {
    // A copy join needs the entry to copy at least one of video or audio.
    if (!group.CopyVideo && !group.CopyAudio) return false;
    std::string why;
    bool fits = JoinFitsCopy(described, &why);
    for (const TFileOption* member : joined)
        if (fits && MemberNeedsEncoding(*member)) {
            fits = false;
            why = QStringLiteral("\"%1\" has edits of its own")
                      .arg(QFileInfo(member->FileName).fileName())
                      .toStdString();
        }
    // The plan is built as for one plain file, copying everything from the start, on the first
    // member's streams. Any stream not copied, a refusal or an empty plan sends the join to
    // encoding.
    TFileOption whole = group;
    whole.IsMerge = false;
    whole.CopyVideo = whole.CopyAudio = true;
    whole.ClipStart = kNoTime;
    TOutputPlan plan;
    if (fits) {
        plan = BuildOutputPlan(whole, described.front(), "copy", "copy", settings_.Plan);
        for (const TPlannedStream& s : plan.Streams) fits &= s.Action == TStreamAction::Copy;
        if (!plan.Refusal.empty()) why = plan.Refusal;
        fits &= plan.Refusal.empty() && !plan.Streams.empty();
    }
    if (!fits) {
        LogInfo(QStringLiteral("The parts are joined with encoding: ") + QString::fromStdString(why));
        return false;
    }
    TBuilderSettings settings = settings_;
    settings.Source = &described.front();
    SetEncodeParam(whole, out, settings);
    out.Join = true;
    // Packets follow one another unchanged, so no member is filled out, unlike the encoded join.
    out.JoinFill = false;
    LogInfo(QStringLiteral("The parts are joined without encoding: their streams are copied"));
    return true;
}

// The reason is always stored on the row; only the notice to listeners waits while Prepare holds
// notices.
void TConversionRun::SetupFailed(int row, const QString& error, const QString& reason) {
    rows_[row].Reason = reason;
    if (holdNotices_)
        heldFailures_.emplace_back(row, error);
    else if (OnTaskFailed)
        OnTaskFailed(row, error);
}

void TConversionRun::SetRowState(int row, const QString& state) {
    // Rows out of range are ignored, including -1.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_[row].State = state;
    if (OnRowChanged) OnRowChanged(row);
}

void TConversionRun::FFEncoderProgress(PProgressInfo info) {
    if (!info || info->TaskIndex < 0 || info->TaskIndex >= static_cast<int>(taskList_.size())) return;
    TaskProgress& task = taskList_[info->TaskIndex];
    // Both passes of a two-pass output start at Position 0, so the row's start can be announced
    // twice.
    if (task.Position == 0 && OnRowStarted) OnRowStarted(task.Row);
    task.Position = info->CurrentDuration;
    // Example: a first pass at 60% shows 30%, a second pass at 60% shows 80%. Only while current
    // is below total, so 100% is never shown; the end handler sets the finished state.
    if (info->TotalDuration > 0 && info->CurrentDuration < info->TotalDuration) {
        int64_t percent = info->CurrentDuration * 100 / info->TotalDuration;
        // The two passes of one output share its row: the first fills its first half.
        if (task.Pass == 1) percent /= 2;
        if (task.Pass == 2) percent = 50 + percent / 2;
        SetRowState(task.Row, QString::number(percent) + "%");
    }
    if (OnTaskProgress) OnTaskProgress(task.Row, *info);
}

void TConversionRun::FFEncoderTerminate(const TTerminateInfo& info) {
    const bool known = info.TaskIndex >= 0 && info.TaskIndex < static_cast<int>(taskList_.size());
    // Each pass removes its own files when it ends: the first its output, the second the
    // statistics.
    if (known && taskList_[info.TaskIndex].Pass != 0) {
        TaskProgress& task = taskList_[info.TaskIndex];
        RemovePassFiles(task, task.Pass == 1 ? FromUtf8(info.OutputFile) : QString());
        // A second pass after a failed first one fails for want of statistics: the row already
        // tells the first pass's reason and counts once.
        if (task.Pass == 2 && info.Exception && rows_[task.Row].State == kStateFailed) {
            if (OnTaskEnded) OnTaskEnded(info.TaskIndex, false);
            return;
        }
        // A first pass that ended without error only moves the row to 50% when finished; counters
        // stay, as the output task still follows.
        if (task.Pass == 1 && !info.Exception) {
            if (info.Finished) SetRowState(task.Row, QStringLiteral("50%"));
            // Ended, but the output is not there yet: never "finished" to those who listen.
            if (OnTaskEnded) OnTaskEnded(info.TaskIndex, false);
            return;
        }
    }
    // A failed first pass lands here and counts as failed once; its second pass then returns early
    // above. A disk-full text gets the task's output in the reason, anything else the row's
    // source.
    if (info.Exception) {
        const QString engineText = FromUtf8(info.ExceptionMsg);
        LogError(engineText);
        if (known) {
            TOutputRow& row = rows_[taskList_[info.TaskIndex].Row];
            row.Reason = engineText.contains(kDiskFullText)
                             ? DiskFullReason(taskList_[info.TaskIndex].OutputFile, engineText)
                             : RunFailureReason(row.Source, engineText);
        }
        if (OnTaskFailed) OnTaskFailed(known ? taskList_[info.TaskIndex].Row : -1, engineText);
        if (info.TaskIndex >= 0) {
            if (known) {
                SetRowState(taskList_[info.TaskIndex].Row, kStateFailed);
                if (OnTaskEnded) OnTaskEnded(info.TaskIndex, false);
            }
            anyTaskFailed_ = true;
            ++failedCount_;
            UpdateCounters();
        }
        return;
    }
    // A negative index marks the batch's end. Example: 3 entries with one two-pass output give 4
    // taskList_ entries, 3 + 1 = 4, so 1; any entry left without a task gives 0.
    if (info.TaskIndex < 0) {
        batchParam_ = entryList_.size() + firstPasses_ == taskList_.size() ? 1 : 0;
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kBatchFinishedMessage)));
        return;
    }
    if (!info.Finished) {  // stopped on request: a partial output is only ever kept as incomplete
        if (!info.WarningMsg.empty()) {
            LogInfo(FromUtf8(info.WarningMsg));
            if (OnTaskWarning)
                OnTaskWarning(known ? taskList_[info.TaskIndex].Row : -1, FromUtf8(info.WarningMsg));
        }
        if (known && OnTaskEnded) OnTaskEnded(info.TaskIndex, false);
        return;
    }
    if (known) {
        TaskProgress& task = taskList_[info.TaskIndex];
        const QString placed = FromUtf8(info.OutputFile);
        // The name was taken after the task was set up (the output got the next free number), or
        // the folder was moved (the engine's warning says so).
        if (!placed.isEmpty() && placed != task.OutputFile) {
            // A new folder with the same file name only updates the row; a new file name is also
            // told as a warning.
            if (QFileInfo(placed).fileName() != QFileInfo(task.OutputFile).fileName()) {
                const QString note =
                    task.OutputFile + QStringLiteral(" was taken meanwhile; the output is ") + placed;
                LogInfo(note);
                if (OnTaskWarning) OnTaskWarning(task.Row, note);
            }
            // The reservation moves to the placed name, and the row and task follow it, so later
            // lookups use the real output.
            reservations_.Placed(task.OutputFile, placed);
            task.OutputFile = placed;
            rows_[task.Row].Caption = QFileInfo(placed).fileName();
        }
        // The date is set after the output's final name is known and before the row turns
        // finished.
        if (settings_.KeepSourceDate) KeepSourceDate(rows_[task.Row].Source, task.OutputFile);
        SetRowState(task.Row, kStateFinished);
        if (OnTaskEnded) OnTaskEnded(info.TaskIndex, true);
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
    // While a quit question is open, the end is kept in finishHeld_; CancelQuit posts it again,
    // and Quit drops it.
    if (quitAsked_) {  // handled once the quit question has been answered
        finishHeld_ = true;
        return true;
    }
    batchFinished_ = true;
    LogInfo(QStringLiteral("Convert completed"));
    if (OnBatchFinished) OnBatchFinished(batchParam_);
    return true;
}

void TConversionRun::Pause() {
    // Guarded by paused_, so repeated calls reach the encoder only once.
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
    quitAsked_ = true;
    // Pauses only a running batch and remembers doing so, so that CancelQuit resumes only what it
    // paused itself.
    pausedForQuit_ = !paused_;
    if (pausedForQuit_) Pause();
}

void TConversionRun::CancelQuit() {
    if (pausedForQuit_) Resume();
    pausedForQuit_ = false;
    quitAsked_ = false;
    if (finishHeld_) {
        finishHeld_ = false;
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kBatchFinishedMessage)));
    }
}

void TConversionRun::Quit() {
    quitAsked_ = false;
    finishHeld_ = false;  // the user chose to quit: the end of the batch is not reported
    // Handlers go before Stop, so the stopped tasks' end events never reach this run; their notes
    // are read from the encoder instead.
    DetachHandlers();
    // Stopping also wakes paused workers so that they can end.
    encoder_.Stop(true);
    // What the stopped tasks left (incomplete outputs) is told here: their events no longer come.
    quitNotes_.clear();
    for (int index = 0; index < static_cast<int>(taskList_.size()) && index < encoder_.TasksCount();
         ++index) {
        // Finished rows and first passes are skipped: a first pass leaves only statistics. The
        // loop also stops at the encoder's task count.
        if (rows_[taskList_[index].Row].State == kStateFinished || taskList_[index].Pass == 1) continue;
        const QString note = FromUtf8(encoder_.TaskWarning(index));
        if (note.isEmpty()) continue;
        LogInfo(note);
        quitNotes_ << note;
    }
    // The stopped tasks are done with their statistics.
    passFolder_.reset();
    LogInfo(QStringLiteral("Exit Convert"));
}
