#pragma once

#include <QString>
#include <string>

#include "engine/core/JobOptions.h"
#include "jobs/OutputNames.h"
#include "jobs/OutputPlan.h"
#include "profiles/FileOption.h"

class IWaterMarkRenderer;
class TSubtitlePictureFiles;

// What the builder reads besides the entry: the OverWrite setting and the folder that holds the
// LibAV preset files. FromProgram() takes them from the program's settings and paths.
struct TBuilderSettings {
    bool OverWrite = false;
    QString ExeDir;  // with a trailing "/"
    // Set by a run: the files its tasks read (never chosen as an output, even with OverWrite)
    // and the output names its tasks chose. Without them only the entry's own source is
    // protected and two entries may be given one name.
    const TBatchSources* Sources = nullptr;
    TOutputReservations* Reservations = nullptr;
    // Makes each output's watermark image again from the entry's choices at the output's own
    // rectangle (borrowed; the window's). Without one the image the entry holds is used as it is.
    IWaterMarkRenderer* WaterMarkRenderer = nullptr;
    // What the entry's source holds (borrowed). Without it the plan knows nothing of the source's
    // streams and keeps the engine's own picks.
    const TSourceStreams* Source = nullptr;
    TPlanSettings Plan{};
    // Receives the output plan the options were made from, for the windows and the log.
    TOutputPlan* PlanOut = nullptr;
    // A finished output gets its source's modification time.
    bool KeepSourceDate = false;
    // Renders a burned picture subtitle track for a run (borrowed). Without one (a dry run, the
    // windows' previews) the options leave such a track out.
    TSubtitlePictureFiles* SubtitlePictures = nullptr;

    static TBuilderSettings FromProgram();
};

// The engine's "vsync" value that passes pictures on with their own times (dropping only those
// that come too early), as segments at the source's rate are encoded.
inline constexpr int32_t kVideoSyncOwnTimes = 2;

// The input record of one list entry: its file, forced format, and for a segment its start and
// length.
TInputOptions MakeInputOptions(const TFileOption& entry);

// The picture size the output is encoded at ("WxH"): the entry's Resolution, a device box fitted
// to the source (see SizeLimit), or the DVD/DV norm's size; rounded to what encoder (an engine
// name) opens with. Empty when the entry's size cannot be read.
QString OutputPictureSize(const TFileOption& entry, const std::string& encoder, int targetNorm = 0);

// Fills out (reset first) with everything the engine needs to turn entry into its output. May set
// entry.CropRect to the whole source frame when the picture is resized without a crop of its own,
// and the watermark image paths to the images rendered for this output.
void SetEncodeParam(TFileOption& entry, TOutputOptions& out, const TBuilderSettings& settings);
void SetEncodeParam(TFileOption& entry, TOutputOptions& out);

// The video filter text of one member of a merge group: its own crop, effects and watermark,
// brought to the picture size of the group's output (out, as SetEncodeParam filled it). The
// member's watermark is rendered again by renderer for that size.
std::string MemberVideoFilters(const TFileOption& group, const TFileOption& member, const TOutputOptions& out,
                               IWaterMarkRenderer* renderer = nullptr);

// Writes the entry's settings block to the program log.
void LogEncodeParam(const TFileOption& entry);

// path when nothing exists there, else the first free "base(n).ext" in the same folder.
QString UniqueOutputName(const QString& path);
// With OverWrite: path, or when it is one of the sources the first "base(n).ext" that is not.
QString OverwriteOutputName(const QString& path, const TBatchSources& sources);

// Filter items; an empty text means "no item".
std::string CropFilter(const TRect& rect);
// Borders that bring a cw x ch picture to the aspect of resolution ("WxH"), centred. Empty when
// resolution cannot be parsed.
std::string PadFilter(int cropWidth, int cropHeight, const QString& resolution);
// How a cw x ch picture goes into a picture of resolution ("WxH") with its aspect: scaled to
// Scale ("w:h") and, unless it fills the picture, centred in borders by Pad (a filter item).
struct TSizeFit {
    std::string Scale;
    std::string Pad;
};
// Empty when resolution cannot be parsed.
TSizeFit FitPicture(int cropWidth, int cropHeight, const QString& resolution);
// value as one argument of a filter in a graph text: escaped for the filter's option parser, then
// for the graph parser, so that it reaches the filter as the literal text (any ' : , ; [ ] \ = or
// blank included) and can never end the filter or start another.
std::string FilterGraphArgument(const QString& value);
// The watermark image laid over chain at the rectangle's (output pixels) top-left corner.
std::string WatermarkFilter(const QString& imagePath, const std::string& chain, const TRect& rect);
// Appends item to chain with "," between items; empty items are ignored.
void AppendFilter(std::string& chain, const std::string& item);

// Preset files of the H.264 encoder, in the LibAV folder.
inline const QString kX264BasePreset = QStringLiteral("LibAV/lib-base.dll");
inline const QString kX264Mp4Preset = QStringLiteral("LibAV/lib-base-u.dll");
inline const QString kX264OtherPreset = QStringLiteral("LibAV/lib-base-v.dll");
