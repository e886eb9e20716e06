#pragma once

// Where pictures pass during a transcoding run, for picture hooks, previews and frame-hook
// modules. The routine calls these; without an attached object nothing happens. The routine
// includes this; the hooks implement it without seeing the routine.

#include <cstdint>

struct AVFrame;
struct TOutputStream;

namespace pipeline {

class TranscodeHooks {
public:
    virtual ~TranscodeHooks() = default;
    // Whether anything runs on that side; when not, the routine skips the calls and the copies.
    virtual bool HasInputHooks() const { return true; }
    virtual bool HasOutputHooks(const TOutputStream&) const { return true; }
    // A decoded picture of input stream istIndex before it enters the filter graphs; the hooks
    // may replace it.
    virtual void InputPicture(int istIndex, AVFrame& picture, int64_t pts) = 0;
    // A writable copy of a picture about to be encoded for an output stream, once per output
    // frame (a duplicate starts again from the filtered picture); what it holds afterwards is
    // encoded.
    virtual void OutputPicture(TOutputStream& ost, AVFrame& picture, int frameNumber, int64_t pts) = 0;
};

}  // namespace pipeline
