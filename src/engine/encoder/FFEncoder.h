#pragma once

// The encoder component: a list of transcoding tasks (one job each, up to 20 inputs and 20
// outputs), started together with at most N running at once, reporting progress, previews,
// hooks and terminations through its events.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/FFBaseComponent.h"
#include "engine/core/IPreviewer.h"
#include "engine/core/JobOptions.h"
#include "engine/encoder/EncoderEvents.h"

class TFFmpeg;
class TFFDecoder;
class TTerminateDelivery;

// The tasks in order; index = task index.
using TFFmpegList = std::vector<std::unique_ptr<TFFmpeg>>;

class TCustomEncoder : public TFFBaseComponent {
public:
    static constexpr int kMaxTaskFiles = 20;          // inputs and outputs per task
    static constexpr int kMinProgressInterval = 100;  // ms
    static constexpr int kTaskIOTimeout = 10000;      // ms
    static constexpr int kTaskVerbosity = 1;

    TCustomEncoder();
    ~TCustomEncoder() override;

    // Library and state.
    bool LoadAVLib(const std::string& folder);
    bool AVLibLoaded() const;
    std::string LastError() const { return lastError_; }
    int TasksCount() const { return static_cast<int>(tasks_.size()); }

    // Task operations. Each raises EEngineError "Cannot <operation> while working." once
    // StartTask was called; an index out of range raises std::out_of_range. Other failures
    // return -1 / false with LastError. File names are UTF-8.
    int AddTask(const std::string& fileName, TInputOptions* options = nullptr);
    bool AddInputFile(int taskIndex, const std::string& fileName, TInputOptions* options = nullptr);
    bool SetOutputFile(int taskIndex, const std::string& fileName, TOutputOptions* options = nullptr);
    void RemoveTask(int taskIndex);
    // N > 0: starts up to N tasks and returns; each further task starts when one terminates.
    // N <= 0: runs every task in this thread, one after the other; every event of the batch,
    // the closing OnTerminate included, has fired when it returns.
    void StartTask(int n);
    // The order StartTask takes the tasks in: a permutation of the task indexes (anything else,
    // or a task added or removed since, means index order). Task indexes stay as they are.
    void SetStartOrder(std::vector<int> order);

    // Run control.
    void Pause();
    void Resume();
    void Stop(bool wait);
    bool Working() const { return working_; }
    // A task's note for its user: a warning of a finished task, or what a stopped one kept.
    std::string TaskWarning(int taskIndex) const;
    bool Paused() const { return paused_; }
    // The closing OnTerminate has been delivered (or there was no handler for it).
    bool AllDone() const { return allDone_; }

    // Properties.
    bool Preview() const { return preview_; }
    void SetPreview(bool value);
    bool PreviewBitmap() const { return previewBitmap_; }
    void SetPreviewBitmap(bool value);
    int ProgressInterval() const { return progressInterval_; }
    void SetProgressInterval(int milliseconds);
    TThreadPriority ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(TThreadPriority value) { threadPriority_ = value; }
    bool TriggerEventInMainThread() const { return triggerInMainThread_; }
    void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }

    // Events; setting one while tasks run is safe (an event already on its way to the main
    // thread sees the handler that is current when it runs).
    void SetOnProgress(TProgressEvent handler);
    void SetOnTerminate(TTerminateEvent handler);
    void SetOnPreviewBitmap(TPreviewBitmapEvent handler);
    void SetOnVideoInputHook(TVideoHookEvent handler);
    void SetOnVideoOutputHook(TVideoHookEvent handler);
    void SetOnFrameInputHook(TFrameHookEvent handler);
    void SetOnFrameOutputHook(TFrameHookEvent handler);
    void SetOnAudioHook(TAudioHookEvent handler);
    void SetOnBeforeFindStreamInfo(TBeforeFindStreamInfoEvent handler);
    void SetOnInputProbed(TInputProbedEvent handler);
    // What makes the Preview windows (the application installs its window class, e.g.
    // TPreviewer::Create); without one the Preview property shows nothing. Taken by each task
    // when it starts.
    void SetPreviewerFactory(TPreviewerFactory factory);

    // The internal decoder the application borrows for probing files. The decoder lives in the
    // playback library, which builds on the engine, so it is created on first use here, in the
    // caller's code where its type is complete, and owned (and freed) by the encoder.
    template <class TDecoder = TFFDecoder>
    TDecoder& Decoder() {
        if (!decoder_) decoder_ = std::make_shared<TDecoder>();
        return *static_cast<TDecoder*>(decoder_.get());
    }

protected:
    // Called back by the jobs, in their slot order.
    virtual void DoVideoInputHook(TCustomFFmpeg& job, THookInfo& info);
    virtual void DoVideoOutputHook(TCustomFFmpeg& job, THookInfo& info);
    virtual void DoFrameInputHook(TCustomFFmpeg& job, TFrameHookInfo& info);
    virtual void DoFrameOutputHook(TCustomFFmpeg& job, TFrameHookInfo& info);
    virtual void DoPreviewBitmap(TCustomFFmpeg& job, const TPreviewInfo& info);
    virtual void DoProgress(TCustomFFmpeg& job, const TProgressInfo& info);
    virtual void DoTerminate(TCustomFFmpeg& job);
    void DoAudioHook(TCustomFFmpeg& job, int64_t pts, uint8_t* sample, int size, int sampleRate, int channels,
                     int sampleFormat);
    void DoBeforeFindStreamInfo(TCustomFFmpeg& job, AVFormatContext* context);

private:
    void CheckNotWorking(const char* operation) const;
    std::unique_ptr<TFFmpeg> NewJob();
    TFFmpeg& Task(int taskIndex);
    int IndexOf(const TCustomFFmpeg& job) const;
    // Stores the failure text (and logs it unless its source did) and returns false.
    bool Fail(const std::string& message, bool logged = false);
    bool AddInput(TFFmpeg& job, const std::string& fileName, TInputOptions* options);
    // Call with terminateLock_ held (or, synchronously, from the starting thread).
    void StartNextTask();
    bool TakeNextTask(TFFmpeg*& job);
    void RunTask(TFFmpeg& job);
    void BatchDone();
    void FinishSynchronousBatch();
    void DeliverTerminate(const TTerminateInfo& info, bool closing);
    // Runs proc in the main thread (blocking) when events go there, else directly.
    void Trigger(const std::function<void()>& proc);
    void DetachHandlers();

    TFFmpegList tasks_;  // changed only while idle, by the owner's thread
    std::string lastError_;
    std::shared_ptr<void> decoder_;

    std::atomic<bool> preview_{false};
    std::atomic<bool> previewBitmap_{false};
    std::atomic<int> progressInterval_{500};
    std::atomic<TThreadPriority> threadPriority_{tpNormal};
    std::atomic<bool> triggerInMainThread_{true};

    // Run state, guarded by terminateLock_ (recursive: a task that cannot start terminates
    // inside its start, which may start the next one).
    std::recursive_mutex terminateLock_;
    int terminatedCount_ = 0;
    int nextIndex_ = 0;
    std::vector<int> startOrder_;  // changed only while idle
    int tasksToStart_ = 0;
    std::atomic<bool> allDone_{false};
    bool async_ = false;
    std::atomic<bool> working_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> terminateDelivered_{false};
    bool stopping_ = false;
    std::thread::id startThread_;  // the thread that runs a synchronous batch

    // Handlers, guarded by handlerLock_ (held only to copy them).
    mutable std::mutex handlerLock_;
    TProgressEvent onProgress_;
    TTerminateEvent onTerminate_;
    TPreviewBitmapEvent onPreviewBitmap_;
    TVideoHookEvent onVideoInputHook_, onVideoOutputHook_;
    TFrameHookEvent onFrameInputHook_, onFrameOutputHook_;
    TAudioHookEvent onAudioHook_;
    TBeforeFindStreamInfoEvent onBeforeFindStreamInfo_;
    TInputProbedEvent onInputProbed_;
    TPreviewerFactory previewerFactory_;

    // One lock and one record per event kind; a record is valid during its handler call only.
    std::mutex audioHookLock_, previewBitmapLock_, progressLock_, videoHookLock_, frameHookLock_,
        beforeFindStreamInfoLock_;
    TProgressInfo progressInfo_;
    TPreviewInfo previewInfo_;
    THookInfo hookInfo_;
    TFrameHookInfo frameHookInfo_;

    std::unique_ptr<TTerminateDelivery> terminateDelivery_;
};

class TFFEncoder : public TCustomEncoder {
public:
    using TCustomEncoder::TCustomEncoder;
};
