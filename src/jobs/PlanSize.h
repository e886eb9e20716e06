#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jobs/OutputPlan.h"
#include "jobs/ParamBuilder.h"
#include "jobs/SourceStreams.h"
#include "profiles/FileOption.h"

// The output size an entry's plan leads to, as far as arithmetic tells it: copied streams at
// their source's rate, encoded ones at their planned rate, over the length the entry keeps.
struct TPlanSize {
    std::optional<int64_t> Bytes;
    // A quality decides the size of an encoded stream: only encoding pieces of it tells.
    bool Sampled = false;
    // The output is not made at all; then there is no size.
    std::string Refusal;
};

TPlanSize PlannedOutputSize(const TFileOption& entry, const TOutputPlan& plan, const TSourceStreams& source);

// Bit/s a copied stream takes: its own rate, else its share of what the file's rate leaves once
// the streams with a known rate are counted. 0 when neither is known.
int64_t CopiedStreamRate(const TSourceStreams& source, const TSourceStream& stream);

// The size of entry's output as the conversion with settings would plan it. Reads the source's
// streams: not for the window thread. An unreadable source plans with what the entry knows.
TPlanSize EntryOutputSize(const TFileOption& entry, TBuilderSettings settings);
