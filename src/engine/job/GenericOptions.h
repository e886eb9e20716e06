#pragma once

// Library options given by name ("preset", "crf", "strict", "maxrate", "astrict", ...): each
// is checked against the libraries when given and remembered in the order given, then handed
// to every codec and format context the job creates afterwards.

#include <string>
#include <vector>

#include "engine/core/FFPtr.h"

class TGenericOptions {
public:
    enum class TTarget { Codec, Format, Scaler };
    struct TEntry {
        std::string Name;
        std::string Value;
        TTarget Target = TTarget::Codec;
        // For codec options: the media kind it is meant for; AVMEDIA_TYPE_UNKNOWN = every kind
        // whose contexts know the option.
        AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    };

    // Looks the name up (private options of codecs, muxers and demuxers; generic codec, format
    // and scaler options; "a"/"v"/"s" + codec option) and remembers it. Throws EEngineError
    // with "Unrecognized option ...", "Invalid value ..." or "Error setting option ...".
    // Returns true when the option switched a library "debug" option on.
    bool Set(const std::string& name, const std::string& value);
    // A codec option meant for one media kind only ("b" for video, "ab" for audio).
    void SetCodecOption(AVMediaType type, const std::string& name, const std::string& value);
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    const std::vector<TEntry>& Entries() const { return entries_; }

    // The options that apply to a codec context of this kind (for avcodec_open2).
    ff::DictionaryPtr CodecOptions(const AVCodec* codec, AVMediaType type, bool encoder) const;
    // The options for a format context (avformat_open_input, avformat_write_header).
    ff::DictionaryPtr FormatOptions() const;
    // The scaler flags given by "sws_flags" (or "flags" of the scaler); 0 when none.
    int SwsFlags() const;

private:
    std::vector<TEntry> entries_;
};
