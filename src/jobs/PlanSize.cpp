/*
 * Estimates an entry's output size from the plan the builder makes for it. EntryOutputSize reads
 * the source's streams and runs SetEncodeParam only to get that plan. PlannedOutputSize then adds
 * up the bits of the video and audio streams over the length kept. Copied streams take
 * CopiedStreamRate, a target size returns at once, and a quality rate marks the size as sampled.
 */
#include "jobs/PlanSize.h"

#include <algorithm>

namespace {

// Attached pictures are left out, so only real video and audio share the file's rate.
bool Counts(const TSourceStream& s) {
    return (s.Kind == TStreamKind::Video && !s.AttachedPicture) || s.Kind == TStreamKind::Audio;
}

const TSourceStream* SourceOf(const TPlannedStream& planned, const TSourceStreams& source) {
    if (planned.Origin != TStreamOrigin::Source) return nullptr;
    // A negative SourceIndex stands for the source's main stream of that kind.
    if (planned.SourceIndex < 0) return source.Main(planned.Kind);
    for (const TSourceStream& s : source.Streams)
        if (s.Index == planned.SourceIndex) return &s;
    return nullptr;
}

}  // namespace

int64_t CopiedStreamRate(const TSourceStreams& source, const TSourceStream& stream) {
    if (stream.BitRate > 0) return stream.BitRate;
    if (source.BitRate <= 0 || !Counts(stream)) return 0;
    // Containers such as Matroska give only the file's rate: what the known streams leave goes to
    // the pictures, or to the sound when the file has no picture of unknown rate.
    int64_t left = source.BitRate;
    int unknownVideo = 0, unknownAudio = 0;
    for (const TSourceStream& s : source.Streams) {
        if (!Counts(s)) continue;
        if (s.BitRate > 0)
            left -= s.BitRate;
        else
            ++(s.Kind == TStreamKind::Video ? unknownVideo : unknownAudio);
    }
    left = std::max<int64_t>(left, 0);
    // Example: file 5,000,000 bit/s, audio known at 192,000, one video of unknown rate: the video
    // gets 4,808,000.
    if (stream.Kind == TStreamKind::Video) return unknownVideo > 0 ? left / unknownVideo : 0;
    // The remainder went to the pictures, so sound of unknown rate gets nothing.
    if (unknownVideo > 0) return 0;
    return unknownAudio > 0 ? left / unknownAudio : 0;
}

TPlanSize PlannedOutputSize(const TFileOption& entry, const TOutputPlan& plan, const TSourceStreams& source) {
    TPlanSize size;
    if (!plan.Refusal.empty()) {
        size.Refusal = plan.Refusal;
        return size;
    }
    // A segment's own Duration comes before the source's length.
    const int64_t keptUs = entry.Duration > 0 ? entry.Duration : source.DurationUs;
    const double seconds = keptUs > 0 ? keptUs / 1e6 : 0;
    double bits = 0;
    for (const TPlannedStream& s : plan.Streams) {
        if (s.Kind != TStreamKind::Video && s.Kind != TStreamKind::Audio) continue;
        if (s.Action == TStreamAction::Copy) {
            if (const TSourceStream* from = SourceOf(s, source))
                bits += static_cast<double>(CopiedStreamRate(source, *from)) * seconds;
            continue;
        }
        // The first target-sized stream decides the whole result, and bits summed so far are
        // dropped.
        if (s.Rate.Mode == TRateMode::TargetSize && s.Rate.TargetMB > 0) {
            // The target is the whole file's size.
            size.Bytes = static_cast<int64_t>(s.Rate.TargetMB * 1024 * 1024);
            return size;
        }
        if (s.Rate.BitRateKbit > 0)
            bits += s.Rate.BitRateKbit * 1000.0 * seconds;
        else if (s.Rate.Mode == TRateMode::Quality)
            size.Sampled = true;
    }
    // With a quality stream Bytes stays unset.
    if (!size.Sampled) size.Bytes = static_cast<int64_t>(bits / 8);
    return size;
}

TPlanSize EntryOutputSize(const TFileOption& entry, TBuilderSettings settings) {
    const TSourceStreams source = DescribeSourceStreams(entry.FileName);
    // Nothing read, nothing to plan with: the column keeps the entry's numbers.
    if (source.Streams.empty()) return {};
    TOutputPlan plan;
    settings.Source = &source;
    settings.PlanOut = &plan;
    // The copy plans without claiming output names or rendering subtitle pictures.
    settings.Reservations = nullptr;
    settings.SubtitlePictures = nullptr;
    // SetEncodeParam may change the entry it gets, so a copy goes in and the filled options are
    // thrown away.
    TFileOption planned = entry;
    TOutputOptions out;
    SetEncodeParam(planned, out, settings);
    return PlannedOutputSize(entry, plan, source);
}
