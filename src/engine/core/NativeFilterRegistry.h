#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/FFPtr.h"

// The engine's own one-in one-out video filters ("nativeeq", "nativehue", "rotate"). FFmpeg 5
// takes no filter registrations, so the engine keeps its own registry by name and runs these
// filters on frames between libavfilter graph segments.

// What a picture looks like on one side of a filter.
struct TNativePictureFormat {
    int Width = 0;
    int Height = 0;
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
    AVRational SampleAspectRatio{0, 1};
};

class TNativeFilter {
public:
    virtual ~TNativeFilter() = default;
    // The pixel formats Process accepts; the graph before the filter converts into one of them.
    virtual std::vector<AVPixelFormat> PixelFormats() const = 0;
    // Called once before the first frame with the input format; returns the output format.
    // Throws EEngineError when the input cannot be handled.
    virtual TNativePictureFormat Configure(const TNativePictureFormat& input) = 0;
    // Filters one frame: in place, or by replacing it with a new frame. Throws EEngineError.
    virtual void Process(ff::FramePtr& frame) = 0;
};

// Creates a filter from its parameter text (what follows "name=" in a graph text, may be
// empty); throws EEngineError for invalid parameters.
using TNativeFilterFactory = std::function<std::unique_ptr<TNativeFilter>(const std::string& parameters)>;

class TNativeFilterRegistry {
public:
    static TNativeFilterRegistry& Instance();

    // False (and nothing changes) when a filter of that name is registered already.
    bool Register(const std::string& name, TNativeFilterFactory factory);
    bool Unregister(const std::string& name);
    // Names compare exactly.
    bool IsRegistered(const std::string& name) const;
    // Null when the name is not registered; otherwise the factory's filter.
    std::unique_ptr<TNativeFilter> Create(const std::string& name, const std::string& parameters) const;
    std::vector<std::string> Names() const;

private:
    struct TEntry {
        std::string Name;
        TNativeFilterFactory Factory;
    };
    mutable std::mutex lock_;  // guards entries_
    std::vector<TEntry> entries_;
};

// The filters the loader registers when the filter library is bound ("rotate" once it exists).
struct TBuiltInNativeFilter {
    std::string Name;
    TNativeFilterFactory Factory;
};
const std::vector<TBuiltInNativeFilter>& LoaderNativeFilters();
