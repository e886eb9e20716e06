#include "jobs/OutputPlan.h"

void PlanCopy(TOutputPlan&, const TFileOption&, const TSourceStreams&, const TPlanSettings&) {
    // Every stream is encoded so far.
}
