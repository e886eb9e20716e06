#pragma once

// The transcoding job: one task of the encoder component. Options describe the next input or
// output added (SetOption, or the records through ApplyInputOptions/ApplyOutputOptions);
// OpenInput and OpenOutput open the files at once in the caller's thread; Start runs the
// transcoding routine on a worker thread or in the caller's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/JobOptions.h"
#include "engine/core/JobState.h"
#include "engine/core/ManualResetEvent.h"
#include "engine/job/FileIdentity.h"
#include "engine/job/GenericOptions.h"

struct TFileSettings;

class TCustomFFmpeg {
public:
    // After a stop, writes to outputs that are not local files are interrupted once they made no
    // progress for this long (µs).
    static constexpr int64_t kStopWriteGrace = 3000000;
    // A task that failed because its disk filled up says so in these words.
    static constexpr const char* kDiskFullText = "The disk is full";

    TCustomFFmpeg();
    virtual ~TCustomFFmpeg();  // stops a running job, waits for it, closes everything
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

    // Job-level settings (not options). Limits are clamped to 1..512.
    void SetMaxInputFiles(int limit);
    void SetMaxOutputFiles(int limit);
    int MaxInputFiles() const { return maxInputFiles_; }
    // Inputs opened from now on stay open, probed, until the run instead of being opened and
    // probed again then: for tasks about to start. Off by default, so a long queue holds no files.
    void SetKeepInputsOpen(bool value) { keepInputsOpen_ = value; }
    int MaxOutputFiles() const { return maxOutputFiles_; }
    int InputFilesCount() const { return static_cast<int>(state_.InputFiles.size()); }
    int OutputFilesCount() const { return static_cast<int>(state_.OutputFiles.size()); }
    void SetUnrecognizedOptionIsError(bool value) { unrecognizedIsError_ = value; }
    bool UnrecognizedOptionIsError() const { return unrecognizedIsError_; }
    void SetVerbosity(int value) { state_.Settings.Verbosity = value; }
    int Verbosity() const { return state_.Settings.Verbosity; }
    void SetIOTimeout(int milliseconds) { ioTimeout_ = milliseconds; }
    int IOTimeout() const { return ioTimeout_; }
    void SetProgressInterval(int64_t microseconds) { state_.ProgressInterval = microseconds; }
    // Takes the process-wide preview lock.
    void SetPreviewFlags(bool preview, bool bitmap);
    // What makes the preview window (the application's); without one no window is shown.
    void SetPreviewerFactory(TPreviewerFactory factory) { state_.PreviewerFactory = std::move(factory); }

    // One option by name; throws EEngineError with the failure text.
    void SetOption(const std::string& name, const std::string& value);

    // The input record: empty FileName receives fileName; option lines; FileFormat, StartTime,
    // ProgramID. Throws. The caller then calls OpenInput.
    void ApplyInputOptions(TInputOptions& options, const std::string& fileName);
    // The output record up to the creation of the output (codec defaults, target, codecs,
    // preset, option lines, fields, metadata, "s"/"vf", hook switches). Throws. The caller
    // then calls OpenOutput with options.Join and afterwards ApplyExtraStreams.
    void ApplyOutputOptions(TOutputOptions& options, const std::string& fileName);
    // The "newvideo"/"newaudio"/"newsubtitle"/"newdata" lines of the record, each with its
    // codec line, on the output just opened. Throws.
    void ApplyExtraStreams(const TOutputOptions& options);

    // Opens an input now; false with LastError on failure.
    bool OpenInput(const std::string& fileName);
    // Creates an output and its file now; its index, or -1 with LastError.
    int OpenOutput(const std::string& fileName, bool join);
    const std::string& LastError() const { return lastError_; }
    // Identities of the inputs as they were added, and the final paths of the outputs that are
    // local files (the encoder keeps tasks from writing each other's sources).
    std::vector<TFileIdentity> InputIdentities() const;
    std::vector<std::string> OutputPaths() const;
    // Throws EEngineError when the named output is one of the inputs (same file, also through
    // links).
    void CheckNotAnInput(const std::string& outputName) const;

    // Starts the run. Synchronous: runs now and returns false. Asynchronous: creates a worker
    // that waits until ResumeWorker and returns true. Does nothing (false) when running or
    // terminated. A job without inputs or outputs fails and terminates at once.
    // priority: 0 idle ... 3 normal ... 6 time-critical (best effort).
    bool Start(bool async, int priority = 3);
    // Requests a stop; with wait returns when the job has terminated.
    void Stop(bool wait);
    // Cooperative: the worker pauses at its next check point. No effect without a worker.
    void SuspendWorker();
    void ResumeWorker();
    bool WorkerSuspended() const;

    // Called by the transcoding routine at every loop step: blocks while the worker is
    // suspended (returns at once when a stop is requested).
    void CheckPoint();

    bool Running() const { return running_; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }
    bool Failed() const { return failed_; }
    std::string FailureText() const;
    // What a finished task wants its user to know (a source that ends early); empty when none.
    std::string WarningText() const;
    // Where the run placed its local outputs (a numbered name when the one asked for was taken
    // meanwhile); empty before the run ends and for a run that placed none.
    std::vector<std::string> PlacedOutputs() const;
    bool HasWorker() const { return hasWorker_; }

    // The state the routine works on.
    TJobState& State() { return state_; }
    const TJobState& State() const { return state_; }
    TJobCallbacks& Callbacks() { return state_.Callbacks; }
    bool StopRequested() const { return state_.StopRequested; }
    // Options given for this job's later codec and format contexts.
    const TGenericOptions& GenericOptions() const { return genericOptions_; }

    // Waits (without limit) until the run has finished and the job has terminated.
    void WaitForTermination();

    // The process-wide job lock (open-codec bookkeeping; the 5.1 libraries need no codec lock).
    static std::mutex& JobLock();
    // The lock that serialises preview flag changes and previews of all jobs.
    static std::mutex& PreviewLock();

private:
    void ApplyTarget(const std::string& target, const std::string& defaultNorm);
    void ApplyPreset(const std::string& path);
    void AddFrameHookModule(const std::string& commandLine);
    void SetGenericOption(const std::string& name, const std::string& value);
    void Log(int level, const std::string& text) const;

    void Run();
    void Terminate();
    void SetFailure(const std::string& text);
    void WaitForRun();
    void CloseAll();
    void ResetFileSettings();
    void OpenInputOrThrow(const std::string& fileName);
    // Allocates and opens the demuxer of input (again: with the probing limits of the first open).
    void OpenDemuxer(TInputFile& input, bool again);
    void ProbeAndSeek(TInputFile& input);
    // Opens a parked input for the run and rebinds its streams; throws when it changed.
    void ReopenInput(TInputFile& input);
    // µs from the file's start of the picture key frame the opened input was sought to; -1 when
    // it has no picture or none was found.
    int64_t KeyFrameAtOrBefore(TInputFile& input);
    static constexpr int kKeyFrameSearchPackets = 4000;
    // The stream's decoder context from its parameters (decoder null: without private state).
    void NewDecoderContext(TInputStream& ist, const AVCodec* decoder);
    // At the start of the run: inputs opened again, outputs created under their hidden names.
    void OpenFilesForRun();
    // At the end of the run: outputs closed, checked and moved into place (or kept as incomplete).
    void FinishOutputs();
    // The routine's end time of the inputs, µs from the start of reading; -1 unknown.
    int64_t EncodedDuration() const;
    // µs a joined output should last: what each input gave, added up; -1 unknown.
    int64_t JoinedDuration() const;
    void CheckSourceLength();
    // Write interruption once a stop has waited kStopWriteGrace without any output progress.
    static int OutputInterrupt(void* owner);
    void OpenOutputOrThrow(const std::string& fileName, bool join);
    // The output streams of one kind, created in the last output.
    void NewVideoStream(TOutputFile& output);
    void NewAudioStream(TOutputFile& output);
    void NewSubtitleStream(TOutputFile& output);
    void NewDataStream(TOutputFile& output);
    const AVCodec* FindCodec(const std::string& name, AVMediaType type, bool encoder) const;
    TOutputStream& NewOutputStream(TOutputFile& output, AVMediaType type, const std::string& codecName);
    // With Join: one more slot per further input, sharing the first slot's file; the total
    // duration becomes the sum of the inputs'.
    void AddJoinSlots(TOutputFile& first);

    // Time-out watch for blocking opens (the interrupt registry calls it on the opening thread).
    static bool IOInterrupt(void* owner);

    TJobState state_;
    std::unique_ptr<TFileSettings> file_;  // per-file settings, reset after each file
    TGenericOptions genericOptions_;       // per-file as well
    int maxInputFiles_ = 20;
    int maxOutputFiles_ = 20;
    bool unrecognizedIsError_ = true;
    int ioTimeout_ = 10000;
    std::atomic<int64_t> ioStart_{-1};  // library clock at the start of a blocking open; -1 none, 0 cancelled
    std::string lastError_;
    bool joining_ = false;
    bool keepInputsOpen_ = false;
    bool muxPreloadGiven_ = false;  // "muxpreload" given (else the muxer's own default)
    TOutputOptions pendingOutput_;  // hook switches of the output record being applied

    // Run flags: written by the running thread, read by any.
    std::atomic<bool> running_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stoppedAtFinish_{false};  // a stop had come when the outputs were finished
    mutable std::mutex failureLock_;            // guards failureText_ and warningText_
    std::string failureText_;
    std::string warningText_;
    std::vector<std::string> placedOutputs_;
    std::atomic<int64_t> stopTime_{0};      // library clock of the stop request; 0 none
    int64_t lastWritten_ = -1;              // worker only: output bytes at the last progress
    int64_t lastWriteProgress_ = 0;         // worker only: library clock of that progress
    std::atomic<bool> outputsOpen_{false};  // the outputs' I/O contexts exist (run only)

    std::thread worker_;
    std::atomic<bool> hasWorker_{false};
    mutable std::mutex suspendLock_;  // guards suspended_
    std::condition_variable suspendChanged_;
    bool suspended_ = false;
    TManualResetEvent runFinished_{true};
    TManualResetEvent terminationFinished_{true};
    std::thread terminateHelper_;  // TDoTerminateThread for a job stopped before it started
    std::atomic<bool> terminateHelperStarted_{false};
    std::atomic<bool> ioInterruptLogged_{false};
    friend class TIOWatch;
    friend struct TOptionAccess;  // the handlers of the option table
};

// The job class the encoder creates.
class TFFmpeg : public TCustomFFmpeg {
public:
    using TCustomFFmpeg::TCustomFFmpeg;
};
