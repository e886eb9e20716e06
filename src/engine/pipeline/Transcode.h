#pragma once

#include <functional>
#include <mutex>

class TCustomFFmpeg;
struct TJobState;

// Runs the whole transcoding of a job whose inputs and outputs are open: builds the stream
// table, opens the codecs, writes the headers, runs the main loop until the inputs end, a limit
// is reached or a stop is requested, then flushes and writes the trailers. Throws EEngineError
// with the message text on any failure; the job's run catches it.
// sender is only handed back to the callbacks and named in the log; the loop calls checkPoint
// once per packet (a paused job waits there); previewLock guards the state's preview flags.
void RunTranscode(TCustomFFmpeg& sender, TJobState& state, std::function<void()> checkPoint,
                  std::mutex& previewLock);
