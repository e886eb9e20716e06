#pragma once

class TCustomFFmpeg;

// Runs the whole transcoding of a job whose inputs and outputs are open: builds the stream
// table, opens the codecs, writes the headers, runs the main loop until the inputs end, a limit
// is reached or a stop is requested, then flushes and writes the trailers. Throws EEngineError
// with the message text on any failure; the job's run catches it.
void RunTranscode(TCustomFFmpeg& job);
