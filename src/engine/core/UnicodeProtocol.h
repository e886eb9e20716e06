#pragma once

#include <string>

struct AVIOContext;

// The engine's "unicode" file protocol. FFmpeg 5 takes no protocol registrations, so addresses
// of this protocol are recognised by the engine and opened through an AVIOContext of its own.
// Every format context the engine opens goes through FormatIO.h, which routes such addresses
// (including the extra files muxers and demuxers open themselves) here.
//
// Address form: "unicode:" then everything up to and including the next ":" is dropped, so the
// engine forms "unicode:file:" + path, which keeps paths that contain ":" intact.

bool IsUnicodeAddress(const char* address);
// "unicode:file:" + path.
std::string UnicodeAddress(const std::string& path);
// The file path an address names.
std::string UnicodeAddressPath(const std::string& address);

// Opens the address with AVIO_FLAG_READ, AVIO_FLAG_WRITE or both (write creates or truncates).
// Returns 0 or a negative AVERROR; *pb is set on success.
int UnicodeOpen(AVIOContext** pb, const std::string& address, int flags);
// True for a context made by UnicodeOpen.
bool IsUnicodeContext(const AVIOContext* pb);
// Flushes, closes the file and frees the context; *pb becomes null. Returns 0 or a write error.
int UnicodeClose(AVIOContext** pb);
