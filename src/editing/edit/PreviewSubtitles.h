#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "profiles/FileOption.h"

namespace pipeline {
class VideoFilterGraph;
}

// Draws an entry's burned subtitle onto the output preview through the filter a conversion of the
// entry appends to its picture chain, so the preview shows what the output will. Reading the
// source and building the graph (which reads every subtitle of the file) happen once, in Prepare,
// on the thread that renders the preview; until then Draw draws nothing.
class TPreviewSubtitles {
public:
    explicit TPreviewSubtitles(const TFileOption& entry);
    ~TPreviewSubtitles();

    // Builds the graph for pictures of size (the output frame as the preview shows it), once per
    // size. False when the entry burns no subtitle or the graph cannot be made.
    bool Prepare(QSize size);
    // Draws the cue shown at pts (µs on the source's clock) into picture (RGB32, the prepared
    // size). False when nothing was drawn: not prepared (or being prepared), or a failure.
    bool Draw(QImage& picture, int64_t pts);

    // The filter text the conversion would use; empty before Prepare or when none.
    std::string Filter() const;

private:
    const TFileOption entry_;
    mutable std::mutex lock_;  // guards everything below
    bool described_ = false;
    std::string filter_;
    QSize size_;
    std::unique_ptr<pipeline::VideoFilterGraph> graph_;
};
