#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Picture subtitles (DVD, PGS, DVB) are burned in as a second picture laid over the output: each
// cue is painted at its place on a transparent canvas of the subtitle's (or the source's) size and
// written as one frame of a small lossless video, a frame where a cue starts and an empty one
// where it ends. The picture's filter reads that video, scales it to the picture after crop and
// scaling, and lays it over, holding each frame until the next.

// When the picture changes: cues sorted by Start (µs), End INT64_MAX for "until the next", Clears
// for a cue that takes the shown one away. Each event names the cue shown from At on, -1 for none.
struct TCueSpan {
    int64_t Start = 0;
    int64_t End = INT64_MAX;
    bool Clears = false;
};
struct TCueEvent {
    int64_t At = 0;
    int Cue = -1;
    bool operator==(const TCueEvent&) const = default;
};
std::vector<TCueEvent> CueEvents(const std::vector<TCueSpan>& cues);

// Writes the cues of stream streamIndex of source to output (an FFV1 MKV with an alpha channel),
// timed on the conversion's clock: the source's start and clipStartUs (µs) are taken off. Throws
// EEngineError when the source or its subtitles cannot be read or the video cannot be written.
void RenderSubtitlePictures(const QString& source, int streamIndex, int64_t clipStartUs,
                            const QString& output);

// The filter text that lays the pictures of file (made by RenderSubtitlePictures) over the result
// of chain, an engine filter text: a plain chain, or a graph from "[in]" to "[out]". With fromUs
// above 0 the pictures are read from the one shown at that time (µs), not from the start.
std::string SubtitleOverlayFilter(const QString& file, const std::string& chain, int64_t fromUs = 0);

// The rendered subtitle videos of one run, in a work folder of their own that goes with it.
class TSubtitlePictureFiles {
public:
    TSubtitlePictureFiles();
    ~TSubtitlePictureFiles();
    TSubtitlePictureFiles(const TSubtitlePictureFiles&) = delete;
    TSubtitlePictureFiles& operator=(const TSubtitlePictureFiles&) = delete;

    // The path of a new rendering of the cues; empty with LastError() when it failed.
    QString Make(const QString& source, int streamIndex, int64_t clipStartUs);
    const QString& LastError() const { return lastError_; }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    int made_ = 0;
    QString lastError_;
};
