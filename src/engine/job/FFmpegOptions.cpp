// The option vocabulary of the job: SetOption and what it dispatches to.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/avutil.h>
#include <libavutil/eval.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include "common/AppPaths.h"
#include "common/Rounding.h"
#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"
#include "engine/job/FFmpeg.h"
#include "engine/job/FileSettings.h"
#include "engine/job/OptionLines.h"
#include "engine/job/OptionTable.h"

namespace {

// Parses the whole string as an integer and checks it against the caller's bounds; every integer
// option comes through here, directly or through ParseInt. Base 0 means "0x10" reads as 16 and
// "010" as 8.
int64_t ParseInteger(const std::string& name, const std::string& value, int64_t min, int64_t max) {
    // errno is reset because strtoll only sets it, on overflow, and never clears it; a value left
    // over from an earlier call would otherwise reject a good number.
    errno = 0;
    char* tail = nullptr;
    const long long number = std::strtoll(value.c_str(), &tail, 0);
    // The empty check is needed on its own: for "" strtoll leaves tail on the terminator, so the
    // tail test alone would accept it as 0. Trailing text such as "12x" leaves *tail non-zero and
    // is rejected.
    if (value.empty() || errno != 0 || (tail && *tail))
        throw EEngineError(FormatText("Expected number for %s but found: %s", name.c_str(), value.c_str()));
    // Values too large for long long have already failed on errno. This catches values that fit
    // but lie outside the caller's range, e.g. "-1" for a count with minimum 0.
    if (number < min || number > max)
        throw EEngineError(FormatText("The value for %s was %s which is not within %lld - %lld", name.c_str(),
                                      value.c_str(), static_cast<long long>(min),
                                      static_cast<long long>(max)));
    return number;
}

// Takes the full int range, so negative values pass; callers that need a count use ParseInteger
// with 0 as the minimum.
int ParseInt(const std::string& name, const std::string& value) {
    return static_cast<int>(ParseInteger(name, value, INT_MIN, INT_MAX));
}

// Same whole-string rule as ParseInteger; isfinite also turns away "inf" and "nan", which strtod
// accepts as valid text.
double ParseFloat(const std::string& name, const std::string& value) {
    errno = 0;
    char* tail = nullptr;
    const double number = std::strtod(value.c_str(), &tail);
    if (value.empty() || errno != 0 || (tail && *tail) || !std::isfinite(number))
        throw EEngineError(FormatText("Expected number for %s but found: %s", name.c_str(), value.c_str()));
    return number;
}

// Durations ("t", "ss", "itsoffset") and dates ("timestamp") by the utility library's parser.
int64_t ParseTime(const std::string& name, const std::string& value, bool isDuration) {
    int64_t result = 0;
    // av_parse_time yields microseconds. With the duration flag it takes forms such as "90" or
    // "01:30", both giving 90000000; without it, an absolute date. Any negative return is a parse
    // failure.
    if (av_parse_time(&result, value.c_str(), isDuration ? 1 : 0) < 0)
        throw EEngineError(FormatText("Invalid %s specification for %s: %s", isDuration ? "duration" : "date",
                                      name.c_str(), value.c_str()));
    return result;
}

}  // namespace

// Called by the "t" handler after parsing, so the message can show the text as the user gave it.
void CheckRecordingTime(int64_t time, const std::string& shown) {
    // A negative or zero length would give an empty output that only looks like a result.
    if (time <= 0)
        throw EEngineError(FormatText(
            "Invalid duration specification for t: %s (a recording time must be positive)", shown.c_str()));
}

namespace {

// A number, then any one separator character: returns the number and moves past the separator.
long ReadNumber(const char*& p) {
    char* end = nullptr;
    // Base 0 as in ParseInteger. When no digits are found strtol sets end to p, so p stays put and
    // 0 is returned; callers treat a missing number as 0 rather than failing.
    const long number = std::strtol(p, &end, 0);
    p = end;
    return number;
}
void SkipSeparator(const char*& p) {
    // Steps over exactly one character of any kind, but never past the terminator, so further
    // reads at the end of the text stay inside the string.
    if (*p) ++p;
}

// Four characters as a little-endian code, or an integer.
uint32_t ParseCodecTag(const std::string& value) {
    char* tail = nullptr;
    const unsigned long tag = std::strtoul(value.c_str(), &tail, 0);
    // A value that is entirely numeric, such as "32" or "0x20", is used as the tag itself.
    if (!value.empty() && tail && !*tail) return static_cast<uint32_t>(tag);
    char code[4] = {0, 0, 0, 0};
    // Otherwise up to four bytes go into a zero-filled buffer, so a three-letter code gets a zero
    // fourth byte. AV_RL32 puts the first character in the lowest byte, e.g. 'a','b','c','d' give
    // 0x64636261.
    std::memcpy(code, value.data(), std::min<size_t>(4, value.size()));
    return AV_RL32(code);
}

// Expects exactly 64 coefficients separated by single commas, each from 1 to 255. The error names
// the coefficient index, counted from 0, where parsing stopped.
std::vector<uint16_t> ParseMatrix(const std::string& value) {
    std::vector<uint16_t> matrix;
    const char* p = value.c_str();
    for (int i = 0; i < 64; ++i) {
        char* end = nullptr;
        // Base 10 here, unlike the other integer readers, so a leading zero does not switch to
        // octal; strtol still skips leading whitespace before each number.
        const long coefficient = std::strtol(p, &end, 10);
        // A zero coefficient would make the encoders divide by zero.
        if (end == p || coefficient < 1 || coefficient > 255)
            throw EEngineError(FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
        matrix.push_back(static_cast<uint16_t>(coefficient));
        p = end;
        // The 64th coefficient takes no comma after it; a missing comma after any earlier one
        // reports the index of the coefficient that should follow.
        if (i < 63) {
            if (*p != ',')
                throw EEngineError(
                    FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i + 1));
            ++p;
        }
    }
    return matrix;
}

// "map_metadata" selector: "," + type letter (+ index for s, c, p); none means global.
void ParseMetadataSelector(const char*& p, char& type, int& index) {
    // These defaults stand when the selector is absent, i.e. the next character is not a comma.
    type = 'g';
    index = 0;
    if (*p != ',') return;
    ++p;
    type = *p;
    switch (type) {
        case 'g':
            ++p;
            break;
        case 's':
        case 'c':
        case 'p':
            ++p;
            // The index is read right after the letter, so "s1" gives stream 1; with no digits it
            // stays 0. For 'g' no index is read.
            index = static_cast<int>(ReadNumber(p));
            break;
        default:
            // An unknown letter, or the end of the text right after the comma, ends up here.
            throw EEngineError(FormatText("Invalid metadata type %s.", std::string(1, type).c_str()));
    }
}

}  // namespace

// The handlers' way into the job: the settings they store into and the job's own operations.
struct TOptionAccess {
    // Each accessor returns a reference into the job, so handlers write straight into its live
    // state. File dereferences file_ with no check, so it must point at the file being described
    // before any file-scoped handler runs.
    static TJobState& State(TCustomFFmpeg& job) { return job.state_; }
    static TJobSettings& Settings(TCustomFFmpeg& job) { return job.state_.Settings; }
    static TFileSettings& File(TCustomFFmpeg& job) { return *job.file_; }
    static TGenericOptions& Generic(TCustomFFmpeg& job) { return job.genericOptions_; }
    static void Log(const TCustomFFmpeg& job, int level, const std::string& text) { job.Log(level, text); }
    // Only records that the preload came from the user; the caller stores the value itself.
    static void MuxPreloadGiven(TCustomFFmpeg& job) { job.muxPreloadGiven_ = true; }
    static void AddFrameHookModule(TCustomFFmpeg& job, const std::string& line) {
        job.AddFrameHookModule(line);
    }
    static void ApplyPreset(TCustomFFmpeg& job, const std::string& path) { job.ApplyPreset(path); }
    static void ApplyTarget(TCustomFFmpeg& job, const std::string& target) {
        // A target with no norm prefix falls back to NTSC when neither the frame rate nor the
        // inputs decide the norm.
        job.ApplyTarget(target, "ntsc");
    }

    // "newvideo", "newaudio", "newsubtitle", "newdata": one more stream in the output set up last.
    static void NewStream(TCustomFFmpeg& job, const std::string& name) {
        // Thrown before any stream is made, so these options must follow at least one output file.
        if (job.state_.OutputFiles.empty()) throw EEngineError("At least one output file must be specified");
        // A joined output takes further streams in its first slot.
        TOutputFile* last = job.state_.OutputFiles.back().get();
        // The scan runs from the front and stops at the first output sharing the last one's
        // Context. If no other output shares it, the loop reaches the last output itself, so last
        // never moves to an unrelated file.
        for (auto& file : job.state_.OutputFiles)
            if (file->Context == last->Context) {
                last = file.get();
                break;
            }
        // Each name picks one creator; a name outside these four creates nothing.
        if (name == "newvideo") job.NewVideoStream(*last);
        if (name == "newaudio") job.NewAudioStream(*last);
        if (name == "newsubtitle") job.NewSubtitleStream(*last);
        if (name == "newdata") job.NewDataStream(*last);
    }
};

namespace {

using TJob = TCustomFFmpeg;
using TText = const std::string&;
using A = TOptionAccess;

// Generic handlers: a plain value stored into one field of the job's or the next file's settings.
template <class TField>
struct TFieldTraits;
// Splits a pointer-to-member type into the struct that owns the field and the field's type; only
// the owner is used, to tell job settings from file settings.
template <class TSettings, class TValue>
struct TFieldTraits<TValue TSettings::*> {
    using Settings = TSettings;
};

// True only for fields of TJobSettings; any other owner counts as a file setting in both FieldOf
// and ScopeOf.
template <auto Field>
constexpr bool kJobWide = std::is_same_v<typename TFieldTraits<decltype(Field)>::Settings, TJobSettings>;

template <auto Field>
auto& FieldOf(TJob& job) {
    // Resolved at compile time, so each generic handler touches exactly one of the two settings
    // objects.
    if constexpr (kJobWide<Field>)
        return A::Settings(job).*Field;
    else
        return A::File(job).*Field;
}

// A generic entry's value, parsed by its kind.
template <TOptionKind Kind, auto Field>
void Store(TJob& job, TText name, TText value) {
    // A parse failure throws before the assignment, so the field keeps its old value.
    auto& field = FieldOf<Field>(job);
    using TValue = std::remove_reference_t<decltype(field)>;
    // Flag goes through OptionIsOn, Count allows 0..INT_MAX, Float is narrowed to the field's own
    // type, and Duration and Date come out in microseconds. The final assertion is reached only by
    // kinds with no parser here, such as Custom or None, so instantiating Store with them fails to
    // compile.
    if constexpr (Kind == TOptionKind::Flag)
        field = OptionIsOn(value);
    else if constexpr (Kind == TOptionKind::Int)
        field = ParseInt(name, value);
    else if constexpr (Kind == TOptionKind::Count)
        field = static_cast<int>(ParseInteger(name, value, 0, INT_MAX));
    else if constexpr (Kind == TOptionKind::Float)
        field = static_cast<TValue>(ParseFloat(name, value));
    else if constexpr (Kind == TOptionKind::Text)
        field = value;
    else if constexpr (Kind == TOptionKind::Duration || Kind == TOptionKind::Date)
        field = ParseTime(name, value, Kind == TOptionKind::Duration);
    else
        static_assert(Kind == TOptionKind::Flag, "not a generic kind");
}
// A field set from the value by a parser of its own.
template <auto Field, auto Parse>
void StoreParsed(TJob& job, TText, TText value) {
    // Used for codec tags and quant matrices, whose parsers take only the value and throw their
    // own errors.
    FieldOf<Field>(job) = Parse(value);
}
template <AVMediaType Type>
void StoreFrameCount(TJob& job, TText name, TText value) {
    // A per-media-type limit in the job settings, indexed by the template's media type, within
    // 0..INT_MAX.
    A::Settings(job).MaxFrames[Type] = ParseInteger(name, value, 0, INT_MAX);
}

template <auto Field>
constexpr TOptionScope ScopeOf() {
    // Deriving the scope from the field keeps the table's scope in step with where Store writes.
    return kJobWide<Field> ? TOptionScope::Job : TOptionScope::File;
}
template <TOptionKind Kind, auto Field>
constexpr TOptionDef Stored(const char* name) {
    // E.g. Stored<K::Int, &JS::Verbosity>("v") gives the entry "v", scope Job, kind Int, handler
    // Store<Int, &JS::Verbosity>.
    return {name, ScopeOf<Field>(), Kind, &Store<Kind, Field>};
}
template <auto Field, auto Parse>
constexpr TOptionDef Parsed(const char* name) {
    // Kind Custom, because the value's form is set by Parse and not by a generic kind.
    return {name, ScopeOf<Field>(), TOptionKind::Custom, &StoreParsed<Field, Parse>};
}
template <AVMediaType Type>
constexpr TOptionDef FrameCount(const char* name) {
    // Always job scope, since MaxFrames lives in TJobSettings.
    return {name, TOptionScope::Job, TOptionKind::Count, &StoreFrameCount<Type>};
}
constexpr TOptionDef Custom(const char* name, TOptionScope scope, TOptionHandler handler) {
    // The scope is given by hand because these handlers may write anywhere.
    return {name, scope, TOptionKind::Custom, handler};
}
constexpr TOptionDef DoNothing(const char* name) {
    // Accepted so the option does not fail; the handler only logs, e.g. "Do nothing: option - y"
    // at info level.
    return {name, TOptionScope::Ignored, TOptionKind::None,
            [](TJob& job, TText option, TText) { A::Log(job, llInfo, "Do nothing: option - " + option); }};
}
constexpr TOptionDef Removed(const char* name, TOptionHandler handler) {
    // The handler decides what happens; every Removed entry in the table uses one that throws.
    return {name, TOptionScope::Removed, TOptionKind::None, handler};
}

// Hand-written handlers: options with checks, logging or more than one setting.

void SetItsScale(TJob& job, TText name, TText value) {
    // Value form "stream:scale", e.g. "1:0.5" sets stream 1 to 0.5. The scale is read with no tail
    // check, so text after the number is ignored.
    const char* p = value.c_str();
    const long stream = ReadNumber(p);
    SkipSeparator(p);
    const double scale = std::strtod(p, nullptr);
    // An index at or over kMaxStreams gets its own message before the general check.
    if (stream >= kMaxStreams)
        throw EEngineError(FormatText("stream index over MAX_STREAMS(%d)", kMaxStreams));
    // The negated comparison also rejects NaN, and a missing scale reads as 0 and fails as well.
    if (stream < 0 || !(scale > 0) || !std::isfinite(scale))
        throw EEngineError(FormatText("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str()));
    A::File(job).TsScale[static_cast<int>(stream)] = scale;
}

void SetRecordingTime(TJob& job, TText name, TText value) {
    TJobSettings& settings = A::Settings(job);
    // Microseconds, e.g. "10" and "00:00:10" both give 10000000.
    settings.RecordingTime = ParseTime(name, value, true);
    CheckRecordingTime(settings.RecordingTime, value);
    // TotalDuration is updated only after the check passes, so it never takes a non-positive
    // length.
    A::State(job).TotalDuration = settings.RecordingTime;
}

void SetMap(TJob& job, TText, TText value) {
    const char* p = value.c_str();
    TStreamMap map;
    // Value form "file:stream" with an optional ":syncfile:syncstream", e.g. "0:1" or "0:1:1:0";
    // each separator is one character of any kind.
    map.File = static_cast<int>(ReadNumber(p));
    SkipSeparator(p);
    map.Stream = static_cast<int>(ReadNumber(p));
    // Text left after the stream number means a sync pair follows; otherwise the stream syncs to
    // itself.
    if (*p) {
        SkipSeparator(p);
        map.SyncFile = static_cast<int>(ReadNumber(p));
        SkipSeparator(p);
        map.SyncStream = static_cast<int>(ReadNumber(p));
    } else {
        map.SyncFile = map.File;
        map.SyncStream = map.Stream;
    }
    // Appended, so repeated maps keep their order and duplicates are kept.
    A::Settings(job).StreamMaps.push_back(map);
}

void SetMetadataMap(TJob& job, TText, TText value) {
    TJobSettings& settings = A::Settings(job);
    const char* p = value.c_str();
    TMetadataMap map;
    // Value form "outfile[,selector]:infile[,selector]". E.g. "1,s0:0" gives OutFile 1, OutType
    // 's', OutIndex 0, then InFile 0 with the global default.
    map.OutFile = static_cast<int>(ReadNumber(p));
    ParseMetadataSelector(p, map.OutType, map.OutIndex);
    SkipSeparator(p);
    map.InFile = static_cast<int>(ReadNumber(p));
    ParseMetadataSelector(p, map.InType, map.InIndex);
    // A selector type on either side marks that metadata kind as manually mapped for the whole
    // job; 'p' sets no flag.
    for (char type : {map.OutType, map.InType}) {
        if (type == 'g') settings.MetadataGlobalManual = true;
        if (type == 's') settings.MetadataStreamsManual = true;
        if (type == 'c') settings.MetadataChaptersManual = true;
    }
    settings.MetadataMaps.push_back(map);
}

void SetChapterMap(TJob& job, TText, TText value) {
    const char* p = value.c_str();
    TChapterMap map;
    // "out:in", e.g. "1:0" maps chapters of input 0 to output 1; missing numbers read as 0.
    map.OutFile = static_cast<int>(ReadNumber(p));
    SkipSeparator(p);
    map.InFile = static_cast<int>(ReadNumber(p));
    A::Settings(job).ChapterMaps.push_back(map);
}

void SetStreamId(TJob& job, TText name, TText value) {
    // Value form "index:id", both base 0, e.g. "2:0x1e0" sets stream 2 to id 480. Without a colon
    // both parts are empty and the value is rejected.
    const size_t colon = value.find(':');
    const std::string indexText = colon == std::string::npos ? std::string() : value.substr(0, colon);
    const std::string idText = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    char* tail = nullptr;
    const long index = std::strtol(indexText.c_str(), &tail, 0);
    // The index must be a whole number in 0..kMaxStreams-1, because it indexes StreamIds.
    const bool indexOk = !indexText.empty() && tail && !*tail && index >= 0 && index < kMaxStreams;
    const long id = std::strtol(idText.c_str(), &tail, 0);
    if (!indexOk || idText.empty() || (tail && *tail))
        throw EEngineError(
            FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                       value.c_str(), name.c_str()));
    A::File(job).StreamIds[static_cast<int>(index)] = static_cast<int>(id);
}

// "b" and "vb" are the video rate, "ab" the audio rate, as the option names always meant.
void SetBitrate(TJob& job, TText name, TText value) {
    // Any name other than "ab" counts as video, so "b" and "vb" both land on the video codec
    // option.
    const AVMediaType type = name == "ab" ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    // The value is kept as text for the codec options; the probe below only reads it back for the
    // warning.
    A::Generic(job).SetCodecOption(type, "b", value);
    // A throwaway codec context lets the library's own option parser read the value, so suffixes
    // count: "64k" gives 64000 and no warning, while "64" gives 64 and warns. If allocation or
    // parsing fails the rate stays 0, which also warns.
    AVCodecContext* probe = avcodec_alloc_context3(nullptr);
    int64_t rate = 0;
    if (probe && av_opt_set(probe, "b", value.c_str(), 0) >= 0) rate = probe->bit_rate;
    avcodec_free_context(&probe);
    if (rate < 1000)
        A::Log(job, llWarning,
               "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void SetFrameSize(TJob& job, TText, TText value) {
    int width = 0, height = 0;
    // The library parser takes "WxH" as well as named sizes; on failure both fields keep their old
    // values.
    if (av_parse_video_size(&width, &height, value.c_str()) < 0) throw EEngineError("Incorrect frame size");
    A::File(job).FrameWidth = width;
    A::File(job).FrameHeight = height;
}

void SetAspect(TJob& job, TText, TText value) {
    double aspect = 0;
    // "16:9" gives 1.777..., while a plain number such as "1.3333" is used directly.
    const size_t colon = value.find(':');
    if (colon != std::string::npos) {
        const double x = std::strtod(value.substr(0, colon).c_str(), nullptr);
        const double y = std::strtod(value.substr(colon + 1).c_str(), nullptr);
        // A zero or negative denominator yields 0, which the check below rejects, as is text that
        // strtod cannot read.
        aspect = y > 0 ? x / y : 0;
    } else {
        aspect = std::strtod(value.c_str(), nullptr);
    }
    if (aspect == 0 || !std::isfinite(aspect)) throw EEngineError("Incorrect aspect ratio specification.");
    A::File(job).FrameAspectRatio = aspect;
}

void SetPixelFormat(TJob& job, TText, TText value) {
    // "list" only logs every known pixel format name and leaves the setting alone.
    if (value == "list") {
        const AVPixFmtDescriptor* descriptor = nullptr;
        while ((descriptor = av_pix_fmt_desc_next(descriptor))) A::Log(job, llInfo, descriptor->name);
        return;
    }
    const AVPixelFormat format = av_get_pix_fmt(value.c_str());
    if (format == AV_PIX_FMT_NONE)
        throw EEngineError(FormatText("Unknown pixel format requested: %s", value.c_str()));
    A::File(job).FramePixFmt = format;
}

void SetSampleFormat(TJob& job, TText, TText value) {
    // Same listing form as pix_fmt; format numbers that have no name are skipped.
    if (value == "list") {
        for (int i = 0; i < AV_SAMPLE_FMT_NB; ++i)
            if (const char* formatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(i)))
                A::Log(job, llInfo, formatName);
        return;
    }
    const AVSampleFormat format = av_get_sample_fmt(value.c_str());
    if (format == AV_SAMPLE_FMT_NONE)
        throw EEngineError(FormatText("Invalid sample format \"%s\"", value.c_str()));
    A::File(job).AudioSampleFmt = format;
}

void SetVStats(TJob& job, TText, TText value) {
    std::string& file = A::Settings(job).VStatsFile;
    // Turning it off clears any path set earlier, including one from "vstats_file", since both
    // write the same field.
    if (!OptionIsOn(value)) {
        file.clear();
        return;
    }
    const QString folder = AppPaths::Instance().ExeDir();
    const QString now = QDateTime::currentDateTime().toString("hhmmss");
    // The folder text is joined with no separator added; at 13:45:02 the name part is
    // "vstats_134502.log".
    file = FormatText("%svstats_%s.log", folder.toStdString().c_str(), now.toStdString().c_str());
}

void SetBitstreamFilter(TJob& job, TText name, TText value) {
    if (!value.empty() && value[0] == '=') return;
    // Only the name before the first '=' is checked and stored, trimmed; an unknown name throws
    // with the whole trimmed value in the message.
    const std::string filterName = TrimText(value.substr(0, value.find('=')));
    if (!av_bsf_get_by_name(filterName.c_str()))
        throw EEngineError(FormatText("Unknown bitstream filter %s", TrimText(value).c_str()));
    // "absf" and "vbsf" pick the audio and video lists, any other name the subtitle list; repeats
    // append, so filters keep the order given.
    TFileSettings& file = A::File(job);
    (name == "absf"   ? file.AudioBsf
     : name == "vbsf" ? file.VideoBsf
                      : file.SubtitleBsf)
        .push_back(filterName);
}

void SetThreads(TJob& job, TText name, TText value) {
    TJobSettings& settings = A::Settings(job);
    // Allows 0..INT_MAX; the note below goes out at verbose level whenever Verbosity is not
    // negative.
    settings.ThreadCount = static_cast<int>(ParseInteger(name, value, 0, INT_MAX));
    if (settings.Verbosity >= 0)
        A::Log(job, llVerbose,
               "Warning: if the ffmpeg libraries were not compiled with thread support, it would be using "
               "thread "
               "emulation.");
}

void SetMetadata(TJob& job, TText, TText value) {
    // Splits at the first '=' only, so "comment=a=b" stores key "comment" and value "a=b"; an
    // empty value such as "title=" is allowed, an empty key is not.
    const size_t equals = value.find('=');
    if (equals == std::string::npos) throw EEngineError("Missing =");
    if (equals == 0) throw EEngineError("wrong parameter of metadata");
    // Appended, so a repeated key is kept twice rather than replaced.
    A::File(job).Metadata.emplace_back(value.substr(0, equals), value.substr(equals + 1));
}

void SetMuxTime(TJob& job, TText name, TText value) {
    // Out-of-range values are clamped, not rejected: "5000" becomes 3600 and "-1" becomes 0.
    const double seconds = std::clamp(ParseFloat(name, value), 0.0, 3600.0);
    if (name == "muxdelay") {
        A::Settings(job).MuxDelay = seconds;
    } else {
        A::Settings(job).MuxPreload = seconds;
        // Only muxpreload marks the value as given; muxdelay has no such flag.
        A::MuxPreloadGiven(job);
    }
}

void SetVideoRateControl(TJob& job, TText name, TText value) {
    // The option name passes through unchanged, so "maxrate" sets the video codec's own "maxrate".
    A::Generic(job).SetCodecOption(AVMEDIA_TYPE_VIDEO, name, value);
}

// Both always throw, so a removed option stops processing with a message naming the filter to use.
void FailCrop(TJob&, TText, TText) { throw EEngineError("Removed, use the crop filter instead"); }
void FailPad(TJob&, TText, TText) { throw EEngineError("Removed, use the pad filter instead"); }
void NewStream(TJob& job, TText name, TText) { A::NewStream(job, name); }
void ApplyPreset(TJob& job, TText, TText value) { A::ApplyPreset(job, value); }

using S = TOptionScope;
using K = TOptionKind;
using JS = TJobSettings;
using FS = TFileSettings;

// FindJobOption scans this array from the start and takes the first entry whose name matches; a
// name not listed here falls through to the generic options.
const TOptionDef kOptions[] = {
    DoNothing("L"),
    DoNothing("h"),
    DoNothing("version"),
    DoNothing("formats"),
    DoNothing("codecs"),
    DoNothing("bsfs"),
    DoNothing("protocols"),
    DoNothing("filters"),
    DoNothing("i"),
    DoNothing("y"),
    DoNothing("benchmark"),

    // Logging.
    Custom("loglevel", S::Job,
           [](TJob&, TText, TText value) { TFFLogger::Instance().SetLogLevelByName(value); }),
    Stored<K::Int, &JS::Verbosity>("v"),

    // File selection and timing.
    Stored<K::Text, &FS::FileFormat>("f"),
    Custom("t", S::Job, &SetRecordingTime),
    Stored<K::Duration, &FS::StartTime>("ss"),
    Stored<K::Duration, &FS::InputTsOffset>("itsoffset"),
    Custom("itsscale", S::File, &SetItsScale),
    Stored<K::Date, &FS::RecordingTimestamp>("timestamp"),
    Custom("fs", S::Job,
           [](TJob& job, TText name, TText value) {
               // Range 0..INT64_MAX, then cast to unsigned for the field.
               A::Settings(job).LimitFileSize =
                   static_cast<uint64_t>(ParseInteger(name, value, 0, INT64_MAX));
           }),
    Stored<K::Int, &FS::ProgramID>("programid"),
    Stored<K::Flag, &JS::RateEmulation>("re"),
    Stored<K::Flag, &JS::LoopInput>("loop_input"),
    Stored<K::Int, &JS::LoopOutput>("loop_output"),
    Stored<K::Flag, &JS::Shortest>("shortest"),
    Stored<K::Flag, &JS::CopyTs>("copyts"),
    Custom("copytb", S::Job,
           [](TJob& job, TText, TText value) {
               // The flag is still stored; the note is logged only when it is on.
               A::Settings(job).CopyTb = OptionIsOn(value);
               if (A::Settings(job).CopyTb)
                   A::Log(job, llInfo, "copytb: the option is ignored; the time bases are chosen as usual");
           }),
    Stored<K::Flag, &JS::InputSync>("isync"),
    Stored<K::Int, &JS::VideoSyncMethod>("vsync"),
    Stored<K::Int, &JS::AudioSyncMethod>("async"),
    Stored<K::Float, &JS::AudioDriftThreshold>("adrift_threshold"),
    Stored<K::Float, &JS::DtsDeltaThreshold>("dts_delta_threshold"),
    Custom("muxdelay", S::Job, &SetMuxTime),
    Custom("muxpreload", S::Job, &SetMuxTime),
    Custom("timelimit", S::Job,
           [](TJob& job, TText, TText) {
               // Only logs; the value is never read.
               A::Log(job, llWarning, "Warning: -timelimit not implemented on Windows");
           }),

    // Stream maps.
    Custom("map", S::Job, &SetMap),
    Custom("map_metadata", S::Job, &SetMetadataMap),
    Custom("map_meta_data", S::Job,
           [](TJob& job, TText name, TText value) {
               // Warns, then parses exactly as map_metadata does.
               A::Log(job, llWarning,
                      "-map_meta_data is deprecated and will be removed soon. Use -map_metadata instead.");
               SetMetadataMap(job, name, value);
           }),
    Custom("map_chapters", S::Job, &SetChapterMap),
    Custom("streamid", S::File, &SetStreamId),

    // Frame counts.
    FrameCount<AVMEDIA_TYPE_VIDEO>("vframes"),
    FrameCount<AVMEDIA_TYPE_AUDIO>("aframes"),
    FrameCount<AVMEDIA_TYPE_DATA>("dframes"),

    // Codecs.
    Stored<K::Text, &FS::VideoCodecName>("vcodec"),
    Stored<K::Text, &FS::AudioCodecName>("acodec"),
    Stored<K::Text, &FS::SubtitleCodecName>("scodec"),
    Stored<K::Text, &FS::DataCodecName>("dcodec"),
    Parsed<&FS::VideoCodecTag, &ParseCodecTag>("vtag"),
    Parsed<&FS::AudioCodecTag, &ParseCodecTag>("atag"),
    Parsed<&FS::SubtitleCodecTag, &ParseCodecTag>("stag"),

    // Video. Rate control goes to the codec options, which are per file.
    Custom("b", S::File, &SetBitrate),
    Custom("vb", S::File, &SetBitrate),
    Custom("maxrate", S::File, &SetVideoRateControl),
    Custom("minrate", S::File, &SetVideoRateControl),
    Custom("bufsize", S::File, &SetVideoRateControl),
    Custom("bt", S::File, &SetVideoRateControl),
    // The libraries' "bt" is a video option only, so the audio tolerance goes to the encoder itself.
    Custom("abt", S::File,
           [](TJob& job, TText, TText value) {
               char* end = nullptr;
               // av_strtod takes SI suffixes, so "10k" reads as 10000.
               const double tolerance = av_strtod(value.c_str(), &end);  // "10k" as "bt" takes it
               // The negated comparison rejects values below 1 and NaN. The empty check is needed
               // because an empty string leaves end on its terminator and would otherwise pass.
               if (value.empty() || *end != '\0' || !(tolerance >= 1) || tolerance > INT32_MAX)
                   throw EEngineError(FormatText("Invalid value \"%s\" for option \"abt\"", value.c_str()));
               // The cast drops any fraction, e.g. "2.9" stores 2.
               A::File(job).AudioBitrateTolerance = static_cast<int>(tolerance);
           }),
    Custom("r", S::File,
           [](TJob& job, TText, TText value) {
               // Accepts forms such as "25", "30000/1001" or a named rate; on failure it throws
               // and FrameRate keeps its old value.
               AVRational rate{0, 0};
               if (av_parse_video_rate(&rate, value.c_str()) < 0) throw EEngineError("Incorrect frame rate");
               A::File(job).FrameRate = rate;
           }),
    Custom("s", S::File, &SetFrameSize),
    Custom("aspect", S::File, &SetAspect),
    Custom("pix_fmt", S::File, &SetPixelFormat),
    Stored<K::Int, &JS::BitsPerRawSample>("bits_per_raw_sample"),
    Stored<K::Flag, &JS::IntraOnly>("intra"),
    Stored<K::Flag, &FS::VideoDisable>("vn"),
    Stored<K::Int, &FS::VideoDiscard>("vdt"),
    Custom("qscale", S::Job,
           [](TJob& job, TText name, TText value) {
               const double q = ParseFloat(name, value);
               // Admits (0, 255]; the negated test would also turn away NaN, though ParseFloat has
               // already done so.
               if (!(q > 0.0 && q <= 255.0)) throw EEngineError("qscale must be > 0.0 and <= 255");
               A::Settings(job).VideoQScale = static_cast<float>(q);
           }),
    Stored<K::Text, &FS::RcOverride>("rc_override"),
    Custom("me_threshold", S::Job,
           [](TJob& job, TText name, TText value) {
               // Still parsed, so a bad number throws, and stored; the note after it is logged on
               // every use.
               A::Settings(job).MeThreshold = ParseInt(name, value);
               A::Log(job, llInfo,
                      "me_threshold: the option is ignored; the encoders of this library no longer have it");
           }),
    Stored<K::Flag, &JS::SameQuant>("sameq"),
    Custom("pass", S::Job,
           [](TJob& job, TText name, TText value) {
               const int pass = ParseInt(name, value);
               // Only 1 or 2 pass; the value is stored only after the check.
               if (pass != 1 && pass != 2) throw EEngineError("pass number can be only 1 or 2");
               A::Settings(job).Pass = pass;
           }),
    Stored<K::Text, &JS::PassLogFile>("passlogfile"),
    Stored<K::Flag, &JS::Deinterlace>("deinterlace"),
    Stored<K::Flag, &JS::Psnr>("psnr"),
    Custom("vstats", S::Job, &SetVStats),
    Stored<K::Text, &JS::VStatsFile>("vstats_file"),
    Custom("vhook", S::Job, [](TJob& job, TText, TText value) { A::AddFrameHookModule(job, value); }),
    Stored<K::Text, &FS::VideoFilters>("vfilters"),
    Stored<K::Text, &FS::VideoFilters>("vf"),
    Parsed<&FS::IntraMatrix, &ParseMatrix>("intra_matrix"),
    Parsed<&FS::InterMatrix, &ParseMatrix>("inter_matrix"),
    Stored<K::Int, &FS::TopFieldFirst>("top"),
    Stored<K::Int, &JS::IntraDcPrecision>("dc"),
    Stored<K::Text, &FS::VideoLanguage>("vlang"),
    Stored<K::Flag, &JS::QpHist>("qphist"),
    Stored<K::Flag, &FS::ForceFps>("force_fps"),
    Stored<K::Text, &FS::ForcedKeyFrames>("force_key_frames"),
    Stored<K::Int, &FS::VideoChannel>("vc"),
    Stored<K::Text, &FS::TvStd>("tvstd"),
    Custom("newvideo", S::Output, &NewStream),

    // Removed options.
    Removed("croptop", &FailCrop),
    Removed("cropbottom", &FailCrop),
    Removed("cropleft", &FailCrop),
    Removed("cropright", &FailCrop),
    Removed("padtop", &FailPad),
    Removed("padbottom", &FailPad),
    Removed("padleft", &FailPad),
    Removed("padright", &FailPad),
    Removed("padcolor", &FailPad),

    // Audio.
    Custom("ab", S::File, &SetBitrate),
    Stored<K::Float, &JS::AudioQScale>("aq"),
    Stored<K::Count, &FS::AudioSampleRate>("ar"),
    Stored<K::Count, &FS::AudioChannels>("ac"),
    Stored<K::Flag, &FS::AudioDisable>("an"),
    Stored<K::Int, &JS::AudioVolume>("vol"),
    Stored<K::Text, &FS::AudioLanguage>("alang"),
    Custom("sample_fmt", S::File, &SetSampleFormat),
    Custom("newaudio", S::Output, &NewStream),

    // Subtitles and data.
    Stored<K::Flag, &FS::SubtitleDisable>("sn"),
    Stored<K::Text, &FS::SubtitleLanguage>("slang"),
    Custom("newsubtitle", S::Output, &NewStream),
    Custom("newdata", S::Output, &NewStream),

    // Bitstream filters.
    Custom("absf", S::File, &SetBitstreamFilter),
    Custom("vbsf", S::File, &SetBitstreamFilter),
    Custom("sbsf", S::File, &SetBitstreamFilter),

    // Presets and target.
    Custom("apre", S::File, &ApplyPreset),
    Custom("vpre", S::File, &ApplyPreset),
    Custom("spre", S::File, &ApplyPreset),
    Custom("fpre", S::File, &ApplyPreset),
    Custom("target", S::File, [](TJob& job, TText, TText value) { A::ApplyTarget(job, value); }),

    // Threads and errors.
    Custom("threads", S::Job, &SetThreads),
    Stored<K::Flag, &JS::ExitOnError>("xerror"),
    Stored<K::Int, &JS::CopyInitialNonKeyFrames>("copyinkf"),
    Stored<K::Flag, &JS::Dump>("dump"),
    Stored<K::Flag, &JS::HexDump>("hex"),

    // Metadata.
    Custom("metadata", S::File, &SetMetadata),
};

}  // namespace

// The span covers the whole static table, in table order.
std::span<const TOptionDef> JobOptionTable() { return kOptions; }

// Linear scan; returns nullptr when no entry has this name, which SetOption treats as a generic
// option.
const TOptionDef* FindJobOption(std::string_view name) {
    for (const TOptionDef& option : kOptions)
        if (name == option.Name) return &option;
    return nullptr;
}

void TCustomFFmpeg::Log(int level, const std::string& text) const {
    // The int level is cast straight to TLogLevel, and this job is passed as the source of the
    // message.
    TFFLogger::Instance().Log(this, static_cast<TLogLevel>(level), text);
}

void TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value) {
    try {
        // When Set returns true the global logger level is raised to debug. Errors for an unknown
        // name or bad value are dropped unless unrecognizedIsError_ is set, in which case they are
        // rethrown unchanged.
        if (genericOptions_.Set(name, value)) TFFLogger::Instance().SetLogLevel(llDebug);
    } catch (const EEngineError&) {
        if (unrecognizedIsError_) throw;
    }
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
    // Job table first, then generic options; any error a handler throws propagates to the caller.
    if (const TOptionDef* option = FindJobOption(name))
        option->Handler(*this, name, value);
    else
        SetGenericOption(name, value);
}

void TCustomFFmpeg::ApplyPreset(const std::string& path) {
    QFile presetFile(QString::fromStdString(path));
    // The file must exist and open for reading. Its whole text is trimmed and its line breaks
    // normalised before splitting on '\n'.
    if (!presetFile.exists() || !presetFile.open(QIODevice::ReadOnly))
        throw EEngineError(FormatText("Preset file \"%s\" not found", path.c_str()));
    const std::string text = NormaliseLineBreaks(TrimText(presetFile.readAll().toStdString()));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = TrimText(text.substr(start, end - start));
        // start moves past the newline before any continue, so blank and comment lines cannot
        // stall the loop.
        start = end + 1;
        // Blank lines and lines starting with '#' are skipped after trimming.
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        // Each remaining line needs "key=value" with both sides non-empty: "x", "=x" and "x=" all
        // throw. The split is at the first '=' and both parts are used as they stand, so spaces
        // around the '=' stay part of them.
        if (equals == std::string::npos || equals == 0 || equals + 1 == line.size())
            throw EEngineError(FormatText("%s: Invalid syntax: \"%s\"", path.c_str(), line.c_str()));
        const std::string key = line.substr(0, equals);
        const std::string keyValue = line.substr(equals + 1);
        const std::string lowerKey = LowerCase(key);
        // Codec keys match case-insensitively and go through SetOption, so "VCodec=mpeg2video"
        // sets the file's video codec name. All other keys go to the generic options with their
        // case kept.
        if (lowerKey == "acodec" || lowerKey == "vcodec" || lowerKey == "scodec" || lowerKey == "dcodec") {
            SetOption(lowerKey, keyValue);
            continue;
        }
        try {
            // Unlike SetGenericOption, any failure here throws, carrying the first message, the
            // preset path, the line and how it was split.
            if (genericOptions_.Set(key, keyValue)) TFFLogger::Instance().SetLogLevel(llDebug);
        } catch (const EEngineError& error) {
            throw EEngineError(
                FormatText("%s\r\n%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                           error.what(), path.c_str(), line.c_str(), key.c_str(), keyValue.c_str()));
        }
    }
}

void TCustomFFmpeg::ApplyTarget(const std::string& target, const std::string& defaultNorm) {
    enum TNorm { PAL, NTSC, FILM, UNKNOWN };
    static const char* const kFrameRates[] = {"25", "30000/1001", "24000/1001"};
    TNorm norm = UNKNOWN;
    std::string type = target;
    // A norm prefix is stripped first: "pal-dvd" gives PAL and type "dvd"; with no prefix the norm
    // is decided below.
    if (type.rfind("pal-", 0) == 0) {
        norm = PAL;
        type = type.substr(4);
    } else if (type.rfind("ntsc-", 0) == 0) {
        norm = NTSC;
        type = type.substr(5);
    } else if (type.rfind("film-", 0) == 0) {
        norm = FILM;
        type = type.substr(5);
    }
    // Checked after stripping, so "pal-foo" fails here just as "foo" does.
    if (type != "vcd" && type != "svcd" && type != "dvd" && type != "dv" && type != "dv50")
        throw EEngineError("Unknown target type");

    if (norm == UNKNOWN) {
        // Decide from the frame rate already given, else from the inputs' video.
        auto normOfRate = [](double rate) {
            // Rates are compared in thousandths after rounding: 25 gives 25000, PAL; 30000/1001 ≈
            // 29.97003 gives 29970 and 24000/1001 ≈ 23.97602 gives 23976, both NTSC. Anything else
            // stays undecided.
            const int64_t thousand = RoundHalfEven(rate * 1000);
            if (thousand == 25000) return PAL;
            if (thousand == 29970 || thousand == 23976) return NTSC;
            return UNKNOWN;
        };
        // A frame rate already set for this file is tried first; inputs are consulted only while
        // the norm is still unknown, and the first video input with a deciding rate settles it.
        if (file_->FrameRate.num && file_->FrameRate.den) norm = normOfRate(av_q2d(file_->FrameRate));
        for (const auto& input : state_.InputStreams) {
            if (norm != UNKNOWN) break;
            if (input->Type != AVMEDIA_TYPE_VIDEO) continue;
            const AVRational rate = input->FrameRate;
            if (rate.num && rate.den) norm = normOfRate(av_q2d(rate));
        }
        // Last resort is defaultNorm: "pal" gives PAL, "film" FILM, anything else NTSC.
        if (norm == UNKNOWN) norm = defaultNorm == "pal" ? PAL : defaultNorm == "film" ? FILM : NTSC;
        // Logged only when Verbosity is above 0.
        if (state_.Settings.Verbosity > 0)
            Log(llInfo, FormatText("Assuming %s for target.", norm == PAL ? "PAL" : "NTSC"));
    }

    const bool pal = norm == PAL;
    // kFrameRates follows the enum order, so PAL, NTSC and FILM each get their own rate; UNKNOWN
    // has been replaced above, so the index stays within the three entries.
    const char* rate = kFrameRates[norm];
    // GOP size 15 for PAL, 18 for NTSC and FILM.
    const char* gop = pal ? "15" : "18";
    auto assumeAspect = [&](const char* aspect) {
        // Applied only when no aspect is set yet, and through SetOption, so SetAspect parses it
        // like any user value.
        if (file_->FrameAspectRatio == 0) {
            Log(llInfo, FormatText("Assuming %s for aspect ratio", aspect));
            SetOption("aspect", aspect);
        }
    };
    auto atLeastStereo = [&] {
        // Only mono is raised; other channel counts are left as given.
        if (file_->AudioChannels == 1) file_->AudioChannels = 2;
    };

    if (type == "vcd") {
        // Settings go through SetOption, so names outside the job table, such as "g", "packetsize"
        // and "muxrate", reach the generic options, where failures are dropped unless
        // unrecognizedIsError_ is set. Values set here overwrite earlier ones, and later options
        // overwrite these.
        SetOption("vcodec", "mpeg1video");
        SetOption("acodec", "mp2");
        SetOption("f", "vcd");
        SetOption("s", pal ? "352x288" : "352x240");
        SetOption("r", rate);
        SetOption("g", gop);
        SetOption("b", "1150000");
        SetOption("maxrate", "1150000");
        SetOption("minrate", "1150000");
        SetOption("bufsize", "327680");
        SetOption("ab", "224000");
        // Sample rate and channels are written straight into the file settings rather than through
        // SetOption.
        file_->AudioSampleRate = 44100;
        file_->AudioChannels = 2;
        SetOption("packetsize", "2324");
        SetOption("muxrate", "1411200");
        // One video and one audio sector of lead-in, as VCD players expect.
        state_.Settings.MuxPreload = (36000 + 3 * 1200) / 90000.0;
        // Marked as given, as an explicit muxpreload would be.
        muxPreloadGiven_ = true;
        assumeAspect("4:3");
    } else if (type == "svcd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "mp2");
        SetOption("f", "svcd");
        SetOption("s", pal ? "480x576" : "480x480");
        SetOption("r", rate);
        SetOption("pix_fmt", "yuv420p");
        SetOption("g", gop);
        SetOption("b", "2040000");
        SetOption("maxrate", "2516000");
        SetOption("minrate", "0");
        SetOption("bufsize", "1835008");
        // The scan-offset flag of old became a private option of the MPEG-2 encoder.
        SetOption("scan_offset", "1");
        SetOption("ab", "224000");
        file_->AudioSampleRate = 44100;
        SetOption("packetsize", "2324");
        atLeastStereo();
        assumeAspect("4:3");
    } else if (type == "dvd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "ac3");
        SetOption("f", "dvd");
        SetOption("s", pal ? "720x576" : "720x480");
        SetOption("r", rate);
        SetOption("pix_fmt", "yuv420p");
        SetOption("g", gop);
        SetOption("b", "6000000");
        SetOption("maxrate", "9000000");
        SetOption("minrate", "0");
        SetOption("bufsize", "1835008");
        SetOption("packetsize", "2048");
        SetOption("muxrate", "10080000");
        SetOption("ab", "448000");
        file_->AudioSampleRate = 48000;
        atLeastStereo();
        assumeAspect("16:9");
    } else {  // dv, dv50
        SetOption("f", "dv");
        // The DV encoder takes nothing but the norm's picture size.
        SetOption("s", pal ? "720x576" : "720x480");
        // dv50 always gets yuv422p; plain dv gets yuv420p for PAL and yuv411p otherwise, FILM
        // included.
        SetOption("pix_fmt", type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        SetOption("r", rate);
        // No codec is chosen for DV here; only format, size, pixel format, rate and audio layout
        // are set.
        file_->AudioSampleRate = 48000;
        file_->AudioChannels = 2;
    }
}
