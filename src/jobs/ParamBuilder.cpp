#include "jobs/ParamBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "common/AppPaths.h"
#include "jobs/CodecMap.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/OutputSize.h"
#include "jobs/SubtitlePictures.h"
#include "profiles/WaterMarkRenderer.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace {

const char* const kCRLF = "\r\n";
// The engine splits option lines at this literal text as well as at real line breaks.
const char* const kEngineLineBreak = "<CRLF>";

// Speed settings for encoders whose library defaults are far too slow for a desktop converter
// (a second of 4K HEVC took over a minute); the picture stays close to the default quality.
// SVT-AV1's own default (preset 10) is already quick.
struct TSpeedRow {
    const char* Encoder;
    const char* Lines;
};
constexpr TSpeedRow kSpeedRows[] = {
    {"libx265", "preset=faster"},
    {"libvpx-vp9", "cpu-used=5\r\nrow-mt=1"},
};

std::string Utf8(const QString& text) { return text.toStdString(); }

bool HasExtension(const QString& path, const char* ext) {
    return QFileInfo(path).suffix().compare(QLatin1String(ext), Qt::CaseInsensitive) == 0;
}

// The value of a frame-rate text ("25", "29.97"); 0 when it is not a number.
double RateValue(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

void PutInFront(std::string& ext, const std::string& line) { ext = line + kCRLF + ext; }

void AppendLines(std::string& ext, const std::string& lines) {
    if (!ext.empty() && ext.compare(ext.size() - 2, 2, kCRLF) != 0) ext += kCRLF;
    ext += lines;
}

// The watermark image for this output: made again from the user's choices at the rectangle in
// output pixels when a renderer is at hand (the image of an earlier run or size is never trusted),
// else the image the entry holds. A picture that cannot be rendered goes to the graph as chosen, so
// the task fails naming it rather than converting without the watermark the user asked for.
QString WaterMarkImage(TFileOption& entry, const TRect& outputRect, IWaterMarkRenderer* renderer) {
    TWaterMark& mark = entry.WaterMark;
    if (entry.WaterMarkKind == 1) {
        if (renderer && !mark.PictureFile.isEmpty()) {
            const QString made =
                renderer->RenderPicture(mark.PictureFile, outputRect, 100 - mark.PictureTransparency);
            if (!made.isEmpty()) return mark.PictureImage = made;
            LogError(QStringLiteral("The watermark picture could not be rendered: ") + mark.PictureFile);
            return mark.PictureFile;
        }
        return mark.PictureImage;
    }
    if (entry.WaterMarkKind == 2) {
        if (renderer && !mark.Text.trimmed().isEmpty()) {
            const QString made =
                renderer->RenderText(mark.Text, mark.Font, outputRect, 100 - mark.TextTransparency);
            if (made.isEmpty()) LogError(QStringLiteral("The watermark text could not be rendered"));
            return mark.TextImage = made;
        }
        return mark.TextImage;
    }
    return QString();
}

void BuildFilters(TFileOption& entry, TOutputOptions& out, IWaterMarkRenderer* renderer) {
    const QString target = OutputPictureSize(entry, out.VideoCodec, out.TargetNorm);
    // Without a target size we can read there is nothing sound to crop, pad or scale to; the
    // effects still apply.
    const bool sized = !target.isEmpty();
    std::string chain;
    bool fit = sized && entry.CropEnabled;
    if (sized && !fit && target != entry.SourceResolution && !entry.IsMerge) {
        int sourceW = 0, sourceH = 0;
        // A source without a readable picture size (audio only) is only scaled.
        if (ParseResolution(entry.SourceResolution, sourceW, sourceH)) {
            entry.CropRect = TRect{0, 0, sourceW, sourceH};
            fit = true;
        }
    }
    // A crop that keeps the whole picture would only cost a pass over every frame.
    int sourceW = 0, sourceH = 0;
    const bool wholePicture = ParseResolution(entry.SourceResolution, sourceW, sourceH) &&
                              entry.CropRect == TRect{0, 0, sourceW, sourceH};
    if (fit && !wholePicture) AppendFilter(chain, CropFilter(entry.CropRect));
    // Scaled first, so the effects and the borders work on the small picture; the effects change
    // the picture only: the borders of the size fit stay black, as in the preview.
    const TSizeFit sizeFit =
        fit ? FitPicture(entry.CropRect.Width(), entry.CropRect.Height(), target) : FitPicture(0, 0, target);
    if (sized) AppendFilter(chain, "scale=" + sizeFit.Scale);
    char item[64];
    if (entry.Brightness != 0 || entry.Contrast != 0) {
        std::snprintf(item, sizeof item, "nativeeq=%d:%d", entry.Brightness, entry.Contrast);
        AppendFilter(chain, item);
    }
    if (entry.Saturation != 0) {
        std::snprintf(item, sizeof item, "nativehue=%d:%d", 0, entry.Saturation);
        AppendFilter(chain, item);
    }
    AppendFilter(chain, sizeFit.Pad);
    out.FrameSize.clear();
    if (entry.FlipVertical) AppendFilter(chain, "vflip");
    if (entry.FlipHorizontal) AppendFilter(chain, "hflip");
    out.VideoFilters = chain;
    if (entry.Deinterlace != -1)
        PutInFront(out.ExtOptions, "deinterlace=" + std::to_string(entry.Deinterlace));
    // The watermark is placed in source pixels; the output frame is the target size.
    int targetW = 0, targetH = 0;
    TRect outputRect = entry.WaterMark.Rect;
    if (sourceW > 0 && ParseResolution(target, targetW, targetH))
        outputRect = ScaleRect(outputRect, sourceW, sourceH, targetW, targetH);
    const QString image = WaterMarkImage(entry, outputRect, renderer);
    if (!image.isEmpty()) out.VideoFilters = WatermarkFilter(image, chain, outputRect);
}

// Option lines that only an encoder reads: a copied stream has none, and the engine refuses
// lines that no codec of the output takes.
constexpr const char* kVideoEncoderLines[] = {
    "vpre=", "vstrict=", "deinterlace=", "preset=", "cpu-used=", "row-mt="};
constexpr const char* kAudioEncoderLines[] = {"astrict="};

template <size_t N>
void RemoveLines(std::string& ext, const char* const (&prefixes)[N]) {
    std::string kept;
    size_t at = 0;
    while (at <= ext.size()) {
        size_t end = ext.find(kCRLF, at);
        if (end == std::string::npos) end = ext.size();
        const std::string line = ext.substr(at, end - at);
        bool drop = line.empty();
        for (const char* prefix : prefixes) drop |= line.rfind(prefix, 0) == 0;
        if (!drop) AppendLines(kept, line);
        at = end + 2;
    }
    ext = kept;
}

// A copied stream goes out as the source has it: nothing of the encoder, size, rate or filters
// the format would give an encoded one.
void ApplyCopiedStreams(const TOutputPlan& plan, TOutputOptions& out) {
    if (plan.Copies(TStreamKind::Video)) {
        out.VideoCodec = "copy";
        out.VideoFilters.clear();
        out.FrameRate.clear();
        out.FrameSize.clear();
        out.VideoBitrate = -1;
        out.VideoSync = -1;
        out.VideoTag.clear();
        out.PresetFile.clear();
        RemoveLines(out.ExtOptions, kVideoEncoderLines);
        // The segment begins at the key frame before its start and still ends at its end: the
        // input's own length says where.
        if (plan.StartsAtKeyFrame) out.Duration = NoTime;
    }
    if (plan.Copies(TStreamKind::Audio)) {
        out.AudioCodec = "copy";
        out.AudioChannels = -1;
        out.AudioSampleRate = -1;
        out.AudioBitrate = -1;
        RemoveLines(out.ExtOptions, kAudioEncoderLines);
    }
}

// The rate control of the planned picture and sound: the bit rate (0 leaves it to the quality
// control), a cap, and the encoder's own quality option lines.
void ApplyRateControl(const TOutputPlan& plan, TOutputOptions& out) {
    if (const TPlannedStream* video = plan.First(TStreamKind::Video);
        video && video->Action == TStreamAction::Encode) {
        const TRateControl& rate = video->Rate;
        if (rate.BitRateKbit >= 0) out.VideoBitrate = rate.BitRateKbit * 1000;
        if (rate.MaxRateKbit > 0) {
            out.VideoMaxRate = rate.MaxRateKbit * 1000;
            out.VideoBufSize = rate.BufSizeKbit * 1000;
        }
        for (const auto& [name, value] : rate.EncoderOptions) AppendLines(out.ExtOptions, name + "=" + value);
    }
    if (const TPlannedStream* audio = plan.First(TStreamKind::Audio);
        audio && audio->Action == TStreamAction::Encode) {
        const TRateControl& rate = audio->Rate;
        if (rate.BitRateKbit >= 0) out.AudioBitrate = rate.BitRateKbit * 1000;
        for (const auto& [name, value] : rate.EncoderOptions) AppendLines(out.ExtOptions, name + "=" + value);
    }
}

// Turns the plan's decisions into the engine's options; what the plan leaves at today's
// behaviour changes nothing here.
void ApplyOutputPlan(const TOutputPlan& plan, TOutputOptions& out) {
    for (const std::string& note : plan.Notes) LogInfo(QString::fromStdString(note));
    ApplyCopiedStreams(plan, out);
    ApplyRateControl(plan, out);
}

// The plan's tracks: stream maps and further streams as option lines, a burned subtitle drawn
// after crop and scaling so that it has the output's size.
// Returns why a picture subtitle track to burn in could not be prepared; empty when all is well.
QString ApplyTrackPlan(const TOutputPlan& plan, const TSourceStreams& source, const TFileOption& entry,
                       TOutputOptions& out, TSubtitlePictureFiles* pictures) {
    const TTrackOptions tracks =
        TrackOptions(plan, source, entry.FileName, entry.ClipStart != kNoTime ? entry.ClipStart : 0);
    std::string after;  // upright first, then the text on the upright picture
    AppendFilter(after, tracks.TurnFilter);
    AppendFilter(after, tracks.BurnFilter);
    if (!after.empty() && !out.DisableVideo) {
        // A watermark's graph ends in its output label; the rest goes over the watermark.
        std::string& filters = out.VideoFilters;
        const std::string label = " [out]";
        if (filters.size() > label.size() &&
            filters.compare(filters.size() - label.size(), label.size(), label) == 0)
            filters.insert(filters.size() - label.size(), ", " + after);
        else
            AppendFilter(filters, after);
    }
    if (tracks.BurnPictureStream >= 0 && !out.DisableVideo && pictures) {
        const QString file = pictures->Make(entry.FileName, tracks.BurnPictureStream,
                                            entry.ClipStart != kNoTime ? entry.ClipStart : 0);
        if (file.isEmpty()) return pictures->LastError();
        out.VideoFilters = SubtitleOverlayFilter(file, out.VideoFilters);
    }
    if (!tracks.Maps) return QString();
    // Every subtitle stream comes from a line of its own.
    out.DisableSubtitle = true;
    for (const std::string& line : tracks.Lines) AppendLines(out.ExtOptions, line);
    return QString();
}

}  // namespace

TBuilderSettings TBuilderSettings::FromProgram() {
    TBuilderSettings s;
    s.OverWrite = ProgramSettings && ProgramSettings->OverWrite();
    s.ExeDir = AppPaths::Instance().ExeDir();
    s.KeepSourceDate = ProgramSettings && ProgramSettings->KeepSourceDate();
    s.Plan.CopyWhenPossible = ProgramSettings && ProgramSettings->CopyWhenPossible();
    if (ProgramSettings) {
        s.Plan.NotLarger = ProgramSettings->NotLarger() == TProgramSettings::kNotLargerAlways;
        s.Plan.NotLargerInQualityMode = ProgramSettings->NotLarger() != TProgramSettings::kNotLargerNever;
        s.Plan.SkipBrokenSubtitles = ProgramSettings->SkipBrokenSubtitles();
    }
    return s;
}

TInputOptions MakeInputOptions(const TFileOption& entry) {
    TInputOptions in;
    in.FileName = Utf8(entry.FileName);
    in.FileFormat = Utf8(entry.InputFormat);
    in.StartTime = entry.ClipStart;
    // A segment is its own stretch of the file: joined after others it must still end where it ends.
    if (entry.ClipStart != kNoTime && entry.Duration > 0) in.Duration = entry.Duration;
    // A copied picture can only begin at a key frame.
    in.KeyFrameStart =
        entry.CopyVideo && !entry.DisableVideo && entry.ClipStart != kNoTime && entry.ClipStart > 0;
    return in;
}

QString OutputPictureSize(const TFileOption& entry, const std::string& encoder, int targetNorm) {
    // DVD and DV players take only their norm's picture.
    if (const TNormPicture* norm = NormPicture(targetNorm)) return QString::fromLatin1(norm->Size);
    int w = 0, h = 0;
    if (!ParseResolution(entry.Resolution, w, h)) return QString();
    int sourceW = 0, sourceH = 0;
    const bool limit = !entry.KeepOriginalResolution && !entry.SizeLimit.isEmpty() &&
                       entry.Resolution == entry.SizeLimit &&
                       ParseResolution(entry.SourceResolution, sourceW, sourceH);
    if (limit) FitDeviceBox(sourceW, sourceH, w, h, w, h);
    ApplySizeRule(EncoderSizeRule(encoder), w, h, limit);
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

QString OverwriteOutputName(const QString& path, const TBatchSources& sources) {
    QString name = path;
    for (int n = 1; sources.Contains(name); ++n) name = NumberedName(path, n);
    return name;
}

void SetEncodeParam(TFileOption& entry, TOutputOptions& out) {
    SetEncodeParam(entry, out, TBuilderSettings::FromProgram());
}

void SetEncodeParam(TFileOption& entry, TOutputOptions& out, const TBuilderSettings& settings) {
    out = TOutputOptions();
    QString fileName;
    if (settings.OverWrite) {
        // Overwriting may replace an old result, never a file the batch reads.
        TBatchSources own;
        own.Add(entry.FileName);
        const TBatchSources& sources = settings.Sources ? *settings.Sources : own;
        fileName = settings.Reservations
                       ? settings.Reservations->ReserveOverwrite(entry.OutputFileName, sources)
                       : OverwriteOutputName(entry.OutputFileName, sources);
    } else if (settings.Reservations) {
        fileName = settings.Reservations->Reserve(entry.OutputFileName);
    } else {
        fileName = UniqueOutputName(entry.OutputFileName);
    }
    // Without overwrite the engine never replaces a file: a name taken after this choice makes
    // it number the output when it is placed.
    out.OverWrite = settings.OverWrite;
    out.FileName = Utf8(fileName);

    if (HasExtension(fileName, "webm"))
        out.FileFormat = "webm";
    else if (entry.IsPSP)
        out.FileFormat = "psp";

    out.AudioCodec = MapAudioCodec(Utf8(entry.AudioCodec));
    if (out.AudioCodec == "aac") PutInFront(out.ExtOptions, "astrict=experimental");
    out.DisableAudio = entry.DisableAudio;
    out.AudioChannels = entry.Channels;
    out.AudioSampleRate = entry.SampleRate;
    out.AudioBitrate = entry.AudioBitRate * 1000;

    out.VideoCodec = MapVideoCodec(Utf8(entry.VideoCodec), out.Target, out.TargetNorm);
    const TNormPicture* norm = NormPicture(out.TargetNorm);

    if (out.VideoCodec == "libx264") {
        const QString base = settings.ExeDir + kX264BasePreset;
        const QString second =
            settings.ExeDir + (HasExtension(fileName, "mp4") ? kX264Mp4Preset : kX264OtherPreset);
        if (QFileInfo::exists(base) && QFileInfo::exists(second)) {
            out.PresetFile = Utf8(base);
            AppendLines(out.ExtOptions, "vpre=" + Utf8(second) + kEngineLineBreak + "coder=0" +
                                            kEngineLineBreak + "threads=0");
        }
    } else if (entry.VideoCodec.compare(QLatin1String("divx"), Qt::CaseInsensitive) == 0) {
        out.VideoTag = "DX50";
        PutInFront(out.ExtOptions, "vstrict=unofficial");
    } else if (entry.VideoCodec.compare(QLatin1String("xvid"), Qt::CaseInsensitive) == 0) {
        out.VideoTag = "Xvid";
        PutInFront(out.ExtOptions, "vstrict=unofficial");
    }
    for (const TSpeedRow& row : kSpeedRows)
        if (out.VideoCodec == row.Encoder) AppendLines(out.ExtOptions, row.Lines);
    // Apple players only take HEVC tagged "hvc1" in their own containers.
    if (out.VideoCodec == "libx265" &&
        (HasExtension(fileName, "mp4") || HasExtension(fileName, "mov") || HasExtension(fileName, "m4v")))
        out.VideoTag = "hvc1";

    out.DisableVideo = entry.DisableVideo;

    const bool keepRate = entry.FrameRate == kKeepOriginal;
    if (!keepRate) out.FrameRate = Utf8(entry.FrameRate);
    if (out.VideoCodec == "mpeg1video" || out.VideoCodec == "mpeg2video") {
        if (!keepRate && RateValue(entry.FrameRate) < 20)
            out.FrameRate = "20";
        else if (keepRate && !entry.SourceFrameRate.isEmpty() && RateValue(entry.SourceFrameRate) < 20)
            out.FrameRate = "20";
    }
    // The norm decides the rate, whatever the format's default says.
    if (norm && !out.DisableVideo) out.FrameRate = norm->FrameRate;
    // A segment at the source's own rate keeps every picture's time: filling the gaps of a
    // variable-rate source (a phone recording) at one fixed rate shows the picture after a gap a
    // frame early against the sound. The codecs of the disc formats need their fixed rate.
    if (entry.ClipStart != kNoTime && out.FrameRate.empty() && !out.DisableVideo &&
        out.VideoCodec != "mpeg1video" && out.VideoCodec != "mpeg2video" && out.VideoCodec != "dvvideo")
        out.VideoSync = kVideoSyncOwnTimes;

    out.VideoBitrate = entry.VideoBitRate * 1000;
    // An unknown (-1) or empty length means "to the end", never a recording time.
    out.Duration = entry.Duration > 0 ? entry.Duration : kNoTime;
    out.DisableSubtitle = true;

    if (!out.DisableVideo && !entry.Resolution.isEmpty())
        BuildFilters(entry, out, settings.WaterMarkRenderer);

    const TSourceStreams unknown;
    const TSourceStreams& source = settings.Source ? *settings.Source : unknown;
    TOutputPlan plan = BuildOutputPlan(entry, source, out.VideoCodec, out.AudioCodec, settings.Plan);
    ApplyOutputPlan(plan, out);
    const QString burnError = ApplyTrackPlan(plan, source, entry, out, settings.SubtitlePictures);
    // An output without the subtitles it was asked to show is not a finished one.
    if (!burnError.isEmpty() && plan.Refusal.empty())
        plan.Refusal = "subtitles not burned in: " + burnError.toStdString();
    if (settings.PlanOut) *settings.PlanOut = plan;
}

std::string MemberVideoFilters(const TFileOption& group, const TFileOption& member, const TOutputOptions& out,
                               IWaterMarkRenderer* renderer) {
    if (out.DisableVideo || group.Resolution.isEmpty()) return out.VideoFilters;
    // The member at the group's size; like the group it is scaled, not bordered, unless its own
    // crop asks for borders.
    TFileOption part = member;
    part.Resolution = OutputPictureSize(group, out.VideoCodec, out.TargetNorm);
    part.SizeLimit.clear();
    part.IsMerge = true;
    if (part.Resolution.isEmpty()) return out.VideoFilters;
    TOutputOptions own;
    own.VideoCodec = out.VideoCodec;
    own.TargetNorm = out.TargetNorm;
    BuildFilters(part, own, renderer);
    return own.VideoFilters;
}

QString UniqueOutputName(const QString& path) {
    if (!QFileInfo::exists(path)) return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = QDir(folder).filePath(base + QStringLiteral("(%1)").arg(n) + ext);
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

std::string CropFilter(const TRect& rect) {
    const int w = rect.Right - rect.Left;
    const int h = rect.Bottom - rect.Top;
    if (rect.Top > 0 || w > 0 || rect.Left > 0 || h > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "crop=%d:%d:%d:%d", w, h, rect.Left, rect.Top);
        return text;
    }
    return std::string();
}

std::string PadFilter(int cropWidth, int cropHeight, const QString& resolution) {
    int tw = 0, th = 0;
    if (!ParseResolution(resolution, tw, th)) return std::string();
    const int64_t cw = cropWidth, ch = cropHeight;
    const int64_t padW = tw * ch / th;
    const int64_t padH = th * cw / tw;
    int64_t width, height;
    if (cw <= padW) {
        width = padW;
        height = ch;
    } else if (ch <= padH) {
        width = cw;
        height = padH;
    } else {
        width = padW;
        height = padH;
    }
    const int64_t x = (width - cw) / 2;
    const int64_t y = (height - ch) / 2;
    char text[128];
    std::snprintf(text, sizeof text, "pad=%lld:%lld:%lld:%lld", static_cast<long long>(width),
                  static_cast<long long>(height), static_cast<long long>(x), static_cast<long long>(y));
    return text;
}

TSizeFit FitPicture(int cropWidth, int cropHeight, const QString& resolution) {
    int tw = 0, th = 0;
    if (!ParseResolution(resolution, tw, th)) return TSizeFit{};
    char text[128];
    std::snprintf(text, sizeof text, "%d:%d", tw, th);
    TSizeFit fit{text, std::string()};
    if (cropWidth <= 0 || cropHeight <= 0) return fit;
    const double factor = std::min(static_cast<double>(tw) / cropWidth, static_cast<double>(th) / cropHeight);
    const double w = cropWidth * factor, h = cropHeight * factor;
    // Borders thinner than a chroma sample would show as a line of colour bleed, not as a border:
    // such a tiny difference of aspect is taken up by the scale.
    static constexpr int kStep = 2;
    if (tw - w < kStep && th - h < kStep) return fit;
    // The picture keeps even sizes and offsets, which every subsampled format can place exactly.
    const auto even = [](double v) {
        return std::max(kStep, static_cast<int>(std::lround(v / kStep)) * kStep);
    };
    // The side that fills the picture keeps the target's own size, even when that is odd.
    const bool fillsWidth = tw - w < th - h;
    const int sw = fillsWidth ? tw : std::min(tw, even(w));
    const int sh = fillsWidth ? std::min(th, even(h)) : th;
    const int x = (tw - sw) / 2 / kStep * kStep, y = (th - sh) / 2 / kStep * kStep;
    std::snprintf(text, sizeof text, "%d:%d", sw, sh);
    fit.Scale = text;
    std::snprintf(text, sizeof text, "pad=%d:%d:%d:%d", tw, th, x, y);
    fit.Pad = text;
    return fit;
}

namespace {

// text with backslashes before special, quotes, backslashes and blanks at either end.
std::string EscapeFilterText(const std::string& text, const char* special) {
    char* escaped = nullptr;
    if (av_escape(&escaped, text.c_str(), special, AV_ESCAPE_MODE_BACKSLASH, 0) < 0 || !escaped)
        throw std::bad_alloc();
    std::string result(escaped);
    av_free(escaped);
    return result;
}

}  // namespace

std::string FilterGraphArgument(const QString& value) {
    // The option parser splits at ":" and reads a leading "name=" as a key; the graph parser
    // splits at "[],;". Each level removes one round of backslashes; quotes, backslashes and
    // blanks at either end are escaped on both.
    return EscapeFilterText(EscapeFilterText(Utf8(value), ":="), "[],;");
}

std::string WatermarkFilter(const QString& imagePath, const std::string& chain, const TRect& rect) {
    const std::string source = "movie=" + FilterGraphArgument(imagePath) + " [watermark1]";
    const std::string overlay =
        "[watermark1] overlay=" + std::to_string(rect.Left) + ":" + std::to_string(rect.Top);
    if (chain.empty()) return source + "; [in] " + overlay + " [out]";
    return source + "; [in] " + chain + ", " + overlay + " [out]";
}

void AppendFilter(std::string& chain, const std::string& item) {
    if (item.empty()) return;
    if (!chain.empty()) chain += ",";
    chain += item;
}

void LogEncodeParam(const TFileOption& entry) {
    LogInfo(QStringLiteral("[SetEncodeParam]"));
    LogInfo(QStringLiteral("Success to Load File: ") + entry.FileName);
    QString line = QString::asprintf("File Format[%s]  ", qUtf8Printable(entry.FileExt));
    line += QString::asprintf("VideoCodec[%s]  ", qUtf8Printable(entry.VideoCodec));
    line += QString::asprintf("[%s]  ", qUtf8Printable(entry.Resolution));
    line += QString::asprintf("%s fps ,%d bps", qUtf8Printable(entry.FrameRate), entry.VideoBitRate);
    line += QLatin1String(kCRLF) + QString(23, QLatin1Char(' '));
    line += QString::asprintf("AudioCodec[%s] ", qUtf8Printable(entry.AudioCodec));
    line +=
        QString::asprintf("%d Hz, %d Channels, %d bps", entry.SampleRate, entry.Channels, entry.AudioBitRate);
    LogInfo(line);
    LogInfo(QString::asprintf("TimeStart: %.5f, TimeLength: %.5f", entry.StartTime / 1000000.0,
                              entry.Duration / 1000000.0));
    LogInfo(QStringLiteral("OutPutName: ") + entry.OutputFileName);
    LogInfo(QStringLiteral("[SetEncodeParam]"));
}
