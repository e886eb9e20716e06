#include <QFileInfo>

#include "jobs/ContainerCodecs.h"
#include "jobs/OutputPlan.h"
#include "jobs/ParamBuilder.h"
#include "jobs/QualityRate.h"
#include "jobs/QualityTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

const TSourceStream* SourceOf(const TPlannedStream& planned, const TSourceStreams& source) {
    if (planned.SourceIndex < 0) return source.Main(planned.Kind);
    for (const TSourceStream& s : source.Streams)
        if (s.Index == planned.SourceIndex) return &s;
    return nullptr;
}

// The entry's edits that change pixels: a copied picture cannot carry them.
struct TPictureEdit {
    const char* Name;
    bool (*Applies)(const TFileOption&);
};
constexpr TPictureEdit kPictureEdits[] = {
    {"the crop", [](const TFileOption& e) { return e.CropEnabled; }},
    {"the watermark", [](const TFileOption& e) { return e.WaterMarkKind == 1 || e.WaterMarkKind == 2; }},
    {"the effects",
     [](const TFileOption& e) {
         return e.Brightness != 0 || e.Contrast != 0 || e.Saturation != 0 || e.FlipVertical ||
                e.FlipHorizontal;
     }},
    {"the deinterlacing", [](const TFileOption& e) { return e.Deinterlace != -1; }},
};

// Burned subtitles are drawn on the picture, which then has to be encoded.
bool BurnsSubtitles(const TOutputPlan& plan) {
    for (const TPlannedStream& s : plan.Streams)
        if (s.Action == TStreamAction::BurnIn) return true;
    return false;
}

const char* KindWord(TStreamKind kind) { return kind == TStreamKind::Video ? "video" : "audio"; }

std::string Refused(const TFileOption& entry, const QString& why) {
    return QStringLiteral("Copy refused for \"%1\": %2")
        .arg(QFileInfo(entry.FileName).fileName(), why)
        .toStdString();
}

// The codec an encoder (engine name) writes; empty when it is unknown.
std::string CodecOf(const std::string& encoder) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    return codec ? avcodec_get_name(codec->id) : std::string();
}

// Encoders aim at their rate on average: a source a little above the format's rate has no more
// detail than the encoder would keep.
constexpr double kRateTolerance = 1.05;

// Whether a source of bitRate (bit/s; 0 unknown) is within the format's kbit (-1: the source's own).
bool WithinRate(int64_t bitRate, int kbit, bool keepOriginal) {
    if (keepOriginal || kbit <= 0) return true;
    return bitRate > 0 && bitRate <= kbit * 1000.0 * kRateTolerance;
}

// A bit rate for the stream: its own, else (one stream of its kind) the whole file's as the upper
// bound it is.
int64_t RateOf(const TSourceStream& s, const TSourceStreams& source) {
    if (s.BitRate > 0) return s.BitRate;
    int64_t others = 0;
    for (const TSourceStream& o : source.Streams) {
        if (&o == &s || o.AttachedPicture) continue;
        if (o.BitRate <= 0 && (o.Kind == TStreamKind::Video || o.Kind == TStreamKind::Audio))
            return source.BitRate;
        others += o.BitRate;
    }
    return source.BitRate > others ? source.BitRate - others : 0;
}

// Whether a stream the format encodes already is what the encoder would make of it.
bool FitsAsItIs(const TPlannedStream& planned, const TSourceStream& from, const TSourceStreams& source,
                const TFileOption& entry) {
    if (planned.Encoder.empty() || CodecOf(planned.Encoder) != from.Codec) return false;
    const int64_t rate = RateOf(from, source);
    if (planned.Kind == TStreamKind::Audio) {
        if ((entry.SampleRate > 0 && entry.SampleRate != from.SampleRate) ||
            (entry.Channels > 0 && entry.Channels != from.Channels))
            return false;
        if (entry.AudioRateMode == kRateByQuality)
            return NoLowerQuality(entry.AudioQuality, rate / 1000,
                                  QualityAudioKbit(entry.AudioQuality, from.Channels));
        return WithinRate(rate, entry.AudioBitRate, false);
    }
    for (const TPictureEdit& edit : kPictureEdits)
        if (edit.Applies(entry)) return false;
    // A start would move back to a key frame: only a copy the user asked for cuts there.
    if (entry.ClipStart != kNoTime && entry.ClipStart > 0) return false;
    if (entry.FrameRate != kKeepOriginal) return false;
    if (OutputPictureSize(entry, planned.Encoder) != QStringLiteral("%1x%2").arg(from.Width).arg(from.Height))
        return false;
    // A target size is met by encoding to it; a copy keeps whatever size the source has.
    if (entry.VideoRateMode == kRateByTargetSize) return false;
    // Quality mode only where the encoder has a quality of its own; the others encode at a bit rate.
    const TQualityRow* row = FindQualityRow(planned.Encoder);
    const bool byQuality = entry.VideoRateMode == kRateByQuality && row &&
                           (row->Control == TQualityControl::Crf || row->Control == TQualityControl::QScale);
    if (byQuality) {
        const double fps =
            from.FrameRateDen > 0 ? static_cast<double>(from.FrameRateNum) / from.FrameRateDen : 0;
        return NoLowerQuality(entry.VideoQuality, rate / 1000,
                              QualityVideoKbit(entry.VideoQuality, from.Codec, from.Width, from.Height, fps));
    }
    return WithinRate(rate, entry.VideoBitRate, entry.KeepOriginalBitRate);
}

}  // namespace

void PlanCopy(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
              const TPlanSettings& settings) {
    // Members of a join are copied only when they all fit together (decided by the join).
    if (entry.IsMerge) return;
    const std::string muxer = plan.Container.empty() ? MuxerForEntry(entry) : plan.Container;
    const QString container = ContainerShownName(entry, muxer);
    if (entry.CopyVideo && !entry.DisableVideo && !plan.First(TStreamKind::Video)) {
        // Cover art is one picture, not a video that can be copied as one.
        for (const TSourceStream& s : source.Streams)
            if (s.Kind == TStreamKind::Video && s.AttachedPicture) {
                plan.Refusal =
                    Refused(entry, QStringLiteral("its only picture is cover art (%1), not a video "
                                                  "stream that can be copied into %2.")
                                       .arg(CodecShownName(s.Codec), container));
                return;
            }
    }
    for (TPlannedStream& planned : plan.Streams) {
        if (planned.Origin != TStreamOrigin::Source || planned.Action != TStreamAction::Encode) continue;
        const bool asked = (planned.Kind == TStreamKind::Video && entry.CopyVideo) ||
                           (planned.Kind == TStreamKind::Audio && entry.CopyAudio);
        if (!asked) {
            const TSourceStream* from = SourceOf(planned, source);
            const bool drawnOn = planned.Kind == TStreamKind::Video && BurnsSubtitles(plan);
            if (settings.CopyWhenPossible && from && !drawnOn && FitsAsItIs(planned, *from, source, entry) &&
                ContainerHolds(muxer, from->Codec) == TContainerHold::Yes) {
                planned.Action = TStreamAction::Copy;
                planned.Encoder.clear();
                plan.Notes.push_back(
                    QStringLiteral("The %1 (%2) already fits the format: it is copied, not encoded")
                        .arg(QLatin1String(KindWord(planned.Kind)), CodecShownName(from->Codec))
                        .toStdString());
            }
            continue;
        }
        if (planned.Kind == TStreamKind::Video && BurnsSubtitles(plan)) {
            plan.Refusal =
                Refused(entry, QStringLiteral("burned subtitles need the picture encoded; choose an "
                                              "encoder instead of copying, or keep the subtitles "
                                              "as a track."));
            return;
        }
        if (planned.Kind == TStreamKind::Video)
            for (const TPictureEdit& edit : kPictureEdits)
                if (edit.Applies(entry)) {
                    plan.Refusal =
                        Refused(entry, QStringLiteral("%1 needs the picture encoded; choose an encoder "
                                                      "instead of copying, or remove %1.")
                                           .arg(QLatin1String(edit.Name)));
                    return;
                }
        // Without a description of the source the muxer decides when the output is written.
        if (const TSourceStream* from = SourceOf(planned, source)) {
            if (ContainerHolds(muxer, from->Codec) == TContainerHold::No) {
                plan.Refusal = Refused(
                    entry,
                    QStringLiteral("its %1 stream (%2) cannot go into %3. Choose an "
                                   "encoder, or a format whose container holds %2.")
                        .arg(QLatin1String(KindWord(planned.Kind)), CodecShownName(from->Codec), container));
                return;
            }
        }
        planned.Action = TStreamAction::Copy;
        planned.Encoder.clear();
        if (planned.Kind == TStreamKind::Video && entry.ClipStart != kNoTime && entry.ClipStart > 0)
            plan.StartsAtKeyFrame = true;
    }
}
