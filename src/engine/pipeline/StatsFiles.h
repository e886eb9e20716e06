#pragma once

// The files the routine writes beside its outputs: the two-pass log of a video stream and the
// video statistics file ("vstats"). Each object owns its file (and, for a second pass, the
// statistics handed to the encoder) and releases them on every path out of a run.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct AVCodecContext;

namespace pipeline {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

class TPassLog {
public:
    TPassLog() = default;
    ~TPassLog();
    TPassLog(const TPassLog&) = delete;
    TPassLog& operator=(const TPassLog&) = delete;

    // First pass: the encoder's statistics go to the file named name.
    void OpenForWriting(const std::string& name);
    // Second pass: the file named name is read whole into enc->stats_in, freed with this object.
    void LoadInto(AVCodecContext* enc, const std::string& name);
    // Appends the statistics of one coded frame (first pass only).
    void Write(const char* stats);

private:
    FilePtr file_;
    AVCodecContext* loadedInto_ = nullptr;
};

// One line per encoded video frame, opened for writing at the first line.
class TVideoStats {
public:
    explicit TVideoStats(std::string fileName) : fileName_(std::move(fileName)) {}
    bool Enabled() const { return !fileName_.empty(); }
    // quality in lambda units (< 0: none); time base of the encoder in seconds per tick.
    void Line(int64_t frameNumber, int quality, int frameSize, int64_t videoSize, double timeBase,
              int pictureType);

private:
    std::string fileName_;
    FilePtr file_;
};

}  // namespace pipeline
