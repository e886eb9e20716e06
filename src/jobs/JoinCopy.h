#pragma once

#include <string>
#include <vector>

#include "jobs/SourceStreams.h"
#include "profiles/FileOption.h"

// Whether the members of a join can follow one another without encoding: each has the same kinds
// of streams (one picture, one sound), and their codecs and parameters agree, so that one
// decoder set up for the first plays them all. why receives the first difference.
bool JoinFitsCopy(const std::vector<TSourceStreams>& members, std::string* why = nullptr);

// Whether a member's own edits (crop, effects, watermark, trims) keep it from being copied.
bool MemberNeedsEncoding(const TFileOption& member);
