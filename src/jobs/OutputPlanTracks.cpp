#include "jobs/OutputPlan.h"

void PlanTracks(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
                const std::string& videoEncoder, const std::string& audioEncoder, const TPlanSettings&) {
    // One picture and one sound, each the engine's own pick of the source, as converted so far.
    if (!entry.DisableVideo && !videoEncoder.empty() &&
        (source.Streams.empty() || source.Main(TStreamKind::Video))) {
        TPlannedStream video;
        video.Kind = TStreamKind::Video;
        video.Encoder = videoEncoder;
        plan.Streams.push_back(video);
    }
    if (!entry.DisableAudio && !audioEncoder.empty() &&
        (source.Streams.empty() || source.Main(TStreamKind::Audio))) {
        TPlannedStream audio;
        audio.Kind = TStreamKind::Audio;
        audio.Encoder = audioEncoder;
        plan.Streams.push_back(audio);
    }
}
