/*
 * Builds an entry's output plan by running the three planning steps in order over one new plan,
 * and finds the first planned stream of a kind.
 */
#include "jobs/OutputPlan.h"

const TPlannedStream* TOutputPlan::First(TStreamKind kind) const {
    for (const TPlannedStream& s : Streams)
        if (s.Kind == kind) return &s;
    return nullptr;
}

TPlannedStream* TOutputPlan::First(TStreamKind kind) {
    for (TPlannedStream& s : Streams)
        if (s.Kind == kind) return &s;
    return nullptr;
}

// False when no stream of the kind is planned, so a plan without audio never copies audio.
bool TOutputPlan::Copies(TStreamKind kind) const {
    const TPlannedStream* s = First(kind);
    return s && s->Action == TStreamAction::Copy;
}

TOutputPlan BuildOutputPlan(const TFileOption& entry, const TSourceStreams& source,
                            const std::string& videoEncoder, const std::string& audioEncoder,
                            const TPlanSettings& settings) {
    TOutputPlan plan;
    // Which streams go out decides what can be copied, and a copied stream needs no rate.
    PlanTracks(plan, entry, source, videoEncoder, audioEncoder, settings);
    PlanCopy(plan, entry, source, settings);
    PlanRate(plan, entry, source, settings);
    return plan;
}
