#include <algorithm>
#include <cmath>
#include <cstring>

#include "jobs/OutputPlan.h"
#include "jobs/QualityTable.h"
#include "jobs/RatePlan.h"

namespace {

struct TOverheadRow {
    const char* Extension;
    double Share;
};
// Measured on a few minutes of H.264 and AAC: MP4 and Matroska add well under one percent,
// AVI its index and chunk headers, MPEG streams their pack and PES headers, transport streams
// 188-byte packets with 4-byte headers and padding.
constexpr TOverheadRow kOverheadRows[] = {
    {".mp4", 0.006}, {".m4v", 0.006}, {".mov", 0.006}, {".mkv", 0.006}, {".webm", 0.006},
    {".avi", 0.015}, {".flv", 0.012}, {".mpg", 0.03},  {".mpeg", 0.03}, {".vob", 0.03},
    {".ts", 0.06},   {".m2ts", 0.06}, {".mts", 0.06},  {".3gp", 0.008}, {".ogv", 0.01},
};
constexpr double kUnknownOverhead = 0.015;

constexpr const char* kTwoPassEncoders[] = {"libx264", "libx265", "libvpx", "libvpx-vp9", "mpeg4", "libxvid"};

// VP8 has no unconstrained quality mode: its quality works under a bit-rate ceiling, set far
// above what any quality asks for.
constexpr int kVp8QualityCeilingKbit = 20000;
// The encoder's buffer under a cap: one second at the capped rate lets hard scenes borrow.
constexpr int kCapBufferSeconds = 1;

int64_t DurationOf(const TFileOption& entry, const TSourceStreams& source) {
    if (entry.Duration > 0) return entry.Duration;
    return source.DurationUs > 0 ? source.DurationUs : 0;
}

// The source's rate of kind in kbit/s; 0 unknown.
int SourceKbit(const TFileOption& entry, const TSourceStreams& source, TStreamKind kind) {
    if (const TSourceStream* s = source.Main(kind); s && s->BitRate > 0)
        return static_cast<int>((s->BitRate + 500) / 1000);
    if (kind == TStreamKind::Video && entry.SourceVideoBitRate > 0) return entry.SourceVideoBitRate;
    return 0;
}

// Whether the output picture has no more pixels than the source's, so that the source's own rate
// is a fair ceiling; unknown sizes count as not larger.
bool NotLargerInPixels(const TFileOption& entry) {
    int w = 0, h = 0, sw = 0, sh = 0;
    if (!ParseResolution(entry.Resolution, w, h) || !ParseResolution(entry.SourceResolution, sw, sh))
        return true;
    return static_cast<int64_t>(w) * h <= static_cast<int64_t>(sw) * sh;
}

int Channels(const TFileOption& entry, const TSourceStreams& source) {
    if (entry.Channels > 0) return entry.Channels;
    if (const TSourceStream* s = source.Main(TStreamKind::Audio); s && s->Channels > 0)
        return std::min(s->Channels, 2);
    return 2;
}

// The disc formats' norms fix their own rates.
bool DiscNorm(const TFileOption& entry) {
    return entry.VideoCodec.contains(QLatin1String("PAL")) ||
           entry.VideoCodec.contains(QLatin1String("NTSC"));
}

// The encoder may spend a full buffer on top of the capped rate, at the start; over a known
// length the rate is lowered by that much, so that the whole output stays under the cap.
void Cap(TRateControl& rate, int capKbit, int64_t durationUs) {
    const double seconds = durationUs / 1e6;
    if (seconds > 0) capKbit = static_cast<int>(capKbit * seconds / (seconds + kCapBufferSeconds));
    rate.MaxRateKbit = std::max(capKbit, 1);
    rate.BufSizeKbit = rate.MaxRateKbit * kCapBufferSeconds;
}

void PlanAudio(TPlannedStream& s, const TFileOption& entry, const TSourceStreams& source,
               const TPlanSettings& settings, std::vector<std::string>& notes) {
    TRateControl& rate = s.Rate;
    rate.BitRateKbit = entry.AudioBitRate;
    const TQualityRow* row = FindQualityRow(s.Encoder);
    if (entry.AudioRateMode == kRateByQuality) {
        if (!row || row->Control == TQualityControl::Crf || row->Control == TQualityControl::QScale) {
            notes.push_back("The sound keeps its bit rate: " + s.Encoder + " has no quality setting");
        } else {
            rate.Mode = TRateMode::Quality;
            rate.Quality = std::clamp(entry.AudioQuality, 0, 100);
            const double value = QualityValue(*row, rate.Quality);
            if (row->Control == TQualityControl::AudioQScale) {
                rate.BitRateKbit = 0;
                rate.EncoderOptions.emplace_back("aq", QualityValueText(value));
            } else {
                rate.BitRateKbit = static_cast<int>(value) * Channels(entry, source);
            }
        }
    }
    // Never above the source's own rate; a VBR level has no rate to cap.
    const int sourceKbit = SourceKbit(entry, source, TStreamKind::Audio);
    const bool cap =
        settings.NotLarger || (rate.Mode == TRateMode::Quality && settings.NotLargerInQualityMode);
    if (cap && sourceKbit > 0 && rate.BitRateKbit > sourceKbit) rate.BitRateKbit = sourceKbit;
}

// The audio rate a target size leaves room for: what the audio stream was planned at, or for a
// VBR level a rate read off its quality (LAME's and Vorbis' levels land near these).
int PlannedAudioKbit(const TOutputPlan& plan, const TFileOption& entry) {
    const TPlannedStream* audio = plan.First(TStreamKind::Audio);
    if (!audio) return 0;
    if (audio->Rate.BitRateKbit > 0) return audio->Rate.BitRateKbit;
    if (audio->Rate.Mode == TRateMode::Quality) return 64 + audio->Rate.Quality * 2;
    return entry.AudioBitRate > 0 ? entry.AudioBitRate : 128;
}

void PlanVideo(TPlannedStream& s, TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
               const TPlanSettings& settings) {
    TRateControl& rate = s.Rate;
    rate.BitRateKbit = entry.VideoBitRate;
    const bool twoPassable = EncoderHasTwoPass(s.Encoder);
    int mode = entry.VideoRateMode;
    if (mode != kRateByBitRate && DiscNorm(entry)) {
        plan.Notes.push_back("The disc format keeps its own bit rate");
        mode = kRateByBitRate;
    }
    const TQualityRow* row = FindQualityRow(s.Encoder);
    if (mode == kRateByQuality &&
        (!row || (row->Control != TQualityControl::Crf && row->Control != TQualityControl::QScale))) {
        plan.Notes.push_back("The picture keeps its bit rate: " + s.Encoder + " has no quality setting");
        mode = kRateByBitRate;
    }
    const int sourceKbit = SourceKbit(entry, source, TStreamKind::Video);
    const bool capAtSource = sourceKbit > 0 && NotLargerInPixels(entry);

    if (mode == kRateByQuality) {
        rate.Mode = TRateMode::Quality;
        rate.Quality = std::clamp(entry.VideoQuality, 0, 100);
        const std::string value = QualityValueText(QualityValue(*row, rate.Quality));
        const bool cap = capAtSource && (settings.NotLarger || settings.NotLargerInQualityMode);
        if (row->Control == TQualityControl::QScale) {
            rate.BitRateKbit = 0;
            rate.EncoderOptions.emplace_back("qscale", value);
        } else {
            rate.EncoderOptions.emplace_back("crf", value);
            const bool vpx = s.Encoder == "libvpx" || s.Encoder == "libvpx-vp9";
            // VP8 and VP9 read a bit rate beside their CRF as a ceiling (constrained quality),
            // which is what a cap at the source's rate needs; without one VP9 runs unconstrained.
            if (cap) Cap(rate, sourceKbit, DurationOf(entry, source));
            rate.BitRateKbit = s.Encoder == "libvpx" ? (cap ? rate.MaxRateKbit : kVp8QualityCeilingKbit)
                                                     : (vpx && cap ? rate.MaxRateKbit : 0);
            rate.EncoderOptions.emplace_back("vb", std::to_string(rate.BitRateKbit * 1000));
            return;
        }
        if (cap) Cap(rate, sourceKbit, DurationOf(entry, source));
        // Two passes mean nothing to a constant quality.
        return;
    }
    if (mode == kRateByTargetSize) {
        rate.Mode = TRateMode::TargetSize;
        rate.TargetMB = entry.TargetSizeMB;
        const int64_t duration = DurationOf(entry, source);
        const int audioKbit = PlannedAudioKbit(plan, entry);
        if (duration <= 0) {
            plan.Refusal = "A target size needs the file's length, which cannot be read";
            return;
        }
        const int videoKbit = TargetVideoKbit(entry.TargetSizeMB, duration, audioKbit, entry.FileExt);
        if (videoKbit < kLeastTargetVideoKbit) {
            plan.Refusal = TargetTooSmallText(entry.TargetSizeMB,
                                              SmallestSensibleTargetMB(duration, audioKbit, entry.FileExt));
            return;
        }
        rate.BitRateKbit = videoKbit;
        rate.TwoPass = twoPassable;
        return;
    }
    rate.TwoPass = entry.TwoPass && twoPassable && rate.BitRateKbit > 0;
    if (settings.NotLarger && capAtSource && rate.BitRateKbit > sourceKbit) rate.BitRateKbit = sourceKbit;
}

}  // namespace

double ContainerOverhead(const QString& extension) {
    for (const TOverheadRow& row : kOverheadRows)
        if (extension.compare(QLatin1String(row.Extension), Qt::CaseInsensitive) == 0) return row.Share;
    return kUnknownOverhead;
}

int TargetVideoKbit(int targetMB, int64_t durationUs, int audioKbit, const QString& extension) {
    if (durationUs <= 0 || targetMB <= 0) return 0;
    const double seconds = durationUs / 1e6;
    const double payloadBits =
        targetMB * static_cast<double>(kBytesPerMB) * 8 / (1 + ContainerOverhead(extension));
    return static_cast<int>(std::floor(payloadBits / seconds / 1000)) - std::max(audioKbit, 0);
}

int SmallestSensibleTargetMB(int64_t durationUs, int audioKbit, const QString& extension) {
    const double seconds = std::max<int64_t>(durationUs, 0) / 1e6;
    // One kbit/s to spare, so that the size named is never refused for its rounding.
    const double bits = (kLeastTargetVideoKbit + 1 + std::max(audioKbit, 0)) * 1000.0 * seconds *
                        (1 + ContainerOverhead(extension));
    return std::max(1, static_cast<int>(std::ceil(bits / 8 / kBytesPerMB)));
}

bool EncoderHasTwoPass(const std::string& encoder) {
    for (const char* name : kTwoPassEncoders)
        if (encoder == name) return true;
    return false;
}

std::string TargetTooSmallText(int targetMB, int smallestMB) {
    return "The target size of " + std::to_string(targetMB) +
           " MB is too small for a picture worth keeping; the smallest size that makes sense is " +
           std::to_string(smallestMB) + " MB";
}

void PlanRate(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
              const TPlanSettings& settings) {
    // The sound first: a target size gives the picture what the sound leaves.
    for (TPlannedStream& s : plan.Streams)
        if (s.Action == TStreamAction::Encode && s.Kind == TStreamKind::Audio)
            PlanAudio(s, entry, source, settings, plan.Notes);
    for (TPlannedStream& s : plan.Streams)
        if (s.Action == TStreamAction::Encode && s.Kind == TStreamKind::Video)
            PlanVideo(s, plan, entry, source, settings);
}
