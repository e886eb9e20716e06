#pragma once

#include <string>

#include "engine/core/FFPtr.h"

// Every format context the engine opens is prepared here, so that "unicode:" addresses work
// wherever a file is named (also for the extra files image sequences and segment muxers open)
// and blocking I/O asks the interrupt registry of the calling thread.

// Routes io_open/io_close2 through the unicode protocol and installs the interrupt callback.
void PrepareFormatContext(AVFormatContext* context);

// avformat_open_input on a prepared context. Returns 0 or a negative AVERROR; context is set
// only on success. Close it through the pointer (never avformat_close_input directly): the
// library would not close a "unicode:" file correctly.
int OpenInputContext(ff::InputContextPtr& context, const std::string& address, const AVInputFormat* format,
                     AVDictionary** options);

// avformat_alloc_output_context2 (format and formatName may be null: guessed from the address)
// and PrepareFormatContext. Returns 0 or a negative AVERROR.
int AllocOutputContext(ff::OutputContextPtr& context, const AVOutputFormat* format, const char* formatName,
                       const std::string& address);

// Opens context->pb for writing when the muxer writes a file (no-op for AVFMT_NOFILE formats).
// The OutputContextPtr deleter closes it.
int OpenOutputFile(AVFormatContext* context, const std::string& address, AVDictionary** options);

// A stand-alone I/O context by address (unicode or any FFmpeg protocol), with the calling
// thread's interrupt check. Close it with CloseIOContext.
int OpenIOContext(AVIOContext** pb, const std::string& address, int flags, AVDictionary** options);
// Closes a context from OpenIOContext or from a prepared format context; *pb becomes null.
int CloseIOContext(AVIOContext** pb);
