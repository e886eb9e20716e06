// Applying the option records of a task: the order decides which setting wins.

#include <QDateTime>
#include <cmath>
#include <map>
#include <set>

extern "C" {
#include <libavutil/time.h>
}

#include "common/Rounding.h"
#include "engine/core/EngineError.h"
#include "engine/job/FFmpeg.h"
#include "engine/job/FileSettings.h"
#include "engine/job/OptionLines.h"

namespace {

// Option lines that create output streams or set video filters mean nothing on an input, so they
// are skipped instead of being passed to SetOption.
const std::set<std::string> kInputIgnored = {"newvideo", "newaudio", "newsubtitle",
                                             "newdata",  "vfilters", "vf"};
// Names left out of the general pass over output lines. Stream-creating lines wait for
// ApplyExtraStreams. Codec, frame size and filter lines reach SetOption only through
// TCodecDefaults, at the points chosen below.
const std::set<std::string> kOutputHeldBack = {"newvideo", "newaudio", "newsubtitle", "newdata", "vfilters",
                                               "vf",       "acodec",   "vcodec",      "scodec",  "dcodec",
                                               "s"};
// Line names that can fill an empty codec, size or filter default; "vfilters" is stored under
// "vf".
const std::set<std::string> kCodecDefaultNames = {"acodec", "vcodec",   "scodec", "dcodec",
                                                  "s",      "vfilters", "vf"};

// The codec defaults of an output record ("def_vcodec" ...) and the pending codec lines that
// extra streams take one by one.
struct TCodecDefaults {
    // Reading through operator[] inserts an empty entry for an unknown name, so asking for a name
    // never set yields "".
    std::map<std::string, std::string> Defaults;  // by option name: "acodec", ..., "s", "vf", "fpre"
    // Kept in the order the lines were written, with keys already normalised ("vfilters" becomes
    // "vf").
    std::vector<TOptionLine> Pending;

    // Record fields come first; a line only fills a default that is still empty. Every matching
    // line is queued, including the one used as the default. Example: VideoCodec empty with lines
    // "vcodec=a" and "vcodec=b" gives default "a" and pending [a, b].
    TCodecDefaults(const TOutputOptions& options, const std::vector<TOptionLine>& lines) {
        Defaults["acodec"] = options.AudioCodec;
        Defaults["vcodec"] = options.VideoCodec;
        Defaults["scodec"] = options.SubtitleCodec;
        Defaults["dcodec"] = options.DataCodec;
        Defaults["fpre"] = options.PresetFile;
        Defaults["s"] = options.FrameSize;
        Defaults["vf"] = options.VideoFilters;
        for (const auto& [name, value] : lines) {
            if (!kCodecDefaultNames.count(name) || value.empty()) continue;
            const std::string key = name == "vfilters" ? "vf" : name;
            if (Defaults[key].empty()) Defaults[key] = value;
            Pending.emplace_back(key, value);
        }
    }

    // The first pending line of that name (removed), else the default.
    std::string Take(const std::string& name) {
        // Searching from the front consumes lines in the order they were written.
        for (auto it = Pending.begin(); it != Pending.end(); ++it) {
            if (it->first != name) continue;
            std::string value = it->second;
            // The value is copied before the erase, and the iterator is not touched after it.
            Pending.erase(it);
            return value;
        }
        // Once that name's pending lines are used up, every further call returns the same default.
        return Defaults[name];
    }
};

// Uses the shortest printf "%g" form, so 0.5 gives "0.5" and 2.0 gives "2".
std::string FloatText(double value) { return FormatText("%g", value); }

// Days since 1899-12-30 in local time -> µs since 1970 (UTC).
int64_t LocalDateTimeToUnixMicroseconds(double days) {
    // The offset used is the one in force now, not the one in force on the given date.
    const QDateTime now = QDateTime::currentDateTime();
    // Example: at UTC+2, offsetFromUtc is 7200 s, so biasMinutes is -120.
    const double biasMinutes = -now.offsetFromUtc() / 60.0;  // UTC minus local time
    // Example: days 25569.5 (local noon on the epoch day) at UTC+2 gives (0.5 - 120/1440) * 86400
    // = 36000 s, i.e. 10:00 UTC.
    const double seconds = (days - 25569.0 + biasMinutes / 1440.0) * 86400.0;
    // The value is rounded to whole seconds (ties to even) before being scaled, so the result is
    // always a whole number of seconds in µs.
    return RoundHalfEven(seconds) * 1000000;
}

}  // namespace

// fileName only fills an empty record name. The option lines go first, so the record's own fields
// applied after them take precedence.
void TCustomFFmpeg::ApplyInputOptions(TInputOptions& options, const std::string& fileName) {
    if (options.FileName.empty()) options.FileName = fileName;
    for (const auto& [name, value] : ParseOptionLines(options.ExtOptions))
        if (!kInputIgnored.count(name)) SetOption(name, value);
    // Set after the lines, so the record's format replaces any "f" line.
    if (!options.FileFormat.empty()) SetOption("f", options.FileFormat);
    if (options.StartTime != NoTime) file_->StartTime = options.StartTime;
    // A zero or negative duration leaves InputDuration at its current value.
    if (options.Duration != NoTime && options.Duration > 0) file_->InputDuration = options.Duration;
    // Copied unconditionally, unlike the other fields, so false also clears a true left from an
    // earlier setting.
    file_->KeyFrameStart = options.KeyFrameStart;
    // A negative ProgramID means no program is selected.
    if (options.ProgramID >= 0) file_->ProgramID = options.ProgramID;
}

void TCustomFFmpeg::ApplyOutputOptions(TOutputOptions& options, const std::string& fileName) {
    if (options.FileName.empty()) options.FileName = fileName;
    const std::vector<TOptionLine> lines = ParseOptionLines(options.ExtOptions);
    // Built from the record and lines before any SetOption call, so the defaults never depend on
    // what the target or the lines set.
    TCodecDefaults defaults(options, lines);

    // Target 1 to 4 selects vcd, svcd, dvd or dv; any other value applies no target. Example:
    // Target 3 with TargetNorm 1 gives "pal-dvd". With TargetNorm 0 it gives "dvd", and the second
    // argument is "pal" when TargetDefaultNorm is 1, else "ntsc".
    if (options.Target >= 1 && options.Target <= 4) {
        static const char* const kTargets[] = {"vcd", "svcd", "dvd", "dv"};
        const std::string norm = options.TargetNorm == 1 ? "pal-" : options.TargetNorm == 2 ? "ntsc-" : "";
        ApplyTarget(norm + kTargets[options.Target - 1], options.TargetDefaultNorm == 1 ? "pal" : "ntsc");
    }
    // These codecs are set after ApplyTarget, so they come later than anything the target set.
    for (const char* codec : {"acodec", "vcodec", "scodec", "dcodec"})
        if (!defaults.Defaults[codec].empty()) SetOption(codec, defaults.Defaults[codec]);
    if (!defaults.Defaults["fpre"].empty()) SetOption("fpre", defaults.Defaults["fpre"]);

    // Lines are applied in order, so when a name repeats, the later SetOption call for it comes
    // last.
    for (const auto& [name, value] : lines)
        if (!kOutputHeldBack.count(name)) SetOption(name, value);

    // The record's fields, each under its condition; they override option lines.
    const bool noTarget = options.Target == 0;
    if (!options.FileFormat.empty()) SetOption("f", options.FileFormat);
    if (options.PacketSize > 0) SetOption("packetsize", std::to_string(options.PacketSize));
    if (options.MuxRate > 0) SetOption("muxrate", std::to_string(options.MuxRate));
    if (options.MuxDelay > 0) SetOption("muxdelay", FloatText(options.MuxDelay));
    if (options.MuxPreload > 0) SetOption("muxpreload", FloatText(options.MuxPreload));
    if (options.DisableAudio) SetOption("an", "1");
    // Unlike most fields here, zero is a real volume and is passed on; only a negative value skips
    // it.
    if (options.AudioVolume >= 0) SetOption("vol", std::to_string(options.AudioVolume));
    if (options.AudioChannels > 0) SetOption("ac", std::to_string(options.AudioChannels));
    if (options.AudioSampleRate > 0) SetOption("ar", std::to_string(options.AudioSampleRate));
    if (options.AudioBitrate > 0 && noTarget) SetOption("ab", std::to_string(options.AudioBitrate));
    if (options.AudioBitrateTolerance > 0) SetOption("abt", std::to_string(options.AudioBitrateTolerance));
    // The languages, async, vsync and isync are set with no condition, so they always come after
    // any line of the same name.
    SetOption("alang", options.AudioLanguage);
    SetOption("async", std::to_string(options.AudioSync));
    if (!options.AudioTag.empty()) SetOption("atag", options.AudioTag);
    if (options.DisableVideo) SetOption("vn", "1");
    if (!options.FrameRate.empty()) SetOption("r", options.FrameRate);
    if (!options.AspectRatio.empty()) SetOption("aspect", options.AspectRatio);
    if (options.GOPSize > 0) SetOption("g", std::to_string(options.GOPSize));
    if (options.VideoBitrate > 0 && noTarget) SetOption("vb", std::to_string(options.VideoBitrate));
    if (options.VideoMaxRate > 0) SetOption("maxrate", std::to_string(options.VideoMaxRate));
    if (options.VideoMinRate > 0) SetOption("minrate", std::to_string(options.VideoMinRate));
    if (options.VideoBitrateTolerance > 0) SetOption("bt", std::to_string(options.VideoBitrateTolerance));
    if (options.VideoBufSize > 0) SetOption("bufsize", std::to_string(options.VideoBufSize));
    SetOption("vsync", std::to_string(options.VideoSync));
    if (!options.VideoTag.empty()) SetOption("vtag", options.VideoTag);
    SetOption("vlang", options.VideoLanguage);
    if (options.DisableSubtitle) SetOption("sn", "1");
    SetOption("slang", options.SubtitleLanguage);
    SetOption("isync", options.InputSync ? "1" : "0");
    if (options.CopyTimestamps) SetOption("copyts", "1");
    if (options.StartTime != NoTime) file_->StartTime = options.StartTime;
    if (options.Duration != NoTime) {
        // The value is shown in seconds to six places, e.g. 1500000 µs gives "1.500000". A
        // non-positive value throws before either duration field below is changed.
        CheckRecordingTime(options.Duration, FormatText("%.6f", static_cast<double>(options.Duration) / 1e6));
        state_.Settings.RecordingTime = options.Duration;
        state_.TotalDuration = options.Duration;
    }

    const TStreamInfo& metadata = options.Metadata;
    // 0 means the current time, a positive value is a day count converted to µs, and a negative
    // value leaves the timestamp as it is.
    if (metadata.Timestamp == 0)
        file_->RecordingTimestamp = av_gettime();
    else if (metadata.Timestamp > 0)
        file_->RecordingTimestamp = LocalDateTimeToUnixMicroseconds(metadata.Timestamp);
    if (metadata.Year > 0) file_->Metadata.emplace_back("year", std::to_string(metadata.Year));
    if (metadata.Track > 0) file_->Metadata.emplace_back("track", std::to_string(metadata.Track));
    // The pointers refer into options.Metadata and are only used within this call.
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &metadata.Title},     {"author", &metadata.Author}, {"copyright", &metadata.Copyright},
        {"comment", &metadata.Comment}, {"album", &metadata.Album},   {"genre", &metadata.Genre}};
    for (const auto& [key, text] : texts)
        if (!text->empty()) file_->Metadata.emplace_back(key, *text);

    // Frame size and filters are set last, after the target, the codecs and the lines, using the
    // first non-empty default.
    if (!defaults.Defaults["s"].empty()) SetOption("s", defaults.Defaults["s"]);
    if (!defaults.Defaults["vf"].empty()) SetOption("vf", defaults.Defaults["vf"]);

    // Checked only after every other setting has been applied, so a bad value throws with those
    // already set and with pendingOutput_ left unchanged.
    const int bits = options.HookBitsPixel;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        throw EEngineError(FormatText("Invalid BitsPixel %d", bits));
    pendingOutput_ = options;
}

void TCustomFFmpeg::ApplyExtraStreams(const TOutputOptions& options) {
    const std::vector<TOptionLine> lines = ParseOptionLines(options.ExtOptions);
    // A fresh TCodecDefaults, so the pending queue holds every codec line again no matter what
    // ApplyOutputOptions used.
    TCodecDefaults defaults(options, lines);
    // An empty result (no line and no default) sets nothing.
    auto apply = [&](const char* name) {
        const std::string value = defaults.Take(name);
        if (!value.empty()) SetOption(name, value);
    };
    for (const auto& [name, value] : lines) {
        // A subtitle language line tags the further subtitle streams made after it.
        if (name == "slang") {
            // Applied at its place among the lines, so it affects only the subtitle streams
            // created after it.
            SetOption(name, value);
            continue;
        }
        if (name == "newaudio") {
            // Example: lines "acodec=x", "newaudio", "acodec=y", "newaudio", "newaudio" with
            // AudioCodec empty: the first stream gets x, the second y, and the third the default
            // x.
            apply("acodec");
            // A further audio track is made like the first one.
            if (options.AudioChannels > 0) SetOption("ac", std::to_string(options.AudioChannels));
            if (options.AudioSampleRate > 0) SetOption("ar", std::to_string(options.AudioSampleRate));
            if (options.AudioBitrate > 0 && options.Target == 0)
                SetOption("ab", std::to_string(options.AudioBitrate));
        } else if (name == "newvideo") {
            apply("vcodec");
            apply("s");
            apply("vf");
        } else if (name == "newsubtitle") {
            apply("scodec");
        } else if (name == "newdata") {
            apply("dcodec");
        } else {
            // Any other line was already applied by ApplyOutputOptions and is skipped here.
            continue;
        }
        // The stream-creating line comes after its codec and parameters have been set.
        SetOption(name, value);
    }
    // Runs once after all the extra streams, returning the per-file values to their TFileSettings
    // defaults.
    ResetFileSettings();
}
