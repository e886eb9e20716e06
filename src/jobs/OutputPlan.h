#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "jobs/SourceStreams.h"
#include "profiles/FileOption.h"

// The output plan of one entry: for each output stream where it comes from, whether it is
// copied, encoded or burned into the picture, with which encoder and rate control; what is kept
// of metadata and chapters; and, for each decision that is not what the user asked, the reason.
// One pure function builds it from the entry's choices, the source's stream list and the
// program's settings; the parameter builder translates it into the engine's options, and the
// progress window, the file list's estimate and `zorbin-cli convert --dry-run` read the same plan.
//
// The builder is split by concern, one file each: rate control (OutputPlanRate.cpp), copying
// (OutputPlanCopy.cpp), tracks, subtitles and metadata (OutputPlanTracks.cpp).

enum class TRateMode { BitRate, Quality, TargetSize };

struct TRateControl {
    TRateMode Mode = TRateMode::BitRate;
    int BitRateKbit = -1;  // the rate asked for, or computed from a target size; -1 the encoder's own
    int Quality = -1;      // 0..100 in quality mode
    double TargetMB = 0;   // target size mode
    bool TwoPass = false;
    int MaxRateKbit = -1;  // a cap (never larger than the source); -1 none
    int BufSizeKbit = -1;
    // The encoder's own options that realise the choice ("crf" "23", "q:v" "4"), in order.
    std::vector<std::pair<std::string, std::string>> EncoderOptions;
};

enum class TStreamAction { Encode, Copy, BurnIn };
enum class TStreamOrigin {
    Source,     // a stream of the entry's file
    SideFile,   // a subtitle file beside the video
    Generated,  // silence or a black picture for a merge member that lacks it
};

struct TPlannedStream {
    TStreamKind Kind = TStreamKind::Video;
    TStreamOrigin Origin = TStreamOrigin::Source;
    // The stream's index in its file; -1 leaves the choice to the engine (its best stream of
    // the kind, as without a plan).
    int SourceIndex = -1;
    QString SideFile;
    TStreamAction Action = TStreamAction::Encode;
    std::string Encoder;  // engine name of the encoder; empty for copied streams
    TRateControl Rate;
    std::string Language;
    std::string Title;
    bool Default = false;
};

struct TOutputPlan {
    std::string Container;  // the muxer's name, or empty for "by the output's extension"
    std::vector<TPlannedStream> Streams;
    bool KeepMetadata = true;
    bool KeepChapters = true;
    // Degrees clockwise the pixels are turned when the container cannot carry the source's
    // display rotation; 0 when the flag is kept or there is none.
    int TurnPicture = 0;
    // Decisions that differ from what the user asked, in a user's words ("copy refused: VP9
    // cannot go into AVI").
    std::vector<std::string> Notes;
    // Why the entry cannot be converted as asked (a copy its source cannot give, a target size
    // too small for any picture); the output is then not made at all. Empty when it can.
    std::string Refusal;
    // The copied picture begins at the key frame at or before the entry's start.
    bool StartsAtKeyFrame = false;
    // Why the subtitles asked for were left out while the rest is made (a damaged subtitle file
    // the user let go, a track no decoder reads), in plain words; empty when nothing was.
    std::string SubtitlesLeftOut;

    // The first planned stream of kind; null when there is none.
    const TPlannedStream* First(TStreamKind kind) const;
    TPlannedStream* First(TStreamKind kind);
    bool Copies(TStreamKind kind) const;
};

// What the plan reads of the program's settings.
struct TPlanSettings {
    bool CopyWhenPossible = false;
    bool NotLarger = false;
    // The cap at the source's rate in quality mode, unless the user turned it off.
    bool NotLargerInQualityMode = true;
    // Why a subtitle file cannot be used, in plain words; empty when it can. The caller reads the
    // files; without it every file is taken as readable.
    std::function<QString(const QString& path)> SubtitleFileProblem;
    // A subtitle file that cannot be used leaves the output without subtitles instead of
    // refusing it.
    bool SkipBrokenSubtitles = false;
};

// The plan for entry (its choices and the encoders the parameter builder mapped: videoEncoder
// and audioEncoder are engine names) given what its source holds.
TOutputPlan BuildOutputPlan(const TFileOption& entry, const TSourceStreams& source,
                            const std::string& videoEncoder, const std::string& audioEncoder,
                            const TPlanSettings& settings);

// The parts of the builder, in the order BuildOutputPlan runs them; each may add notes.
void PlanTracks(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
                const std::string& videoEncoder, const std::string& audioEncoder,
                const TPlanSettings& settings);
void PlanCopy(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
              const TPlanSettings& settings);
void PlanRate(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
              const TPlanSettings& settings);
