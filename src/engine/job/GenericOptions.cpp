/*
 * Works out which FFmpeg library object each free-form option name belongs to, and stores accepted
 * options for later use. Set tries a name in a fixed order: codec private options, format private
 * options, generic codec options, the format context, the scaler, and finally an a/v/s-prefixed
 * codec option. It tests the value on a temporary object and throws EEngineError when it fails.
 * Accepted entries are kept in order. CodecOptions, FormatOptions and SwsFlags later replay them
 * for a given codec, format or scaler; av_dict_set replaces an earlier value of the same name.
 */
#include "engine/job/GenericOptions.h"

#include <memory>

extern "C" {
#include <libavutil/opt.h>
}

#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"

namespace {

// Data and unknown media types give 0, which av_opt_find treats as no flag requirement.
int MediaTypeFlag(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return AV_OPT_FLAG_VIDEO_PARAM;
        case AVMEDIA_TYPE_AUDIO:
            return AV_OPT_FLAG_AUDIO_PARAM;
        case AVMEDIA_TYPE_SUBTITLE:
            return AV_OPT_FLAG_SUBTITLE_PARAM;
        default:
            return 0;
    }
}

// Looks an option up in a class without an object.
bool ClassHasOption(const AVClass* cls, const std::string& name, int flags = 0) {
    // A codec or format without private options has a null class, and that counts as not found.
    if (!cls) return false;
    const AVClass* c = cls;
    // AV_OPT_SEARCH_FAKE_OBJ takes a pointer to a class pointer in place of an object; c exists
    // because the call needs that address.
    return av_opt_find(&c, name.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

// Deleters that let unique_ptr free the temporary library objects on every return path.
struct TCodecContextOwner {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct TFormatContextOwner {
    void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
struct TSwsContextOwner {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// The outcome of trying a value on the libraries' objects.
enum class TLookup { NotFound, Set, BadValue, SetFailed };

TLookup TrySet(void* object, const std::string& name, const std::string& value, int searchFlags = 0) {
    // Looking the name up first separates an unknown name from a rejected value.
    const AVOption* option = av_opt_find(object, name.c_str(), nullptr, 0, searchFlags);
    if (!option) return TLookup::NotFound;
    const int result = av_opt_set(object, name.c_str(), value.c_str(), searchFlags);
    if (result >= 0) return TLookup::Set;
    // ERANGE and EINVAL mean the value was rejected; any other error is reported as a failed set.
    return result == AVERROR(ERANGE) || result == AVERROR(EINVAL) ? TLookup::BadValue : TLookup::SetFailed;
}

// Tries the value on a codec context of that media kind (the generic options).
TLookup TryCodecOption(AVMediaType type, const std::string& name, const std::string& value, bool* debugOn) {
    const int typeFlag = MediaTypeFlag(type);
    // The class is checked before a context is allocated, so an unknown name costs no allocation.
    if (!ClassHasOption(avcodec_get_class(), name, typeFlag)) return TLookup::NotFound;
    // With no codec given, the context carries only the generic codec options.
    std::unique_ptr<AVCodecContext, TCodecContextOwner> context(avcodec_alloc_context3(nullptr));
    if (!context) return TLookup::SetFailed;
    const TLookup result = TrySet(context.get(), name, value);
    // Debug is reported only when the option is "debug" and the resulting value is non-zero.
    if (result == TLookup::Set && name == "debug" && context->debug != 0) *debugOn = true;
    return result;
}

// Tries the value on the private options of every codec that has such an option.
TLookup TryCodecPrivateOption(const std::string& name, const std::string& value) {
    // The first codec that accepts the value wins. Otherwise the first non-NotFound outcome is
    // kept: if codec A rejects the value and none accepts it, the result is BadValue.
    TLookup outcome = TLookup::NotFound;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        if (!ClassHasOption(codec->priv_class, name)) continue;
        std::unique_ptr<AVCodecContext, TCodecContextOwner> context(avcodec_alloc_context3(codec));
        // A codec whose context has no private data cannot hold the option, so it is skipped.
        if (!context || !context->priv_data) continue;
        const TLookup result = TrySet(context->priv_data, name, value);
        if (result == TLookup::Set) return result;
        if (outcome == TLookup::NotFound) outcome = result;
    }
    return outcome;
}

// Only checks that some muxer or demuxer declares the name; the value is never tested.
bool AnyFormatHasPrivateOption(const std::string& name) {
    void* iterator = nullptr;
    while (const AVOutputFormat* format = av_muxer_iterate(&iterator))
        if (ClassHasOption(format->priv_class, name)) return true;
    iterator = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&iterator))
        if (ClassHasOption(format->priv_class, name)) return true;
    return false;
}

}  // namespace

bool TGenericOptions::Set(const std::string& name, const std::string& value) {
    bool debugOn = false;
    TEntry entry{name, value, TTarget::Codec, AVMEDIA_TYPE_UNKNOWN};
    TLookup result = TLookup::NotFound;

    // A blank name can never be an option; it counts as unrecognised.
    bool blank = true;
    // A name made only of control characters and spaces, including an empty name, is blank.
    for (char c : name)
        if (static_cast<unsigned char>(c) > ' ') blank = false;

    if (!blank) {
        result = TryCodecPrivateOption(name, value);
        // A format private option is used only when no codec private option has that name, and its
        // value is accepted unchecked.
        if (result == TLookup::NotFound && AnyFormatHasPrivateOption(name)) {
            entry.Target = TTarget::Format;
            result = TLookup::Set;
        }
        // A value rejected by a private codec option still gets a chance with a generic codec
        // option of the same name.
        if (result == TLookup::NotFound || result == TLookup::BadValue) {
            // The generic codec options, for every media kind that knows them.
            TLookup generic = TLookup::NotFound;
            // UNKNOWN has flag 0 and matches an option of any media kind, so it is tried first;
            // the loop stops at the first kind that accepts.
            for (AVMediaType type :
                 {AVMEDIA_TYPE_UNKNOWN, AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
                const TLookup r = TryCodecOption(type, name, value, &debugOn);
                if (r == TLookup::Set) {
                    generic = r;
                    break;
                }
                if (r != TLookup::NotFound) generic = r;
            }
            if (generic != TLookup::NotFound) {
                entry.Target = TTarget::Codec;
                // If the generic options also reject the value, an earlier private BadValue is
                // kept; either way the target becomes Codec.
                if (generic == TLookup::Set || result == TLookup::NotFound) result = generic;
            }
        }
        if (result == TLookup::NotFound) {
            std::unique_ptr<AVFormatContext, TFormatContextOwner> format(avformat_alloc_context());
            result = format ? TrySet(format.get(), name, value) : TLookup::NotFound;
            if (result != TLookup::NotFound) entry.Target = TTarget::Format;
            if (result == TLookup::Set && name == "fdebug" && format->debug != 0) debugOn = true;
        }
        if (result == TLookup::NotFound) {
            std::unique_ptr<SwsContext, TSwsContextOwner> scaler(sws_alloc_context());
            result = scaler ? TrySet(scaler.get(), name, value) : TLookup::NotFound;
            if (result != TLookup::NotFound) entry.Target = TTarget::Scaler;
        }
        // Reached only when nothing above matched; a one-letter name cannot carry a prefix.
        if (result == TLookup::NotFound && name.size() > 1) {
            // "astrict", "vprofile", "sflags": a codec option for one media kind.
            AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
            // Example: "vprofile" is tried as "profile" on a video context; the stored entry keeps
            // the stripped name and the video type.
            if (name[0] == 'a') type = AVMEDIA_TYPE_AUDIO;
            if (name[0] == 'v') type = AVMEDIA_TYPE_VIDEO;
            if (name[0] == 's') type = AVMEDIA_TYPE_SUBTITLE;
            if (type != AVMEDIA_TYPE_UNKNOWN) {
                result = TryCodecOption(type, name.substr(1), value, &debugOn);
                if (result != TLookup::NotFound) {
                    entry.Name = name.substr(1);
                    entry.Type = type;
                    entry.Target = TTarget::Codec;
                }
            }
        }
    }

    std::string message;
    switch (result) {
        case TLookup::Set:
            break;
        case TLookup::NotFound:
            message = FormatText("Unrecognized option \"%s\"", name.c_str());
            break;
        case TLookup::BadValue:
            message = FormatText("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str());
            break;
        case TLookup::SetFailed:
            message = FormatText("Error setting option \"%s\"", name.c_str());
            break;
    }
    // A rejected option is logged, then thrown, and is never added to entries_.
    if (!message.empty()) {
        av_log(nullptr, AV_LOG_ERROR, "%s\n", message.c_str());
        throw EEngineError(message);
    }
    entries_.push_back(entry);
    // True only if this call turned on "debug" or "fdebug".
    return debugOn;
}

// Searches only the generic codec class for that type; BadValue and SetFailed are both reported as
// an invalid value.
void TGenericOptions::SetCodecOption(AVMediaType type, const std::string& name, const std::string& value) {
    bool debugOn = false;
    const TLookup result = TryCodecOption(type, name, value, &debugOn);
    if (result == TLookup::NotFound)
        throw EEngineError(FormatText("Unrecognized option \"%s\"", name.c_str()));
    if (result != TLookup::Set)
        throw EEngineError(FormatText("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str()));
    entries_.push_back(TEntry{name, value, TTarget::Codec, type});
}

ff::DictionaryPtr TGenericOptions::CodecOptions(const AVCodec* codec, AVMediaType type, bool encoder) const {
    AVDictionary* dictionary = nullptr;
    // av_opt_find needs every flag, so for an audio encoder an option must be marked both audio
    // and encoding to pass.
    const int flags =
        MediaTypeFlag(type) | (encoder ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM);
    for (const TEntry& entry : entries_) {
        if (entry.Target != TTarget::Codec) continue;
        // An entry stored with a media kind applies only to that kind; UNKNOWN applies to all.
        if (entry.Type != AVMEDIA_TYPE_UNKNOWN && entry.Type != type) continue;
        const bool known = ClassHasOption(avcodec_get_class(), entry.Name, flags) ||
                           (codec && ClassHasOption(codec->priv_class, entry.Name));
        // Names neither the generic class nor this codec's private class knows are left out, so
        // the dictionary never carries options the codec cannot take.
        if (known) av_dict_set(&dictionary, entry.Name.c_str(), entry.Value.c_str(), 0);
    }
    // Holds null when no entry matched, since av_dict_set was never called.
    return ff::DictionaryPtr(dictionary);
}

ff::DictionaryPtr TGenericOptions::FormatOptions() const {
    AVDictionary* dictionary = nullptr;
    // Every format entry goes in, including private names whose value Set never tested.
    for (const TEntry& entry : entries_)
        if (entry.Target == TTarget::Format)
            av_dict_set(&dictionary, entry.Name.c_str(), entry.Value.c_str(), 0);
    return ff::DictionaryPtr(dictionary);
}

int TGenericOptions::SwsFlags() const {
    std::unique_ptr<SwsContext, TSwsContextOwner> scaler;
    for (const TEntry& entry : entries_) {
        if (entry.Target != TTarget::Scaler) continue;
        // The scaler context is allocated only when a scaler entry exists, and the entries are
        // replayed in order so the last one wins.
        if (!scaler) scaler.reset(sws_alloc_context());
        if (scaler) av_opt_set(scaler.get(), entry.Name.c_str(), entry.Value.c_str(), 0);
    }
    if (!scaler) return 0;
    int64_t flags = 0;
    // The result of av_opt_get_int is not checked; flags stays 0 if the read fails.
    av_opt_get_int(scaler.get(), "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}
