/*
 * Runs one transcoding job and controls its life. Start checks that the job has inputs and
 * outputs, then runs Run either in the caller's thread or on a worker that begins suspended and
 * waits at CheckPoint until ResumeWorker or Stop releases it. Run opens the files, runs the
 * routine, finishes and closes the outputs, sets the result flags and ends with Terminate, which
 * fires OnTerminate. Stop records the stop, wakes a suspended worker or cancels a blocking open,
 * and for a job that never started reports the termination from a helper thread. The run flags are
 * atomics; the failure and warning texts are guarded by failureLock_.
 */
#include "engine/job/FFmpeg.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <set>

extern "C" {
#include <libavutil/time.h>
}

#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"
#include "engine/core/FormatIO.h"
#include "engine/core/MainThread.h"
#include "engine/core/UnicodeProtocol.h"
#include "engine/hooks/FrameHookModules.h"
#include "engine/job/FileSettings.h"
#include "engine/job/OutputTarget.h"
#include "engine/pipeline/Transcode.h"

namespace {

// Bounds applied by SetMaxInputFiles and SetMaxOutputFiles.
constexpr int kMinFileLimit = 1;
constexpr int kMaxFileLimit = 512;
// Poll step of the waiting loops, so that a waiting main thread still handles its messages about
// every 20 ms.
constexpr auto kStopWaitStep = std::chrono::milliseconds(20);

// Best effort: thread priorities map to nice values of the calling thread; raising the
// priority needs privileges and silently stays at normal without them.
void ApplyThreadPriority(int priority) {
    // Indexed by the priority 0..6: priority 0 gives nice 19 and priority 6 gives -15.
    static const int kNice[] = {19, 10, 5, 0, -5, -10, -15};
    // Priority 3 is normal and leaves the thread as it is; values outside 0..6 are ignored.
    if (priority < 0 || priority > 6 || priority == 3) return;
    // With a thread id, setpriority changes only the calling thread. Its result is ignored, so a
    // refused raise keeps the current value.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice[priority]);
}

}  // namespace

// Allocated here because the header only declares TFileSettings.
TCustomFFmpeg::TCustomFFmpeg() : file_(std::make_unique<TFileSettings>()) {}

TCustomFFmpeg::~TCustomFFmpeg() {
    // Stop(true) waits until the run or the termination helper is done before the threads are
    // joined.
    if (running_) Stop(true);
    for (std::thread* thread : {&worker_, &terminateHelper_}) {
        if (!thread->joinable()) continue;
        // A thread cannot join itself; joining would throw std::system_error. When the destructor
        // runs on one of these threads, that thread is detached instead.
        if (thread->get_id() == std::this_thread::get_id())
            thread->detach();
        else
            thread->join();
    }
    // Runs after both threads are finished, so nothing else is still using the files.
    CloseAll();
}

std::mutex& TCustomFFmpeg::JobLock() {
    // A function-local static: one mutex for the whole process, created on first use.
    static std::mutex lock;
    return lock;
}

std::mutex& TCustomFFmpeg::PreviewLock() {
    static std::mutex lock;
    return lock;
}

void TCustomFFmpeg::SetMaxInputFiles(int limit) {
    // Clamped, for example 0 becomes 1 and 1000 becomes 512.
    maxInputFiles_ = std::clamp(limit, kMinFileLimit, kMaxFileLimit);
}

void TCustomFFmpeg::SetMaxOutputFiles(int limit) {
    maxOutputFiles_ = std::clamp(limit, kMinFileLimit, kMaxFileLimit);
}

void TCustomFFmpeg::SetPreviewFlags(bool preview, bool bitmap) {
    // Taken so that a preview never reads flags that are half changed.
    std::lock_guard lock(PreviewLock());
    // Bit 1 asks for the preview window and bit 2 for the preview bitmap, the values TPictureHooks
    // names pfPreview and pfPreviewBitmap.
    state_.PreviewFlags = (preview ? 1 : 0) | (bitmap ? 2 : 0);
}

std::string TCustomFFmpeg::WarningText() const {
    // Returned as a copy under the lock because the running thread can write it at any time.
    std::lock_guard lock(failureLock_);
    return warningText_;
}

std::vector<std::string> TCustomFFmpeg::PlacedOutputs() const {
    std::lock_guard lock(failureLock_);
    return placedOutputs_;
}

std::vector<TFileIdentity> TCustomFFmpeg::InputIdentities() const {
    std::vector<TFileIdentity> result;
    for (const auto& input : state_.InputFiles) result.push_back(input->Identity);
    return result;
}

std::vector<std::string> TCustomFFmpeg::OutputPaths() const {
    std::vector<std::string> result;
    // Outputs without a Target (muxers without a file, non-local names, devices, pipes) are left
    // out. Joined slots share the first slot's Target, so comparing with the previous path keeps a
    // joined output to a single entry.
    for (const auto& output : state_.OutputFiles)
        if (output->Target && (result.empty() || result.back() != output->Target->FinalPath()))
            result.push_back(output->Target->FinalPath());
    return result;
}

std::string TCustomFFmpeg::FailureText() const {
    std::lock_guard lock(failureLock_);
    return failureText_;
}

void TCustomFFmpeg::SetFailure(const std::string& text) {
    {
        std::lock_guard lock(failureLock_);
        // The text is stored before failed_ is raised, so a thread that sees Failed() true reads
        // the matching text.
        failureText_ = text;
    }
    failed_ = true;
}

void TCustomFFmpeg::ResetFileSettings() {
    *file_ = TFileSettings();
    genericOptions_.Clear();
    pendingOutput_ = TOutputOptions();
}

void TCustomFFmpeg::AddFrameHookModule(const std::string& commandLine) {
    // Loaded and configured now, so that a wrong module fails while the task is being set up.
    if (!state_.FrameHooks) state_.FrameHooks = std::make_shared<TFrameHookModules>();
    // Throws before the command line is recorded, so Settings lists only modules that loaded.
    state_.FrameHooks->AddOrThrow(commandLine);
    state_.Settings.FrameHookModules.push_back(commandLine);
}

// ---- run control ----

bool TCustomFFmpeg::Start(bool async, int priority) {
    // A job runs only once: after termination Start always refuses.
    if (running_ || terminated_) return false;
    if (state_.OutputFiles.empty() || state_.InputFiles.empty()) {
        const std::string message = state_.OutputFiles.empty() ? "At least one output file must be specified"
                                                               : "At least one input file must be specified";
        // The job fails and terminates in the caller's thread, and OnTerminate fires before Start
        // returns.
        CloseAll();
        Log(llQuiet, message);
        SetFailure(message);
        finished_ = false;
        Terminate();
        return false;
    }
    // The flags are reset before any thread exists, so Running() is already true when Start
    // returns.
    state_.StopRequested = false;
    finished_ = false;
    failed_ = false;
    running_ = true;
    if (!async) {
        Run();
        // A synchronous run has already terminated here. The false result tells the caller that no
        // worker exists.
        return false;
    }
    {
        std::lock_guard lock(suspendLock_);
        // Set before the thread exists, so the worker's first CheckPoint is certain to block.
        suspended_ = true;  // the worker waits for ResumeWorker, like a thread created suspended
    }
    // Reset before the worker starts, so that a Stop(true) coming right away really waits for the
    // run.
    runFinished_.Reset();
    // Set first so that a Stop during the thread's creation resumes the worker instead of
    // cancelling an open.
    hasWorker_ = true;
    try {
        worker_ = std::thread([this, priority] {
            // Applied inside the new thread because it changes only the calling thread.
            ApplyThreadPriority(priority);
            // Here the worker blocks until ResumeWorker or Stop.
            CheckPoint();
            Run();
        });
    } catch (const std::exception& error) {
        // No thread: the job ends here as a failed run would.
        Log(llError, error.what());
        SetFailure(error.what());
        CloseAll();
        Terminate();
        runFinished_.Set();
        return false;
    }
    return true;
}

void TCustomFFmpeg::Run() {
    // Reset here as well, so a synchronous run that is waited on is covered.
    runFinished_.Reset();
    try {
        // A stop that came before the files were open ends the run as stopped, not failed.
        bool opened = false;
        // Opening errors are rethrown only when no stop came. An open cut short by a stop counts
        // as a stop, not as a failure.
        try {
            if (!state_.StopRequested) OpenFilesForRun();
            // A stop that comes during the open also skips the routine.
            opened = !state_.StopRequested;
        } catch (const std::exception&) {
            if (!state_.StopRequested) throw;
        }
        if (opened)
            RunTranscode(
                *this, state_, [this] { CheckPoint(); }, PreviewLock());
    } catch (const std::exception& error) {
        Log(llError, error.what());
        SetFailure(error.what());
    } catch (...) {
        Log(llError, "Unknown error");
        SetFailure("Unknown error");
    }
    try {
        // Only a checked output takes its final name; a failed one never replaces an old file.
        FinishOutputs();
    } catch (const std::exception& error) {
        Log(llError, error.what());
        // Keeps the first failure text; a later finishing error is only logged.
        if (!failed_) SetFailure(error.what());
    }
    try {
        CloseAll();
    } catch (const std::exception& error) {
        Log(llError, error.what());
    }
    // A stop that came after the outputs were placed does not unmake a finished task.
    finished_ = !failed_ && !stoppedAtFinish_;
    try {
        Terminate();
    } catch (const std::exception& error) {
        Log(llError, error.what());
    }
    av_log(nullptr, AV_LOG_QUIET, "%s", "");
    // Set last, after Terminate, so WaitForRun returns only after OnTerminate has run.
    runFinished_.Set();
}

void TCustomFFmpeg::Terminate() {
    // The flags change before the callback, so it sees Running() false and Terminated() true.
    running_ = false;
    terminated_ = true;
    hasWorker_ = false;
    if (state_.Callbacks.OnTerminate) state_.Callbacks.OnTerminate(*this);
}

void TCustomFFmpeg::WaitForRun() {
    // Waits in steps; on the main thread it handles pending messages between steps.
    while (!runFinished_.WaitFor(kStopWaitStep)) {
        if (IsMainThread()) ProcessMessages();
    }
}

void TCustomFFmpeg::Stop(bool wait) {
    // Nothing to do once terminated, unless a helper was started, whose end may still be waited
    // for below.
    if (terminated_ && !terminateHelperStarted_) return;
    if (running_) {
        int64_t none = 0;
        // Only the first stop records its time: a second Stop finds the value non-zero and keeps
        // it.
        stopTime_.compare_exchange_strong(none, av_gettime_relative());
        state_.StopRequested = true;
        if (hasWorker_) {
            // Wakes a suspended worker so that its CheckPoint returns and the routine sees
            // StopRequested.
            ResumeWorker();
            // Never waits on the worker's own thread; a callback there calling Stop(true) would
            // wait for itself.
            if (wait && worker_.get_id() != std::this_thread::get_id()) WaitForRun();
        } else {
            // IOInterrupt treats 0 as cancelled, so an open blocked in the caller's thread gives
            // up.
            ioStart_ = 0;  // cancels a blocking open of a synchronous run
        }
        return;
    }
    // The exchange lets only the first of several Stop calls start the helper.
    if (!terminated_ && !terminateHelperStarted_.exchange(true)) {
        // Never started: report the termination from a helper, as a run's end would.
        terminationFinished_.Reset();
        terminateHelper_ = std::thread([this] {
            finished_ = false;
            CloseAll();  // its outputs were never created
            Terminate();
            terminationFinished_.Set();
        });
    }
    // The helper's own thread does not wait for itself.
    if (wait && terminateHelper_.get_id() != std::this_thread::get_id()) {
        while (!terminationFinished_.WaitFor(kStopWaitStep)) {
            if (IsMainThread()) ProcessMessages();
        }
    }
}

void TCustomFFmpeg::WaitForTermination() {
    // Checks for the worker's own thread for the same reason as Stop does.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) WaitForRun();
    if (terminateHelperStarted_ && terminateHelper_.get_id() != std::this_thread::get_id())
        terminationFinished_.Wait();
}

void TCustomFFmpeg::SuspendWorker() {
    // Only sets the flag; the worker actually pauses at its next CheckPoint.
    if (!hasWorker_) return;
    std::lock_guard lock(suspendLock_);
    suspended_ = true;
}

void TCustomFFmpeg::ResumeWorker() {
    {
        std::lock_guard lock(suspendLock_);
        suspended_ = false;
    }
    // Notified after the lock is released, so the woken worker does not block on it at once.
    suspendChanged_.notify_all();
}

bool TCustomFFmpeg::WorkerSuspended() const {
    std::lock_guard lock(suspendLock_);
    return suspended_;
}

void TCustomFFmpeg::CheckPoint() {
    std::unique_lock lock(suspendLock_);
    // The predicate is checked again after each wake-up, so spurious wake-ups keep the worker
    // waiting.
    suspendChanged_.wait(lock, [this] { return !suspended_ || state_.StopRequested; });
}

// ---- closing ----

void TCustomFFmpeg::CloseAll() {
    // Joined slots share one AVFormatContext, and the set makes sure its I/O is closed only once.
    std::set<AVFormatContext*> closed;
    for (auto& output : state_.OutputFiles) {
        AVFormatContext* context = output->Context.get();
        if (context && closed.insert(context).second) {
            // Muxers flagged AVFMT_NOFILE do their own I/O, and no pb is closed for them here.
            const bool writesFile = context->oformat && !(context->oformat->flags & AVFMT_NOFILE);
            if (writesFile && context->pb) CloseIOContext(&context->pb);
        }
        output->Streams.clear();
        // Drops this slot's share; the shared deleter frees the context when the last slot lets go
        // of it.
        output->Context.reset();
        output->Target.reset();  // a hidden file not placed by now is removed
    }
    state_.OutputFiles.clear();
    state_.FrameHooks.reset();  // the modules' Release; the module files stay loaded
    state_.InputStreams.clear();
    state_.InputFiles.clear();
    // The per-file settings and pending output options go back to their defaults as well.
    ResetFileSettings();
}
