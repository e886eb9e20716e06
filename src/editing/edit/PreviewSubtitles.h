#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "profiles/FileOption.h"

// Draws an entry's burned subtitle onto the output preview through the filter a conversion of the
// entry appends to its picture chain (for a picture subtitle, after rendering its cues into a work
// folder as a conversion does), so the preview shows what the output will. Reading the
// source and building the graph (which reads every subtitle of the file, a while on a large
// file) happen on a pool thread that nobody waits for; until they are done Draw draws nothing.
class TPreviewSubtitles {
public:
    explicit TPreviewSubtitles(const TFileOption& entry);
    ~TPreviewSubtitles();

    // Called on the pool thread once a graph is ready; never after the object is gone.
    void SetOnReady(std::function<void()> onReady);

    // Starts building the graph for pictures of size (the output frame as the preview shows it),
    // unless one is built or being built for it; true when one is ready.
    bool Prepare(QSize size);
    // Draws the cue shown at pts (µs on the source's clock) into picture (RGB32, the prepared
    // size). False when nothing was drawn: no graph ready, or a failure.
    bool Draw(QImage& picture, int64_t pts);

    // The filter text the conversion would use; empty while not known or when none.
    std::string Filter() const;

private:
    struct TState;
    const TFileOption entry_;
    std::shared_ptr<TState> state_;  // shared with the pool thread that builds the graph
};
