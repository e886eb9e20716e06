#pragma once

// The filter-graph text of the "vf" option, in the libraries' syntax: chains separated by ";",
// filters by ",", link labels "[x]" before and after a filter, "name@instance", arguments after
// "=", quoting with ' and escaping with \ (one level removed here, the rest is the filter's).

#include <string>
#include <vector>

struct TGraphTextFilter {
    std::vector<std::string> Inputs;  // labels written before the filter
    std::string Name;                 // without "@instance"
    std::string Instance;             // after "@"; empty for none
    std::string Arguments;            // with one level of quoting and escaping removed
    bool HasArguments = false;
    std::vector<std::string> Outputs;  // labels written after the filter
    bool ChainedToPrevious = false;    // a "," (not a ";" or the start) comes before it
};

struct TGraphText {
    std::string SwsFlags;  // "flags=..." of a leading "sws_flags=...;", empty for none
    std::vector<TGraphTextFilter> Filters;
};

// Returns 0 or a negative library error code (AVERROR(EINVAL) for a syntax error).
int ParseGraphText(const std::string& text, TGraphText& graph);

// True when the text names a filter of the engine's native registry.
bool GraphTextHasNativeFilter(const TGraphText& graph);
// True when a filter takes both the previous filter's output in its chain and labelled inputs,
// as the watermark overlay "..., [watermark1] overlay" does: the engine gives the chain input
// the first pad (the picture being filtered) and the labels the following pads.
bool GraphTextHasMixedInputs(const TGraphText& graph);
