#include "jobs/OutputPlan.h"

void PlanRate(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams&, const TPlanSettings&) {
    // The format's bit rates, as converted so far.
    for (TPlannedStream& s : plan.Streams) {
        if (s.Action != TStreamAction::Encode) continue;
        if (s.Kind == TStreamKind::Video) s.Rate.BitRateKbit = entry.VideoBitRate;
        if (s.Kind == TStreamKind::Audio) s.Rate.BitRateKbit = entry.AudioBitRate;
    }
}
