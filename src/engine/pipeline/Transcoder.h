#pragma once

// Internal to the transcoding routine: do not include outside pipeline/ (callers use Transcode.h,
// hooks TranscodeHooks.h).
// The transcoding routine of one job, as an object: its per-stream transcoding state lives here
// for the length of one run, while the job's state (TJobState) holds what the options and the
// opened files gave. Run() does set-up, main loop, flushing and trailers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FFPtr.h"
#include "engine/core/JobState.h"
#include "engine/hooks/TranscodeHooks.h"
#include "engine/pipeline/AudioConverter.h"
#include "engine/pipeline/StatsFiles.h"
#include "engine/pipeline/VideoFilterGraph.h"
#include "engine/pipeline/VideoSync.h"

class TCustomFFmpeg;

namespace pipeline {

struct OutputStreamRun;

// The part of an input file that goes to the outputs, in its timestamps after the offset (µs):
// a trimmed input starts at its "ss" and lasts its own length; a joined input starts where the
// one before it ended.
struct InputWindow {
    int64_t Start = INT64_MIN;
    int64_t End = INT64_MAX;
    bool Contains(int64_t t) const { return t >= Start && t < End; }
};

struct InputStreamRun {
    TInputStream* In = nullptr;
    int Index = 0;
    AVStream* St = nullptr;
    AVCodecContext* Dec = nullptr;  // the job's decoder context, opened here when needed
    bool DecodingNeeded = false;
    bool DecoderOpen = false;
    bool Flushed = false;
    bool SawFirstTs = false;
    bool MultipleFramesLogged = false;
    int64_t Dts = 0, NextDts = AV_NOPTS_VALUE;  // µs
    int64_t Start = 0;                          // wall clock at the start, for "re"
    int64_t RecordingEnd = INT64_MAX;           // µs of input time past which packets are dropped
    std::vector<OutputStreamRun*> Outputs;
    ff::FramePtr Frame;
};

struct OutputStreamRun {
    TOutputFile* File = nullptr;
    TOutputStream* Out = nullptr;
    int FileIndex = 0;
    int GlobalIndex = 0;
    AVStream* St = nullptr;
    AVCodecContext* Enc = nullptr;
    InputStreamRun* Source = nullptr;
    InputStreamRun* Sync = nullptr;
    // With Join: the stream of each input that feeds this output stream in its turn; nullptr for
    // an input without one when the output fills (JoinFill).
    std::vector<InputStreamRun*> JoinSources;
    // The current input has no stream for this output: black pictures or silence stand in, from
    // FillStart (µs, the job's time) on; FillDone counts the pictures or samples given.
    bool Filling = false;
    int64_t FillStart = 0;
    int64_t FillDone = 0;
    ff::FramePtr FillFrame;  // the black picture or a chunk of silence, made on first use
    bool EncodingNeeded = false;
    bool Finished = false;  // past its recording time or frame limit
    bool EncoderFlushed = false;
    int64_t FrameNumber = 0;
    int64_t SyncOpts = 0;
    int64_t FirstPts = AV_NOPTS_VALUE;
    int64_t LastMuxDts = AV_NOPTS_VALUE;
    int64_t EndTime = 0;  // µs, end of the last packet written
    AVRational MuxTimeBase{0, 1};
    int64_t DataSize = 0;
    int Quality = -1;  // last coded frame's quality (lambda)
    bool CopyStarted = false;
    // video
    std::unique_ptr<VideoFilterGraph> Graph;
    ff::FramePtr Filtered;
    ff::FramePtr LastFrame;
    int64_t PictureEnd = AV_NOPTS_VALUE;  // µs from the output's start: end of the last picture filtered
    AVRational FrameRate{0, 0};           // the encoder's
    AVRational InputFrameRate{0, 0};      // the source stream's
    int VSync = 0;
    VideoSyncState VSyncState;
    std::vector<int64_t> ForcedKeyFrames;  // in encoder time base
    size_t ForcedKeyFrameIndex = 0;
    // audio
    std::unique_ptr<AudioConverter> Audio;
    ff::FramePtr AudioFrame;
    // all
    std::vector<ff::BsfContextPtr> Bsfs;
    TPassLog PassLog;
    ff::PacketPtr Packet;
};

class TTranscoder {
public:
    // sender is only handed back to the callbacks and named in the log; the loop calls
    // checkPoint once per round (a paused job waits there).
    TTranscoder(TCustomFFmpeg& sender, TJobState& state, std::function<void()> checkPoint,
                TranscodeHooks* hooks = nullptr);
    ~TTranscoder();
    TTranscoder(const TTranscoder&) = delete;
    TTranscoder& operator=(const TTranscoder&) = delete;

    void Run();

private:
    // The stages call one way: loop -> input -> decode -> filter -> encode -> mux. Each one's
    // functions live in the file named after it (Transcoder.cpp holds the loop).

    // set-up (TranscodeSetup.cpp, TranscodeSetupCodecs.cpp)
    void BuildStreamTable();
    void CheckCopyIncompatibilities();
    void SetupStreamCopy(OutputStreamRun& ost);
    void SetupVideoEncoder(OutputStreamRun& ost);
    void SetupAudioEncoder(OutputStreamRun& ost);
    void SetupSubtitleEncoder(OutputStreamRun& ost);
    void SetupTwoPass(OutputStreamRun& ost);
    void OpenEncoder(OutputStreamRun& ost);
    void OpenDecoders();
    void SetupBitstreamFilters(OutputStreamRun& ost);
    void CopyMetadataAndChapters();
    void LogStreamMapping();

    // loop
    void MainLoop();
    int ChooseInputFile(bool& limitReached);
    // With Join: the next input follows the one just ended; false after the last input.
    bool NextJoinInput();
    // With Join: how far the current input has come (µs, the job's time), by the streams it feeds.
    int64_t CurrentInputEnd() const;
    void FlushAll();
    void Report(bool final);

    // input
    int ReadPacket(TInputFile& in, AVPacket* pkt);
    // The input ended: its decoders are drained.
    void EndInput(TInputFile& in);
    // The stream a packet read from in goes to, its timestamps repaired; nullptr: dropped.
    InputStreamRun* AcceptPacket(TInputFile& in, AVPacket* pkt);
    void RepairTimestamps(TInputFile& in, InputStreamRun& ist, AVPacket* pkt);
    bool PastRecordingEnd(InputStreamRun& ist, const AVPacket* pkt);
    // Every stream of in that feeds an output is past its end: the rest need not be read.
    bool InputPastEnd(const TInputFile& in) const;
    // A packet (nullptr: the end) to the decoder or to the copying outputs; decoding errors
    // are skipped unless "xerror".
    void HandlePacket(InputStreamRun& ist, AVPacket* pkt);
    void ProcessInputPacket(InputStreamRun& ist, const AVPacket* pkt);

    // decode
    void DecodeVideo(InputStreamRun& ist, const AVPacket* pkt);
    void DecodeAudio(InputStreamRun& ist, const AVPacket* pkt);
    void DecodeSubtitle(InputStreamRun& ist, const AVPacket* pkt);
    void HandleVideoFrame(InputStreamRun& ist, AVFrame* frame);
    void HandleAudioFrame(InputStreamRun& ist, AVFrame* frame);
    void CallAudioHook(const AVFrame& frame, int64_t pts);
    // Cuts a decoded audio frame at pts (µs) to the input's window; false: nothing is left.
    bool ClipToWindow(const InputStreamRun& ist, AVFrame* frame, int64_t& pts) const;

    // filter
    std::unique_ptr<VideoFilterGraph> MakeGraph(OutputStreamRun& ost, int width, int height,
                                                AVPixelFormat format, AVRational sar);
    void FilterVideo(OutputStreamRun& ost, AVFrame* frame);
    void KeepLastPictureLength(OutputStreamRun& ost);
    void FilterAudio(OutputStreamRun& ost, AVFrame* frame, int64_t pts);
    void FlushAudio(OutputStreamRun& ost);
    // With JoinFill: the outputs the current input cannot feed are filled up to upTo (µs, the
    // job's time).
    void FillMissing(int64_t upTo);
    void FillBlack(OutputStreamRun& ost, int64_t upTo);
    void FillSilence(OutputStreamRun& ost, int64_t upTo);

    // encode
    void DoVideoOut(OutputStreamRun& ost, AVFrame* picture, int64_t duration);
    void DoAudioOut(OutputStreamRun& ost, AVFrame* frame);
    void EncodeSubtitle(OutputStreamRun& ost, const AVSubtitle& sub, int64_t pts);
    void EncodeFrame(OutputStreamRun& ost, AVFrame* frame);
    bool CheckRecordingTime(OutputStreamRun& ost);
    void CloseOutputStream(OutputStreamRun& ost);

    // mux
    void WriteHeaders();
    void StreamCopy(InputStreamRun& ist, OutputStreamRun& ost, const AVPacket* pkt);
    void OutputPacket(OutputStreamRun& ost, AVPacket* pkt, bool eof);
    void WritePacket(OutputStreamRun& ost, AVPacket* pkt);
    void WriteTrailers();

    bool Stopping() const;
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    TCustomFFmpeg& job_;
    std::function<void()> checkPoint_;
    TJobState& state_;
    TJobSettings& settings_;
    TranscodeHooks* hooks_;
    std::vector<InputStreamRun> inputs_;
    std::vector<std::unique_ptr<OutputStreamRun>> outputs_;
    std::vector<bool> noPacket_;
    std::vector<InputWindow> windows_;  // per input file
    int64_t startTime_ = 0;
    int64_t lastReportTime_ = 0;
    int lastFileIndex_ = 0;
    bool joining_ = false;  // the inputs are appended one after the other into one output
    bool fill_ = false;     // JoinFill: inputs without a picture or sound get one made
    int currentInput_ = 0;
    int64_t joinStart_ = 0;  // µs (the job's time) where the current joined input begins
    int64_t framesDup_ = 0, framesDrop_ = 0;
    int64_t videoSize_ = 0, audioSize_ = 0, subtitleSize_ = 0, extraSize_ = 0;
    bool headersWritten_ = false;
    TVideoStats vstats_;
    ff::PacketPtr readPacket_;
    std::vector<uint8_t> hookBuffer_;   // interleaved samples for the audio hook
    std::atomic<bool> reading_{false};  // set by the loop while it waits in a read
};

}  // namespace pipeline
