/*
 * Runs a batch of transcoding tasks. Each task is a TFFmpeg job that receives its inputs and
 * outputs while the encoder is idle. StartTask then runs the jobs either one after another on the
 * calling thread, or with up to n running at once. Job callbacks come back through the lambdas set
 * in NewJob to the Do* methods. Each of these copies the current handler under handlerLock_, and
 * the progress, preview, probe and terminate events can be marshalled to the main thread by
 * Trigger. terminateLock_ guards the scheduling state. Each job's termination passes through
 * DoTerminate, which frees a slot, starts the next task or ends the batch, and hands the record
 * over directly or through the delivery object; a closing record with task index -1 comes last.
 */
#include "engine/encoder/FFEncoder.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "engine/core/EngineError.h"
#include "engine/core/FFLoader.h"
#include "engine/core/FFLogger.h"
#include "engine/core/MainThread.h"
#include "engine/encoder/TerminateDelivery.h"
#include "engine/job/FFmpeg.h"
#include "engine/job/OutputTarget.h"

namespace {
// Tasks (the first ones added) and inputs per task whose probed files stay open until the run.
constexpr int kKeptOpenTasks = 2;
// AddInput compares against these two: with 2 and 8, only tasks 0 and 1 keep their inputs open,
// and only while their job holds fewer than 8 inputs.
constexpr int kKeptOpenInputs = 8;

// The handler as it is now (the main thread may have detached it while the call was queued).
template <class Handler>
Handler Current(std::mutex& lock, const Handler& member) {
    // The handler is copied under the lock and the copy is returned, so a concurrent setter or
    // DetachHandlers cannot free the function while the caller is running it.
    std::lock_guard guard(lock);
    return member;
}
}  // namespace

// The delivery object is handed a callback that passes each record and its closing flag to
// DeliverTerminate.
TCustomEncoder::TCustomEncoder()
    : terminateDelivery_(std::make_unique<TTerminateDelivery>(
          [this](const TTerminateInfo& info, bool closing) { DeliverTerminate(info, closing); })) {}

// Handlers are detached first, so later events find no handler. No further task may start after
// that. The jobs are then stopped and destroyed while the delivery object still exists, and it is
// shut down last.
TCustomEncoder::~TCustomEncoder() {
    DetachHandlers();
    {
        std::lock_guard guard(terminateLock_);
        stopping_ = true;
        tasksToStart_ = 0;
    }
    // Jobs still running marshal events to the main thread; their Stop keeps it dispatching.
    for (auto& task : tasks_) task->Stop(true);
    tasks_.clear();
    terminateDelivery_->Shutdown();
}

// ---- library and state ----

bool TCustomEncoder::LoadAVLib(const std::string& folder) {
    TFFLoader& loader = TFFLoader::Instance();
    loader.SetLibraryFolder(folder);
    // On failure the loader's own error text becomes this encoder's last error.
    if (loader.LoadLibraries(AllLibraries)) return true;
    lastError_ = loader.LastLoadError();
    return false;
}

bool TCustomEncoder::AVLibLoaded() const { return TFFLoader::Instance().LibrariesLoaded(AllLibraries); }

// ---- task operations ----

void TCustomEncoder::CheckNotWorking(const char* operation) const {
    // The task list and the batch setup change only between runs; StartTask sets working_.
    if (working_) throw EEngineError(FormatText("Cannot %s while working.", operation));
}

TFFmpeg& TCustomEncoder::Task(int taskIndex) {
    // A bad index throws std::out_of_range, whereas the Add and Set methods report their failures
    // by returning false.
    if (taskIndex < 0 || taskIndex >= TasksCount())
        throw std::out_of_range(FormatText("List index out of bounds (%d)", taskIndex));
    return *tasks_[taskIndex];
}

int TCustomEncoder::IndexOf(const TCustomFFmpeg& job) const {
    // Searches tasks_ linearly by address. It returns -1 for a job not in tasks_, which is the
    // case while AddTask is still probing its new job.
    for (size_t i = 0; i < tasks_.size(); ++i)
        if (static_cast<const TCustomFFmpeg*>(tasks_[i].get()) == &job) return static_cast<int>(i);
    return -1;
}

// Always returns false, so callers can return Fail(...) directly. logged is true when the job has
// already written the message to the log.
bool TCustomEncoder::Fail(const std::string& message, bool logged) {
    lastError_ = message;
    if (!logged) TFFLogger::Instance().Log(this, llError, message);
    return false;
}

std::unique_ptr<TFFmpeg> TCustomEncoder::NewJob() {
    // Every job gets the same limits, verbosity and I/O time-out. Each callback captures this and
    // forwards to a Do* method, which is why the destructor stops and destroys every job.
    auto job = std::make_unique<TFFmpeg>();
    job->SetMaxInputFiles(kMaxTaskFiles);
    job->SetMaxOutputFiles(kMaxTaskFiles);
    job->SetUnrecognizedOptionIsError(true);
    job->SetVerbosity(kTaskVerbosity);
    job->SetIOTimeout(kTaskIOTimeout);
    job->SetPreviewFlags(preview_, previewBitmap_);
    TJobCallbacks& callbacks = job->Callbacks();
    callbacks.OnProgress = [this](TCustomFFmpeg& j, const TProgressInfo& info) { DoProgress(j, info); };
    callbacks.OnPreviewBitmap = [this](TCustomFFmpeg& j, const TPreviewInfo& info) {
        DoPreviewBitmap(j, info);
    };
    callbacks.OnTerminate = [this](TCustomFFmpeg& j) { DoTerminate(j); };
    callbacks.OnBeforeFindStreamInfo = [this](TCustomFFmpeg& j, AVFormatContext* context) {
        DoBeforeFindStreamInfo(j, context);
    };
    callbacks.OnInputProbed = [this](TCustomFFmpeg&, const AVFormatContext& context) {
        if (auto handler = Current(handlerLock_, onInputProbed_)) handler(context);
    };
    callbacks.OnVideoInputHook = [this](TCustomFFmpeg& j, THookInfo& info) { DoVideoInputHook(j, info); };
    callbacks.OnVideoOutputHook = [this](TCustomFFmpeg& j, THookInfo& info) { DoVideoOutputHook(j, info); };
    callbacks.OnFrameInputHook = [this](TCustomFFmpeg& j, TFrameHookInfo& info) {
        DoFrameInputHook(j, info);
    };
    callbacks.OnFrameOutputHook = [this](TCustomFFmpeg& j, TFrameHookInfo& info) {
        DoFrameOutputHook(j, info);
    };
    callbacks.OnAudioHook = [this](TCustomFFmpeg& j, int64_t pts, uint8_t* sample, int size, int sampleRate,
                                   int channels, int sampleFormat) {
        DoAudioHook(j, pts, sample, size, sampleRate, channels, sampleFormat);
    };
    return job;
}

bool TCustomEncoder::AddInput(TFFmpeg& job, const std::string& fileName, TInputOptions* options) {
    TInputOptions defaults;
    try {
        // An earlier task's result must not be read while it may be replaced.
        const TFileIdentity input = FileIdentityOf(fileName, false);
        // When the identity of input is unknown, the check is skipped. Otherwise every path any
        // existing task writes is compared by identity, including the job's own outputs when
        // AddInputFile extends a task that is already listed.
        for (int t = 0; t < TasksCount() && input.Known; ++t)
            for (const std::string& path : tasks_[t]->OutputPaths())
                if (input == FileIdentityOf(path, false))
                    return Fail(FormatText("%s: the file is the output of task %d", fileName.c_str(), t));
        job.ApplyInputOptions(options ? *options : defaults, fileName);
        // The first tasks start as soon as the batch is set up: their probe serves the run.
        const int index = IndexOf(job) >= 0 ? IndexOf(job) : TasksCount();
        job.SetKeepInputsOpen(index < kKeptOpenTasks && job.InputFilesCount() < kKeptOpenInputs);
        if (!job.OpenInput(fileName)) return Fail(job.LastError(), true);  // the job logged it
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return true;
}

int TCustomEncoder::AddTask(const std::string& fileName, TInputOptions* options) {
    CheckNotWorking("AddTask");
    std::unique_ptr<TFFmpeg> job = NewJob();
    // On failure the job is destroyed with its unique_ptr and the list is unchanged, so a returned
    // index is always the new last one.
    if (!AddInput(*job, fileName, options)) return -1;
    tasks_.push_back(std::move(job));
    return TasksCount() - 1;
}

bool TCustomEncoder::AddInputFile(int taskIndex, const std::string& fileName, TInputOptions* options) {
    CheckNotWorking("AddInputFile");
    TFFmpeg& job = Task(taskIndex);
    // A job that already holds its maximum is refused before any file is examined.
    if (job.InputFilesCount() >= job.MaxInputFiles())
        return Fail(FormatText("max input files %d reached", job.MaxInputFiles()));
    return AddInput(job, fileName, options);
}

bool TCustomEncoder::SetOutputFile(int taskIndex, const std::string& fileName, TOutputOptions* options) {
    CheckNotWorking("SetOutputFile");
    TFFmpeg& job = Task(taskIndex);
    if (job.OutputFilesCount() >= job.MaxOutputFiles())
        return Fail(FormatText("max output files %d reached", job.MaxOutputFiles()));
    TOutputOptions defaults;
    TOutputOptions& record = options ? *options : defaults;
    try {
        // A task never writes a source or the result of another task of this batch.
        const TFileIdentity output = FileIdentityOf(fileName, false);
        const std::string path = TOutputTarget::CanonicalPath(TOutputTarget::LocalPath(fileName));
        for (int t = 0; t < TasksCount(); ++t) {
            for (const TFileIdentity& input : tasks_[t]->InputIdentities())
                if (output == input)
                    return Fail(
                        FormatText("%s: the output is the same file as an input of task %d; a source is "
                                   "never written to",
                                   fileName.c_str(), t));
            for (const std::string& other : tasks_[t]->OutputPaths())
                if (!path.empty() && TOutputTarget::CanonicalPath(other) == path)
                    return Fail(
                        FormatText("%s: task %d writes a file of that name already", fileName.c_str(), t));
        }
        job.ApplyOutputOptions(record, fileName);
        if (job.OpenOutput(fileName, record.Join) < 0)
            return Fail(job.LastError(), true);  // the job logged it
        job.ApplyExtraStreams(record);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return true;
}

void TCustomEncoder::RemoveTask(int taskIndex) {
    CheckNotWorking("RemoveTask");
    // Task throws for a bad index before anything is erased. The custom start order is dropped
    // because every index after the removed task shifts down by one.
    Task(taskIndex);  // range check first
    followers_.erase(tasks_[taskIndex].get());
    tasks_.erase(tasks_.begin() + taskIndex);
    startOrder_.clear();
}

void TCustomEncoder::SetTaskFollowsPrevious(int taskIndex) {
    CheckNotWorking("SetTaskFollowsPrevious");
    // Marking task 0 has no effect, because RunOrder and TakeNextTask apply the follow rule only
    // to indexes above 0.
    followers_.insert(&Task(taskIndex));
}

// ---- starting ----

void TCustomEncoder::StartTask(int n) {
    CheckNotWorking("StartTask");
    {
        std::lock_guard guard(terminateLock_);
        // This state is reset under terminateLock_ because DoTerminate, running on job threads,
        // reads and changes the same fields.
        terminatedCount_ = 0;
        nextIndex_ = 0;
        tasksToStart_ = TasksCount();
        runOrder_ = RunOrder();
        terminated_.clear();
        allDone_ = false;
        // n <= 0 selects the synchronous run on the calling thread; a positive n is the number of
        // tasks allowed to run at once.
        async_ = n > 0;
        working_ = true;
        paused_ = false;
        stopping_ = false;
        terminateDelivered_ = false;
        startThread_ = std::this_thread::get_id();
    }
    if (async_) {
        std::lock_guard guard(terminateLock_);
        // An empty asynchronous batch ends at once with only the closing record.
        if (TasksCount() == 0) {
            BatchDone();
            return;
        }
        freeSlots_ = n;
        FillSlots();
        return;
    }
    // Synchronous: the lock is not held while a task runs, so that a Stop from one of its event
    // handlers can hand the unstarted tasks' terminations over meanwhile.
    TFFmpeg* job = nullptr;
    while (TakeNextTask(job)) RunTask(*job);
    // This is reached whether the loop ran out or Stop cut it short; the batch closes only after
    // every task has counted a termination.
    FinishSynchronousBatch();
}

void TCustomEncoder::SetStartOrder(std::vector<int> order) {
    CheckNotWorking("SetStartOrder");
    // Any out-of-range or repeated index discards the whole order, so RunOrder falls back to index
    // order. A shorter order is stored, but RunOrder ignores it because it uses an order only when
    // its size matches the task list. Example: with 3 tasks, {2,0,2} becomes empty, and {2,0} is
    // stored but unused.
    std::vector<bool> seen(tasks_.size(), false);
    for (const int index : order) {
        if (index < 0 || index >= TasksCount() || seen[index]) {
            order.clear();
            break;
        }
        seen[index] = true;
    }
    startOrder_ = std::move(order);
}

bool TCustomEncoder::TakeNextTask(TFFmpeg*& job) {
    std::lock_guard guard(terminateLock_);
    // Nothing starts once Stop has set stopping_ or every task has been taken.
    if (tasksToStart_ <= 0 || stopping_) return false;
    // runOrder_ holds each index once, so nextIndex_ and tasksToStart_ move in step. In an
    // asynchronous batch a follower, and everything after it in runOrder_, waits until the task
    // just before it by index has terminated; DoTerminate calls FillSlots again when a slot frees.
    const int index = runOrder_[nextIndex_];
    // One after the other (synchronously) every task follows the one before it anyway.
    if (async_ && index > 0 && followers_.count(tasks_[index].get()) &&
        !terminated_.count(static_cast<const TCustomFFmpeg*>(tasks_[index - 1].get())))
        return false;
    --tasksToStart_;
    ++nextIndex_;
    job = tasks_[index].get();
    return true;
}

std::vector<int> TCustomEncoder::RunOrder() const {
    std::vector<int> order;
    const int count = TasksCount();
    // startOrder_ is used only when it names every task; after AddTask grows the list, plain index
    // order is used.
    for (int i = 0; i < count; ++i) order.push_back(startOrder_.size() == tasks_.size() ? startOrder_[i] : i);
    // A task that follows another comes right after it, whatever the start order says: it could
    // never start before it, and must not hold back the tasks between them.
    std::vector<int> run;
    for (int index : order) {
        // Example: four tasks, task 2 follows task 1, start order {2,3,0,1}. Task 2 is skipped,
        // then 3 and 0 are placed, then 1 and its follower 2, giving {3,0,1,2}.
        if (index > 0 && followers_.count(tasks_[index].get())) continue;
        run.push_back(index);
        for (int next = index + 1; next < count && followers_.count(tasks_[next].get()); ++next)
            run.push_back(next);
    }
    return run;
}

void TCustomEncoder::FillSlots() {
    TFFmpeg* job = nullptr;
    // Its callers hold terminateLock_. A job that fails to start terminates inside RunTask, and
    // that DoTerminate gives back the slot and may call FillSlots again from within this loop.
    while (freeSlots_ > 0 && TakeNextTask(job)) {
        --freeSlots_;
        // A task that cannot start terminates inside RunTask and gives its slot back.
        RunTask(*job);
    }
}

void TCustomEncoder::RunTask(TFFmpeg& job) {
    // The interval kept in milliseconds is passed multiplied by 1000; for example, 500 becomes
    // 500000.
    job.SetProgressInterval(static_cast<int64_t>(progressInterval_) * 1000);
    {
        // A picture hook without a handler would only cost a lossless-looking round trip through
        // a bitmap, so the task calls only the hooks that are assigned when it starts.
        std::lock_guard handlers(handlerLock_);
        TJobCallbacks& callbacks = job.Callbacks();
        // Nothing sets these callbacks again, so a hook handler assigned after a task started
        // without one is never called for that task, not even when the task runs in a later batch.
        if (!onVideoInputHook_) callbacks.OnVideoInputHook = nullptr;
        if (!onVideoOutputHook_) callbacks.OnVideoOutputHook = nullptr;
        if (!onFrameInputHook_) callbacks.OnFrameInputHook = nullptr;
        if (!onFrameOutputHook_) callbacks.OnFrameOutputHook = nullptr;
        job.SetPreviewerFactory(previewerFactory_);
    }
    // A job that cannot start terminates inside Start; DoTerminate then carries on.
    if (job.Start(async_, threadPriority_)) {
        // A task started while the batch is paused stays suspended until Resume.
        if (!paused_) job.ResumeWorker();
    }
}

void TCustomEncoder::FinishSynchronousBatch() {
    // Tasks stopped before they started terminate on helper threads; their records go through
    // the delivery thread. The closing record follows all of them.
    const bool mainThread = IsMainThread();
    // Polls every 2 ms until every task has counted a termination and the delivery object is idle.
    // On the main thread it serves events meanwhile, so that calls Trigger marshals there can
    // complete.
    for (;;) {
        bool done;
        {
            std::lock_guard guard(terminateLock_);
            done = terminatedCount_ >= TasksCount() && terminateDelivery_->Idle();
        }
        if (done) break;
        if (mainThread) ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The closing record goes out on this thread rather than through the delivery object, and only
    // when a terminate handler is assigned; allDone_ is set either way.
    if (Current(handlerLock_, onTerminate_))
        DeliverTerminate(TTerminateInfo{-1, true, false, std::string(), std::string(), std::string()}, true);
    allDone_ = true;
}

// ---- termination ----

void TCustomEncoder::DoTerminate(TCustomFFmpeg& job) {
    // Runs on whatever thread the job terminates on, including the thread that started it when the
    // job fails inside Start.
    std::unique_lock guard(terminateLock_);
    terminateDelivered_ = true;
    bool assigned;
    {
        std::lock_guard handlers(handlerLock_);
        assigned = static_cast<bool>(onTerminate_);
    }
    TTerminateInfo info;
    bool deliverHere = false;
    // The record is built only when a handler is assigned; the counts and slots below change
    // either way.
    if (assigned) {
        info.TaskIndex = IndexOf(job);
        info.Finished = job.Finished();
        info.Exception = job.Failed();
        info.ExceptionMsg = job.FailureText();
        info.WarningMsg = job.WarningText();
        if (info.Finished) {
            const std::vector<std::string> outputs = job.PlacedOutputs();
            if (!outputs.empty()) info.OutputFile = outputs.front();
        }
        // The record is delivered on this thread only during a synchronous batch on the thread
        // that started it. Every other record is queued, and terminateDelivered_ stays false until
        // DeliverTerminate has run for it.
        if (async_ || !working_ || std::this_thread::get_id() != startThread_) {
            terminateDelivered_ = false;
            terminateDelivery_->Push(info);
        } else {
            deliverHere = true;
        }
    }
    ++terminatedCount_;
    terminated_.insert(&job);
    // Each termination gives its slot back. Once nothing is left to start and all tasks have
    // terminated, the batch ends; otherwise the slot is refilled unless Stop was called. Example:
    // with n = 2 and four tasks, 0 and 1 start, the end of 0 starts 2, the end of 1 starts 3, and
    // the fourth termination calls BatchDone.
    if (async_ && working_) {
        ++freeSlots_;
        if (tasksToStart_ <= 0 && terminatedCount_ >= TasksCount())
            BatchDone();
        else if (tasksToStart_ > 0 && !stopping_)
            FillSlots();
    }
    guard.unlock();
    // Outside the lock: the handler may call Stop, whose unstarted tasks terminate on other threads.
    if (deliverHere) DeliverTerminate(info, false);
}

// Called with terminateLock_ held. With a terminate handler, the closing record is queued behind
// the tasks' records and allDone_ is set when it is delivered; without one the batch is done at
// once.
void TCustomEncoder::BatchDone() {
    bool assigned;
    {
        std::lock_guard handlers(handlerLock_);
        assigned = static_cast<bool>(onTerminate_);
    }
    if (assigned)
        terminateDelivery_->Push(TTerminateInfo{-1, true, false, std::string(), std::string(), std::string()},
                                 true);
    else
        allDone_ = true;
}

void TCustomEncoder::DeliverTerminate(const TTerminateInfo& info, bool closing) {
    // Trigger may run the handler on the main thread and wait; CallInMainThread rethrows an
    // exception from there, and it is only logged here.
    try {
        // info is captured by reference because Trigger returns only after the handler has run.
        Trigger([this, &info] {
            TTerminateEvent handler;
            {
                std::lock_guard handlers(handlerLock_);
                handler = onTerminate_;
            }
            if (handler) handler(this, info);
        });
    } catch (const std::exception& e) {
        // The batch goes on whatever a handler did; its failure is reported, not passed on.
        TFFLogger::Instance().Log(this, llError, e.what());
    }
    // Set even when the handler threw or none was assigned; a closing record also marks the batch
    // done.
    terminateDelivered_ = true;
    if (closing) allDone_ = true;
}

// ---- run control ----

void TCustomEncoder::Pause() {
    // RunTask reads paused_, so a task that starts after this call stays suspended too.
    std::lock_guard guard(terminateLock_);
    if (!working_ || paused_) return;
    for (auto& task : tasks_)
        if (task->Running() && task->HasWorker() && !task->WorkerSuspended()) task->SuspendWorker();
    paused_ = true;
}

void TCustomEncoder::Resume() {
    std::lock_guard guard(terminateLock_);
    if (!working_ || !paused_) return;
    // Every running job with a worker is resumed, whether or not Pause suspended it.
    for (auto& task : tasks_)
        if (task->Running() && task->HasWorker()) task->ResumeWorker();
    paused_ = false;
}

std::string TCustomEncoder::TaskWarning(int taskIndex) const {
    // An out-of-range index gives an empty text instead of throwing as Task does.
    if (taskIndex < 0 || taskIndex >= TasksCount()) return std::string();
    return tasks_[taskIndex]->WarningText();
}

void TCustomEncoder::Stop(bool wait) {
    {
        std::lock_guard guard(terminateLock_);
        // stopping_ and tasksToStart_ are set even when no batch runs; StartTask resets both for
        // the next run.
        stopping_ = true;
        tasksToStart_ = 0;
        if (!working_) return;
        paused_ = false;  // stopping resumes suspended workers so that they can end
    }
    // Not under the lock: the stopped tasks terminate on their own threads through DoTerminate.
    for (auto& task : tasks_) task->Stop(wait);
}

// ---- properties ----

void TCustomEncoder::SetPreview(bool value) {
    // Jobs that already exist get the new flag, and NewJob gives later jobs the stored value.
    for (auto& task : tasks_) task->SetPreviewFlags(value, previewBitmap_);
    preview_ = value;
}

void TCustomEncoder::SetPreviewBitmap(bool value) {
    for (auto& task : tasks_) task->SetPreviewFlags(preview_, value);
    previewBitmap_ = value;
}

void TCustomEncoder::SetProgressInterval(int milliseconds) {
    // Any value at or below the minimum becomes the minimum.
    progressInterval_ = milliseconds <= kMinProgressInterval ? kMinProgressInterval : milliseconds;
}

// ---- events ----

#define ZORBIN_SET_HANDLER(Name, Type, member)     \
    void TCustomEncoder::Set##Name(Type handler) { \
        std::lock_guard handlers(handlerLock_);    \
        member = std::move(handler);               \
    }
// Each setter replaces its handler under handlerLock_, so the change reaches the next event whose
// Do* method copies the handler through Current.
ZORBIN_SET_HANDLER(OnProgress, TProgressEvent, onProgress_)
ZORBIN_SET_HANDLER(OnTerminate, TTerminateEvent, onTerminate_)
ZORBIN_SET_HANDLER(OnPreviewBitmap, TPreviewBitmapEvent, onPreviewBitmap_)
ZORBIN_SET_HANDLER(OnVideoInputHook, TVideoHookEvent, onVideoInputHook_)
ZORBIN_SET_HANDLER(OnVideoOutputHook, TVideoHookEvent, onVideoOutputHook_)
ZORBIN_SET_HANDLER(OnFrameInputHook, TFrameHookEvent, onFrameInputHook_)
ZORBIN_SET_HANDLER(OnFrameOutputHook, TFrameHookEvent, onFrameOutputHook_)
ZORBIN_SET_HANDLER(OnAudioHook, TAudioHookEvent, onAudioHook_)
ZORBIN_SET_HANDLER(OnBeforeFindStreamInfo, TBeforeFindStreamInfoEvent, onBeforeFindStreamInfo_)
ZORBIN_SET_HANDLER(OnInputProbed, TInputProbedEvent, onInputProbed_)
ZORBIN_SET_HANDLER(PreviewerFactory, TPreviewerFactory, previewerFactory_)
#undef ZORBIN_SET_HANDLER

void TCustomEncoder::DetachHandlers() {
    // previewerFactory_ is left as it is; only the event handlers are cleared.
    std::lock_guard handlers(handlerLock_);
    onProgress_ = nullptr;
    onTerminate_ = nullptr;
    onPreviewBitmap_ = nullptr;
    onVideoInputHook_ = nullptr;
    onVideoOutputHook_ = nullptr;
    onFrameInputHook_ = nullptr;
    onFrameOutputHook_ = nullptr;
    onAudioHook_ = nullptr;
    onBeforeFindStreamInfo_ = nullptr;
    onInputProbed_ = nullptr;
}

// When triggerInMainThread_ is off, handlers run on the job's thread. When it is on, they run on
// the main thread and the job's thread waits for them.
void TCustomEncoder::Trigger(const std::function<void()>& proc) {
    if (triggerInMainThread_ && !IsMainThread())
        CallInMainThread(proc);
    else
        proc();
}

void TCustomEncoder::DoProgress(TCustomFFmpeg& job, const TProgressInfo& info) {
    // progressLock_ is held until the handler returns, so one shared progressInfo_ serves every
    // job, one event at a time, and the handler receives a pointer to it.
    if (!Current(handlerLock_, onProgress_)) return;
    std::lock_guard guard(progressLock_);
    progressInfo_ = info;
    progressInfo_.TaskIndex = IndexOf(job);
    Trigger([this] {
        if (auto handler = Current(handlerLock_, onProgress_)) handler(this, &progressInfo_);
    });
}

void TCustomEncoder::DoPreviewBitmap(TCustomFFmpeg& job, const TPreviewInfo& info) {
    if (!Current(handlerLock_, onPreviewBitmap_)) return;
    std::lock_guard guard(previewBitmapLock_);
    // As with progress, one shared previewInfo_ record is filled and passed on under its own lock.
    previewInfo_ = info;
    previewInfo_.TaskIndex = IndexOf(job);
    Trigger([this] {
        if (auto handler = Current(handlerLock_, onPreviewBitmap_)) handler(this, previewInfo_);
    });
}

void TCustomEncoder::DoBeforeFindStreamInfo(TCustomFFmpeg& job, AVFormatContext* context) {
    if (!Current(handlerLock_, onBeforeFindStreamInfo_)) return;
    // The lock serialises probe events from jobs that open files at the same time; the context
    // pointer is passed through unchanged.
    std::lock_guard guard(beforeFindStreamInfoLock_);
    Trigger([this, &job, context] {
        if (auto handler = Current(handlerLock_, onBeforeFindStreamInfo_)) handler(&job, context);
    });
}

// Hooks run on the job's thread, never marshalled: they see every picture and must be quick.
namespace {
void CallVideoHook(TCustomEncoder* sender, const TVideoHookEvent& handler, std::mutex& lock,
                   THookInfo& record, THookInfo& info, int taskIndex) {
    std::lock_guard guard(lock);
    // The handler works on a shared copy that carries the task index. Only Update and StopHook are
    // copied back to the job's record, so other fields it changes do not reach the job.
    record = info;
    record.TaskIndex = taskIndex;
    handler(sender, &record);
    info.Update = record.Update;
    info.StopHook = record.StopHook;
}
void CallFrameHook(TCustomEncoder* sender, const TFrameHookEvent& handler, std::mutex& lock,
                   TFrameHookInfo& record, const TFrameHookInfo& info, int taskIndex) {
    std::lock_guard guard(lock);
    record = info;
    record.TaskIndex = taskIndex;
    // Nothing is copied back: the job's info is const here, so the handler's changes stay in the
    // shared record.
    handler(sender, &record);
}
}  // namespace

void TCustomEncoder::DoVideoInputHook(TCustomFFmpeg& job, THookInfo& info) {
    // IndexOf is linear in the number of tasks and runs for every picture.
    if (auto handler = Current(handlerLock_, onVideoInputHook_))
        CallVideoHook(this, handler, videoHookLock_, hookInfo_, info, IndexOf(job));
}

void TCustomEncoder::DoVideoOutputHook(TCustomFFmpeg& job, THookInfo& info) {
    if (auto handler = Current(handlerLock_, onVideoOutputHook_))
        CallVideoHook(this, handler, videoHookLock_, hookInfo_, info, IndexOf(job));
}

void TCustomEncoder::DoFrameInputHook(TCustomFFmpeg& job, TFrameHookInfo& info) {
    if (auto handler = Current(handlerLock_, onFrameInputHook_))
        CallFrameHook(this, handler, frameHookLock_, frameHookInfo_, info, IndexOf(job));
}

void TCustomEncoder::DoFrameOutputHook(TCustomFFmpeg& job, TFrameHookInfo& info) {
    if (auto handler = Current(handlerLock_, onFrameOutputHook_))
        CallFrameHook(this, handler, frameHookLock_, frameHookInfo_, info, IndexOf(job));
}

void TCustomEncoder::DoAudioHook(TCustomFFmpeg& job, int64_t pts, uint8_t* sample, int size, int sampleRate,
                                 int channels, int sampleFormat) {
    if (auto handler = Current(handlerLock_, onAudioHook_)) {
        std::lock_guard guard(audioHookLock_);
        // Audio calls are serialised by audioHookLock_ and receive the task index as an argument
        // rather than in a record.
        handler(this, IndexOf(job), pts, sample, size, sampleRate, channels, sampleFormat);
    }
}
