#pragma once

// The state of one transcoding job: what the job's options and its OpenInput/OpenOutput build,
// and what the transcoding routine (RunTranscode) works on. The job fills everything here
// before Start; during the run the routine reads it and owns the fields marked "routine".
// The routine's own per-stream transcoding state (FIFOs, filter graphs, resamplers, counters)
// lives in the routine's structures, not here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/EngineUtils.h"
#include "engine/core/FFPtr.h"
#include "engine/core/FileIdentity.h"
#include "engine/core/IPreviewer.h"
#include "engine/core/JobOptions.h"

class TCustomFFmpeg;
class TFrameHookModules;
class TOutputTarget;
struct TProgressInfo;
struct TPreviewInfo;
struct THookInfo;
struct TFrameHookInfo;

// Highest stream index + 1 the per-stream options accept.
inline constexpr int kMaxStreams = 1024;

// One input. It is opened and probed when it is added, then parked (its file closed, its
// demuxer freed) until the run opens it again, so that queued tasks hold no descriptors.
struct TInputFile {
    std::string FileName;         // UTF-8, as given to OpenInput
    ff::InputContextPtr Context;  // during the run: opened, probed and sought to StartTime; else null
    TFileIdentity Identity;       // of the file as it was added
    // What opening it again takes: the forced format, the demuxer options, the forced decoders
    // and the probing limits the before-probe handler may have set.
    const AVInputFormat* Format = nullptr;
    ff::DictionaryPtr OpenOptions;
    AVCodecID VideoCodecId = AV_CODEC_ID_NONE, AudioCodecId = AV_CODEC_ID_NONE,
              SubtitleCodecId = AV_CODEC_ID_NONE;
    int64_t ProbeSize = 0, MaxAnalyzeDuration = 0;
    int64_t Duration = -1;  // the declared duration from StartTime on, µs; -1 unknown
    int64_t TsOffset = 0;   // µs added to every timestamp ("itsoffset" - start time)
    int64_t StartTime = 0;  // the input's "ss" in µs, 0 when none
    int64_t RecordingTime = std::numeric_limits<int64_t>::max();  // µs read from StartTime on
    // StartTime was moved back to a picture key frame: what comes before it of other streams is
    // dropped when copied, so that they start with the picture.
    bool KeyFrameStart = false;
    bool EofReached = false;  // routine
    int IstIndex = 0;         // index of its first stream in TJobState::InputStreams
    int NbStreams = 0;
};

// One stream of an input.
struct TInputStream {
    int FileIndex = 0;
    AVStream* Stream = nullptr;  // the open input's stream during the run; null while parked
    // Taken when the input was added, valid while it is parked.
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    int Disposition = 0;
    AVRational FrameRate{0, 0};  // r_frame_rate, else avg_frame_rate
    AVDiscard DiscardLevel = AVDISCARD_DEFAULT;
    // The forced decoder ("vcodec"/"acodec"/"scodec" before the input) or the stream's own;
    // nullptr when the library has none for it.
    const AVCodec* Decoder = nullptr;
    // Parameters copied from the stream, thread count set; not opened (the routine opens it).
    // While the input is parked it has no codec (nor its private state); the run makes it anew.
    ff::CodecContextPtr DecoderContext;
    // Generic options given for this input that apply to this decoder; for avcodec_open2.
    ff::DictionaryPtr DecoderOptions;
    bool Discard = false;  // dropped by "vn"/"an"/"sn" or outside the chosen program
    double TsScale = 1.0;  // "itsscale"
    // routine
    int64_t NextPts = NoTime;
    int64_t Pts = 0;
    bool IsPastRecordingTime = false;
};

// One stream of an output, as the options configured it.
struct TOutputStream {
    int FileIndex = 0;
    int Index = 0;               // index of Stream in the muxer
    AVStream* Stream = nullptr;  // language, codec tag and stream id already set
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    bool StreamCopy = false;           // codec "copy"
    const AVCodec* Encoder = nullptr;  // nullptr with StreamCopy
    // Allocated for Encoder and configured from the options, not opened: width/height 0 and
    // pix_fmt NONE take the input's, sample_rate 0 / no channel layout / sample_fmt NONE the
    // input's; bit rates, gop, qscale flags, rc_override, matrices, pass flags, threads set.
    // With StreamCopy a context without codec, for the parameters only.
    ff::CodecContextPtr EncoderContext;
    // Generic and private codec options for avcodec_open2 (bit rates, "preset", "crf", ...).
    ff::DictionaryPtr EncoderOptions;
    AVRational FrameRate{0, 0};  // "r"; 0/0 = from the input
    double Aspect = 0.0;         // display aspect ratio ("aspect"); 0 = none
    std::string Filters;         // user filter graph text ("vf"); may be empty
    int SwsFlags = 0;            // scaler flags ("sws_flags"); SWS_BICUBIC when not given
    bool ForceFps = false;
    int TopFieldFirst = -1;                     // -1 auto
    std::string ForcedKeyFrames;                // comma-separated times
    bool Deinterlace = false;                   // "deinterlace": yadif ahead of the user filters
    bool SameQuant = false;                     // "sameq": quantiser of the decoded picture
    std::vector<std::string> BitstreamFilters;  // "vbsf"/"absf"/"sbsf" names, in order
    int64_t MaxFrames = std::numeric_limits<int64_t>::max();  // "vframes"/"aframes"/"dframes"
    int AudioVolume = 256;                                    // "vol"
    int SourceIndex = -1;  // routine: input stream table index (maps or automatic)
    int SyncIndex = -1;    // routine
};

// One output file. With Join there is one slot per input, all sharing Context (one file): slot k
// holds the stream records fed by input k, with slot 0's settings; slot 0's encoder contexts
// serve every slot (the others have none).
struct TOutputFile {
    std::string FileName;                      // UTF-8, as given to OpenOutput
    std::shared_ptr<AVFormatContext> Context;  // muxer, streams created; its file open during the run
    // The local file the output becomes, written under a hidden name until the run ends; null
    // for addresses and muxers that write no single local file.
    std::shared_ptr<TOutputTarget> Target;
    bool OverWrite = true;  // an existing file of the final name may be replaced
    int64_t RecordingTime = std::numeric_limits<int64_t>::max();  // "t" in µs
    int64_t StartTime = 0;                                        // "ss" in µs
    uint64_t LimitFileSize = 0;                                   // "fs" in bytes, 0 = none
    bool Join = false;
    ff::DictionaryPtr MuxerOptions;  // generic format options for avformat_write_header
    // Hook switches and HookBitsPixel of the output record (defaults when none was given).
    TOutputOptions Options;
    std::vector<std::unique_ptr<TOutputStream>> Streams;  // index = stream index
};

// "map": input stream (File, Stream) feeds the next output stream, synchronised to (SyncFile,
// SyncStream).
struct TStreamMap {
    int File = 0, Stream = 0, SyncFile = 0, SyncStream = 0;
};

// "map_metadata": type 'g' global, 's' stream, 'c' chapter, 'p' program.
struct TMetadataMap {
    int OutFile = 0;
    char OutType = 'g';
    int OutIndex = 0;
    int InFile = 0;
    char InType = 'g';
    int InIndex = 0;
};

// "map_chapters".
struct TChapterMap {
    int OutFile = 0, InFile = 0;
};

// Settings that hold for the whole job (not reset after a file).
struct TJobSettings {
    int Verbosity = 1;                 // "v"
    int VideoSyncMethod = -1;          // "vsync": -1 auto, 0 passthrough, 1 cfr, 2 vfr, 3 drop
    int AudioSyncMethod = 0;           // "async": 0 off, 1 stretch start, > 1 samples/s of drift
    double AudioDriftThreshold = 0.1;  // "adrift_threshold", s
    double DtsDeltaThreshold = 10;     // "dts_delta_threshold", s
    double MuxDelay = 0.7;             // "muxdelay", s
    double MuxPreload = 0.5;           // "muxpreload", s
    bool CopyTs = false, CopyTb = false;
    bool RateEmulation = false;  // "re"
    bool LoopInput = false;      // "loop_input"
    int LoopOutput = -1;         // "loop_output"; -1 = the muxer's default
    bool Shortest = false;
    bool ExitOnError = false;         // "xerror"
    bool InputSync = false;           // "isync"
    int AudioVolume = 256;            // "vol"
    int CopyInitialNonKeyFrames = 0;  // "copyinkf"
    bool Dump = false, HexDump = false;
    bool QpHist = false, Psnr = false;
    bool Deinterlace = false;
    bool SameQuant = false;      // "sameq"
    bool IntraOnly = false;      // "intra"
    float VideoQScale = 0;       // "qscale"; 0 = not set
    float AudioQScale = -99999;  // "aq"; below -99998 = not set
    int IntraDcPrecision = 8;    // "dc"
    int MeThreshold = 0;         // "me_threshold"
    int BitsPerRawSample = 0;
    int ThreadCount = 0;      // "threads"; 0 = the libraries' automatic choice
    int Pass = 0;             // 0, 1 or 2
    std::string PassLogFile;  // prefix; "ffmpeg2pass" when empty
    std::string VStatsFile;   // empty = no statistics file
    int64_t RecordingTime = std::numeric_limits<int64_t>::max();  // "t", µs
    int64_t OutputStartTime = 0;                                  // "ss" given before an output, µs
    uint64_t LimitFileSize = 0;                                   // "fs"
    int64_t MaxFrames[AVMEDIA_TYPE_NB] = {                        // "vframes", "aframes", "dframes"
        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::max()};
    std::vector<TStreamMap> StreamMaps;
    std::vector<TMetadataMap> MetadataMaps;
    std::vector<TChapterMap> ChapterMaps;
    bool MetadataGlobalManual = false, MetadataStreamsManual = false, MetadataChaptersManual = false;
    std::vector<std::string> FrameHookModules;  // "vhook" command lines (loaded later)
};

// Callbacks into the encoder component; an empty one is not called. All are raised on the
// job's thread (the worker, or the caller's thread for synchronous runs and at open).
struct TJobCallbacks {
    std::function<void(TCustomFFmpeg&, const TProgressInfo&)> OnProgress;
    std::function<void(TCustomFFmpeg&, const TPreviewInfo&)> OnPreviewBitmap;
    std::function<void(TCustomFFmpeg&)> OnTerminate;
    std::function<void(TCustomFFmpeg&, AVFormatContext*)> OnBeforeFindStreamInfo;
    // An input was opened and probed (before it is parked until the run).
    std::function<void(TCustomFFmpeg&, const AVFormatContext&)> OnInputProbed;
    std::function<void(TCustomFFmpeg&, THookInfo&)> OnVideoInputHook;
    std::function<void(TCustomFFmpeg&, THookInfo&)> OnVideoOutputHook;
    std::function<void(TCustomFFmpeg&, TFrameHookInfo&)> OnFrameInputHook;
    std::function<void(TCustomFFmpeg&, TFrameHookInfo&)> OnFrameOutputHook;
    std::function<void(TCustomFFmpeg&, int64_t pts, uint8_t* sample, int size, int sampleRate, int channels,
                       int sampleFormat)>
        OnAudioHook;
};

// Everything the routine works on.
struct TJobState {
    std::vector<std::unique_ptr<TInputFile>> InputFiles;
    std::vector<std::unique_ptr<TInputStream>> InputStreams;  // every stream of every input
    std::vector<std::unique_ptr<TOutputFile>> OutputFiles;
    TJobSettings Settings;
    int64_t TotalDuration = -1;         // µs, -1 unknown
    int64_t ProgressInterval = 500000;  // µs
    int PreviewFlags = 0;               // bit 1 Preview window, bit 2 PreviewBitmap
    std::atomic<bool> StopRequested{false};
    TJobCallbacks Callbacks;
    // The "vhook" modules, configured when the option was given; released at the clean-up.
    std::shared_ptr<TFrameHookModules> FrameHooks;
    // Makes the preview window when the Preview flag asks for one; none: no window is shown.
    TPreviewerFactory PreviewerFactory;
};
