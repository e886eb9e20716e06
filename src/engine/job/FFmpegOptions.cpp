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

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/avutil.h>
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

namespace {

int64_t ParseInteger(const std::string& name, const std::string& value, int64_t min, int64_t max) {
    errno = 0;
    char* tail = nullptr;
    const long long number = std::strtoll(value.c_str(), &tail, 0);
    if (value.empty() || errno != 0 || (tail && *tail))
        throw EEngineError(FormatText("Expected number for %s but found: %s", name.c_str(), value.c_str()));
    if (number < min || number > max)
        throw EEngineError(FormatText("The value for %s was %s which is not within %lld - %lld", name.c_str(),
                                      value.c_str(), static_cast<long long>(min),
                                      static_cast<long long>(max)));
    return number;
}

int ParseInt(const std::string& name, const std::string& value) {
    return static_cast<int>(ParseInteger(name, value, INT_MIN, INT_MAX));
}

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
    if (av_parse_time(&result, value.c_str(), isDuration ? 1 : 0) < 0)
        throw EEngineError(FormatText("Invalid %s specification for %s: %s", isDuration ? "duration" : "date",
                                      name.c_str(), value.c_str()));
    return result;
}

}  // namespace

void CheckRecordingTime(int64_t time, const std::string& shown) {
    // A negative or zero length would give an empty output that only looks like a result.
    if (time <= 0)
        throw EEngineError(FormatText("Invalid duration specification for t: %s (a recording time must be positive)",
                                      shown.c_str()));
}

namespace {

// A number, then any one separator character: returns the number and moves past the separator.
long ReadNumber(const char*& p) {
    char* end = nullptr;
    const long number = std::strtol(p, &end, 0);
    p = end;
    return number;
}
void SkipSeparator(const char*& p) {
    if (*p) ++p;
}

// Four characters as a little-endian code, or an integer.
uint32_t ParseCodecTag(const std::string& value) {
    char* tail = nullptr;
    const unsigned long tag = std::strtoul(value.c_str(), &tail, 0);
    if (!value.empty() && tail && !*tail) return static_cast<uint32_t>(tag);
    char code[4] = {0, 0, 0, 0};
    std::memcpy(code, value.data(), std::min<size_t>(4, value.size()));
    return AV_RL32(code);
}

std::vector<uint16_t> ParseMatrix(const std::string& value) {
    std::vector<uint16_t> matrix;
    const char* p = value.c_str();
    for (int i = 0; i < 64; ++i) {
        char* end = nullptr;
        const long coefficient = std::strtol(p, &end, 10);
        // A zero coefficient would make the encoders divide by zero.
        if (end == p || coefficient < 1 || coefficient > 255)
            throw EEngineError(FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
        matrix.push_back(static_cast<uint16_t>(coefficient));
        p = end;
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
            index = static_cast<int>(ReadNumber(p));
            break;
        default:
            throw EEngineError(FormatText("Invalid metadata type %s.", std::string(1, type).c_str()));
    }
}

const char* const kDoNothingOptions[] = {"L",         "h",       "version", "formats", "codecs",   "bsfs",
                                         "protocols", "filters", "i",       "y",       "benchmark"};

}  // namespace

void TCustomFFmpeg::Log(int level, const std::string& text) const {
    TFFLogger::Instance().Log(this, static_cast<TLogLevel>(level), text);
}

void TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value) {
    try {
        if (genericOptions_.Set(name, value)) TFFLogger::Instance().SetLogLevel(llDebug);
    } catch (const EEngineError&) {
        if (unrecognizedIsError_) throw;
    }
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
    TFileSettings& file = *file_;
    TJobSettings& settings = state_.Settings;
    const char* v = value.c_str();

    for (const char* ignored : kDoNothingOptions) {
        if (name == ignored) {
            Log(llInfo, "Do nothing: option - " + name);
            return;
        }
    }

    // Logging.
    if (name == "loglevel") {
        TFFLogger::Instance().SetLogLevelByName(value);
    } else if (name == "v") {
        settings.Verbosity = ParseInt(name, value);

        // File selection and timing.
    } else if (name == "f") {
        file.FileFormat = value;
    } else if (name == "t") {
        settings.RecordingTime = ParseTime(name, value, true);
        CheckRecordingTime(settings.RecordingTime, value);
        state_.TotalDuration = settings.RecordingTime;
    } else if (name == "ss") {
        file.StartTime = ParseTime(name, value, true);
    } else if (name == "itsoffset") {
        file.InputTsOffset = ParseTime(name, value, true);
    } else if (name == "itsscale") {
        const char* p = v;
        const long stream = ReadNumber(p);
        SkipSeparator(p);
        const double scale = std::strtod(p, nullptr);
        if (stream >= kMaxStreams)
            throw EEngineError(FormatText("stream index over MAX_STREAMS(%d)", kMaxStreams));
        if (stream < 0 || !(scale > 0) || !std::isfinite(scale))
            throw EEngineError(FormatText("Invalid value \"%s\" for option \"%s\"", v, name.c_str()));
        file.TsScale[static_cast<int>(stream)] = scale;
    } else if (name == "timestamp") {
        file.RecordingTimestamp = ParseTime(name, value, false);
    } else if (name == "fs") {
        settings.LimitFileSize = static_cast<uint64_t>(ParseInteger(name, value, 0, INT64_MAX));
    } else if (name == "programid") {
        file.ProgramID = ParseInt(name, value);
    } else if (name == "re") {
        settings.RateEmulation = OptionIsOn(value);
    } else if (name == "loop_input") {
        settings.LoopInput = OptionIsOn(value);
    } else if (name == "loop_output") {
        settings.LoopOutput = ParseInt(name, value);
    } else if (name == "shortest") {
        settings.Shortest = OptionIsOn(value);
    } else if (name == "copyts") {
        settings.CopyTs = OptionIsOn(value);
    } else if (name == "copytb") {
        settings.CopyTb = OptionIsOn(value);
        if (settings.CopyTb) Log(llInfo, "copytb: the option is ignored; the time bases are chosen as usual");
    } else if (name == "isync") {
        settings.InputSync = OptionIsOn(value);
    } else if (name == "vsync") {
        settings.VideoSyncMethod = ParseInt(name, value);
    } else if (name == "async") {
        settings.AudioSyncMethod = ParseInt(name, value);
    } else if (name == "adrift_threshold") {
        settings.AudioDriftThreshold = ParseFloat(name, value);
    } else if (name == "dts_delta_threshold") {
        settings.DtsDeltaThreshold = ParseFloat(name, value);
    } else if (name == "muxdelay") {
        settings.MuxDelay = std::clamp(ParseFloat(name, value), 0.0, 3600.0);
    } else if (name == "muxpreload") {
        settings.MuxPreload = std::clamp(ParseFloat(name, value), 0.0, 3600.0);
        muxPreloadGiven_ = true;
    } else if (name == "timelimit") {
        Log(llWarning, "Warning: -timelimit not implemented on Windows");

        // Stream maps.
    } else if (name == "map") {
        const char* p = v;
        TStreamMap map;
        map.File = static_cast<int>(ReadNumber(p));
        SkipSeparator(p);
        map.Stream = static_cast<int>(ReadNumber(p));
        if (*p) {
            SkipSeparator(p);
            map.SyncFile = static_cast<int>(ReadNumber(p));
            SkipSeparator(p);
            map.SyncStream = static_cast<int>(ReadNumber(p));
        } else {
            map.SyncFile = map.File;
            map.SyncStream = map.Stream;
        }
        settings.StreamMaps.push_back(map);
    } else if (name == "map_metadata" || name == "map_meta_data") {
        if (name == "map_meta_data")
            Log(llWarning,
                "-map_meta_data is deprecated and will be removed soon. Use -map_metadata instead.");
        const char* p = v;
        TMetadataMap map;
        map.OutFile = static_cast<int>(ReadNumber(p));
        ParseMetadataSelector(p, map.OutType, map.OutIndex);
        SkipSeparator(p);
        map.InFile = static_cast<int>(ReadNumber(p));
        ParseMetadataSelector(p, map.InType, map.InIndex);
        for (char type : {map.OutType, map.InType}) {
            if (type == 'g') settings.MetadataGlobalManual = true;
            if (type == 's') settings.MetadataStreamsManual = true;
            if (type == 'c') settings.MetadataChaptersManual = true;
        }
        settings.MetadataMaps.push_back(map);
    } else if (name == "map_chapters") {
        const char* p = v;
        TChapterMap map;
        map.OutFile = static_cast<int>(ReadNumber(p));
        SkipSeparator(p);
        map.InFile = static_cast<int>(ReadNumber(p));
        settings.ChapterMaps.push_back(map);
    } else if (name == "streamid") {
        const size_t colon = value.find(':');
        const std::string indexText = colon == std::string::npos ? std::string() : value.substr(0, colon);
        const std::string idText = colon == std::string::npos ? std::string() : value.substr(colon + 1);
        char* tail = nullptr;
        const long index = std::strtol(indexText.c_str(), &tail, 0);
        const bool indexOk = !indexText.empty() && tail && !*tail && index >= 0 && index < kMaxStreams;
        const long id = std::strtol(idText.c_str(), &tail, 0);
        if (!indexOk || idText.empty() || (tail && *tail))
            throw EEngineError(
                FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", v,
                           name.c_str()));
        file.StreamIds[static_cast<int>(index)] = static_cast<int>(id);

        // Frame counts.
    } else if (name == "vframes") {
        settings.MaxFrames[AVMEDIA_TYPE_VIDEO] = ParseInteger(name, value, 0, INT_MAX);
    } else if (name == "aframes") {
        settings.MaxFrames[AVMEDIA_TYPE_AUDIO] = ParseInteger(name, value, 0, INT_MAX);
    } else if (name == "dframes") {
        settings.MaxFrames[AVMEDIA_TYPE_DATA] = ParseInteger(name, value, 0, INT_MAX);

        // Codecs.
    } else if (name == "vcodec") {
        file.VideoCodecName = value;
    } else if (name == "acodec") {
        file.AudioCodecName = value;
    } else if (name == "scodec") {
        file.SubtitleCodecName = value;
    } else if (name == "dcodec") {
        file.DataCodecName = value;
    } else if (name == "vtag") {
        file.VideoCodecTag = ParseCodecTag(value);
    } else if (name == "atag") {
        file.AudioCodecTag = ParseCodecTag(value);
    } else if (name == "stag") {
        file.SubtitleCodecTag = ParseCodecTag(value);

        // Video.
    } else if (name == "b" || name == "vb" || name == "ab") {
        // "b" and "vb" are the video rate, "ab" the audio rate, as the option names always meant.
        const AVMediaType type = name == "ab" ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
        genericOptions_.SetCodecOption(type, "b", value);
        AVCodecContext* probe = avcodec_alloc_context3(nullptr);
        int64_t rate = 0;
        if (probe && av_opt_set(probe, "b", v, 0) >= 0) rate = probe->bit_rate;
        avcodec_free_context(&probe);
        if (rate < 1000)
            Log(llWarning,
                "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
    } else if (name == "maxrate" || name == "minrate" || name == "bufsize" || name == "bt") {
        // Rate control of the video encoder; the audio encoder's tolerance is "abt".
        genericOptions_.SetCodecOption(AVMEDIA_TYPE_VIDEO, name, value);
    } else if (name == "abt") {
        genericOptions_.SetCodecOption(AVMEDIA_TYPE_AUDIO, "bt", value);
    } else if (name == "r") {
        AVRational rate{0, 0};
        if (av_parse_video_rate(&rate, v) < 0) throw EEngineError("Incorrect frame rate");
        file.FrameRate = rate;
    } else if (name == "s") {
        int width = 0, height = 0;
        if (av_parse_video_size(&width, &height, v) < 0) throw EEngineError("Incorrect frame size");
        file.FrameWidth = width;
        file.FrameHeight = height;
    } else if (name == "aspect") {
        double aspect = 0;
        const size_t colon = value.find(':');
        if (colon != std::string::npos) {
            const double x = std::strtod(value.substr(0, colon).c_str(), nullptr);
            const double y = std::strtod(value.substr(colon + 1).c_str(), nullptr);
            aspect = y > 0 ? x / y : 0;
        } else {
            aspect = std::strtod(v, nullptr);
        }
        if (aspect == 0 || !std::isfinite(aspect))
            throw EEngineError("Incorrect aspect ratio specification.");
        file.FrameAspectRatio = aspect;
    } else if (name == "pix_fmt") {
        if (value == "list") {
            const AVPixFmtDescriptor* descriptor = nullptr;
            while ((descriptor = av_pix_fmt_desc_next(descriptor))) Log(llInfo, descriptor->name);
        } else {
            const AVPixelFormat format = av_get_pix_fmt(v);
            if (format == AV_PIX_FMT_NONE)
                throw EEngineError(FormatText("Unknown pixel format requested: %s", v));
            file.FramePixFmt = format;
        }
    } else if (name == "bits_per_raw_sample") {
        settings.BitsPerRawSample = ParseInt(name, value);
    } else if (name == "intra") {
        settings.IntraOnly = OptionIsOn(value);
    } else if (name == "vn") {
        file.VideoDisable = OptionIsOn(value);
    } else if (name == "vdt") {
        file.VideoDiscard = ParseInt(name, value);
    } else if (name == "qscale") {
        const double q = ParseFloat(name, value);
        if (!(q > 0.0 && q <= 255.0)) throw EEngineError("qscale must be > 0.0 and <= 255");
        settings.VideoQScale = static_cast<float>(q);
    } else if (name == "rc_override") {
        file.RcOverride = value;
    } else if (name == "me_threshold") {
        settings.MeThreshold = ParseInt(name, value);
        Log(llInfo, "me_threshold: the option is ignored; the encoders of this library no longer have it");
    } else if (name == "sameq") {
        settings.SameQuant = OptionIsOn(value);
    } else if (name == "pass") {
        const int pass = ParseInt(name, value);
        if (pass != 1 && pass != 2) throw EEngineError("pass number can be only 1 or 2");
        settings.Pass = pass;
    } else if (name == "passlogfile") {
        settings.PassLogFile = value;
    } else if (name == "deinterlace") {
        settings.Deinterlace = OptionIsOn(value);
    } else if (name == "psnr") {
        settings.Psnr = OptionIsOn(value);
    } else if (name == "vstats") {
        if (OptionIsOn(value)) {
            const QString folder = AppPaths::Instance().ExeDir();
            const QString now = QDateTime::currentDateTime().toString("hhmmss");
            settings.VStatsFile =
                FormatText("%svstats_%s.log", folder.toStdString().c_str(), now.toStdString().c_str());
        } else {
            settings.VStatsFile.clear();
        }
    } else if (name == "vstats_file") {
        settings.VStatsFile = value;
    } else if (name == "vhook") {
        AddFrameHookModule(value);
    } else if (name == "vfilters" || name == "vf") {
        file.VideoFilters = value;
    } else if (name == "intra_matrix") {
        file.IntraMatrix = ParseMatrix(value);
    } else if (name == "inter_matrix") {
        file.InterMatrix = ParseMatrix(value);
    } else if (name == "top") {
        file.TopFieldFirst = ParseInt(name, value);
    } else if (name == "dc") {
        settings.IntraDcPrecision = ParseInt(name, value);
    } else if (name == "vlang") {
        file.VideoLanguage = value;
    } else if (name == "qphist") {
        settings.QpHist = OptionIsOn(value);
    } else if (name == "force_fps") {
        file.ForceFps = OptionIsOn(value);
    } else if (name == "force_key_frames") {
        file.ForcedKeyFrames = value;
    } else if (name == "vc") {
        file.VideoChannel = ParseInt(name, value);
    } else if (name == "tvstd") {
        file.TvStd = value;
    } else if (name == "newvideo" || name == "newaudio" || name == "newsubtitle" || name == "newdata") {
        if (state_.OutputFiles.empty()) throw EEngineError("At least one output file must be specified");
        // A joined output takes further streams in its first slot.
        TOutputFile* last = state_.OutputFiles.back().get();
        for (auto& file : state_.OutputFiles)
            if (file->Context == last->Context) {
                last = file.get();
                break;
            }
        TOutputFile& output = *last;
        if (name == "newvideo") NewVideoStream(output);
        if (name == "newaudio") NewAudioStream(output);
        if (name == "newsubtitle") NewSubtitleStream(output);
        if (name == "newdata") NewDataStream(output);

        // Removed options.
    } else if (name == "croptop" || name == "cropbottom" || name == "cropleft" || name == "cropright") {
        throw EEngineError("Removed, use the crop filter instead");
    } else if (name == "padtop" || name == "padbottom" || name == "padleft" || name == "padright" ||
               name == "padcolor") {
        throw EEngineError("Removed, use the pad filter instead");

        // Audio.
    } else if (name == "aq") {
        settings.AudioQScale = static_cast<float>(ParseFloat(name, value));
    } else if (name == "ar") {
        file.AudioSampleRate = static_cast<int>(ParseInteger(name, value, 0, INT_MAX));
    } else if (name == "ac") {
        file.AudioChannels = static_cast<int>(ParseInteger(name, value, 0, INT_MAX));
    } else if (name == "an") {
        file.AudioDisable = OptionIsOn(value);
    } else if (name == "vol") {
        settings.AudioVolume = ParseInt(name, value);
    } else if (name == "alang") {
        file.AudioLanguage = value;
    } else if (name == "sample_fmt") {
        if (value == "list") {
            for (int i = 0; i < AV_SAMPLE_FMT_NB; ++i)
                if (const char* formatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(i)))
                    Log(llInfo, formatName);
        } else {
            const AVSampleFormat format = av_get_sample_fmt(v);
            if (format == AV_SAMPLE_FMT_NONE)
                throw EEngineError(FormatText("Invalid sample format \"%s\"", v));
            file.AudioSampleFmt = format;
        }

        // Subtitles and data.
    } else if (name == "sn") {
        file.SubtitleDisable = OptionIsOn(value);
    } else if (name == "slang") {
        file.SubtitleLanguage = value;

        // Bitstream filters.
    } else if (name == "absf" || name == "vbsf" || name == "sbsf") {
        if (!value.empty() && value[0] == '=') return;
        const std::string filterName = TrimText(value.substr(0, value.find('=')));
        if (!av_bsf_get_by_name(filterName.c_str()))
            throw EEngineError(FormatText("Unknown bitstream filter %s", TrimText(value).c_str()));
        (name == "absf"   ? file.AudioBsf
         : name == "vbsf" ? file.VideoBsf
                          : file.SubtitleBsf)
            .push_back(filterName);

        // Presets and target.
    } else if (name == "apre" || name == "vpre" || name == "spre" || name == "fpre") {
        ApplyPreset(value);
    } else if (name == "target") {
        ApplyTarget(value, "ntsc");

        // Threads and errors.
    } else if (name == "threads") {
        settings.ThreadCount = static_cast<int>(ParseInteger(name, value, 0, INT_MAX));
        if (settings.Verbosity >= 0)
            Log(llVerbose,
                "Warning: if the ffmpeg libraries were not compiled with thread support, it would be using "
                "thread "
                "emulation.");
    } else if (name == "xerror") {
        settings.ExitOnError = OptionIsOn(value);
    } else if (name == "copyinkf") {
        settings.CopyInitialNonKeyFrames = ParseInt(name, value);
    } else if (name == "dump") {
        settings.Dump = OptionIsOn(value);
    } else if (name == "hex") {
        settings.HexDump = OptionIsOn(value);

        // Metadata.
    } else if (name == "metadata") {
        const size_t equals = value.find('=');
        if (equals == std::string::npos) throw EEngineError("Missing =");
        if (equals == 0) throw EEngineError("wrong parameter of metadata");
        file.Metadata.emplace_back(value.substr(0, equals), value.substr(equals + 1));

    } else {
        SetGenericOption(name, value);
    }
}

void TCustomFFmpeg::ApplyPreset(const std::string& path) {
    QFile presetFile(QString::fromStdString(path));
    if (!presetFile.exists() || !presetFile.open(QIODevice::ReadOnly))
        throw EEngineError(FormatText("Preset file \"%s\" not found", path.c_str()));
    const std::string text = NormaliseLineBreaks(TrimText(presetFile.readAll().toStdString()));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = TrimText(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == line.size())
            throw EEngineError(FormatText("%s: Invalid syntax: \"%s\"", path.c_str(), line.c_str()));
        const std::string key = line.substr(0, equals);
        const std::string keyValue = line.substr(equals + 1);
        const std::string lowerKey = LowerCase(key);
        if (lowerKey == "acodec" || lowerKey == "vcodec" || lowerKey == "scodec" || lowerKey == "dcodec") {
            SetOption(lowerKey, keyValue);
            continue;
        }
        try {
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
    if (type != "vcd" && type != "svcd" && type != "dvd" && type != "dv" && type != "dv50")
        throw EEngineError("Unknown target type");

    if (norm == UNKNOWN) {
        // Decide from the frame rate already given, else from the inputs' video.
        auto normOfRate = [](double rate) {
            const int64_t thousand = RoundHalfEven(rate * 1000);
            if (thousand == 25000) return PAL;
            if (thousand == 29970 || thousand == 23976) return NTSC;
            return UNKNOWN;
        };
        if (file_->FrameRate.num && file_->FrameRate.den) norm = normOfRate(av_q2d(file_->FrameRate));
        for (const auto& input : state_.InputStreams) {
            if (norm != UNKNOWN) break;
            if (input->Type != AVMEDIA_TYPE_VIDEO) continue;
            const AVRational rate = input->FrameRate;
            if (rate.num && rate.den) norm = normOfRate(av_q2d(rate));
        }
        if (norm == UNKNOWN) norm = defaultNorm == "pal" ? PAL : defaultNorm == "film" ? FILM : NTSC;
        if (state_.Settings.Verbosity > 0)
            Log(llInfo, FormatText("Assuming %s for target.", norm == PAL ? "PAL" : "NTSC"));
    }

    const bool pal = norm == PAL;
    const char* rate = kFrameRates[norm];
    const char* gop = pal ? "15" : "18";
    auto assumeAspect = [&](const char* aspect) {
        if (file_->FrameAspectRatio == 0) {
            Log(llInfo, FormatText("Assuming %s for aspect ratio", aspect));
            SetOption("aspect", aspect);
        }
    };
    auto atLeastStereo = [&] {
        if (file_->AudioChannels == 1) file_->AudioChannels = 2;
    };

    if (type == "vcd") {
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
        file_->AudioSampleRate = 44100;
        file_->AudioChannels = 2;
        SetOption("packetsize", "2324");
        SetOption("muxrate", "1411200");
        // One video and one audio sector of lead-in, as VCD players expect.
        state_.Settings.MuxPreload = (36000 + 3 * 1200) / 90000.0;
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
        SetOption("pix_fmt", type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        SetOption("r", rate);
        file_->AudioSampleRate = 48000;
        file_->AudioChannels = 2;
    }
}
