/*
 * Hooks the engine's I/O into FFmpeg format contexts. PrepareFormatContext swaps a context's
 * io_open/io_close2 for functions that send "unicode:" addresses to the unicode protocol and pass
 * all others to FFmpeg's defaults, which DefaultIO captures once from a throwaway context. The
 * open and allocate helpers prepare each context before use, so files the demuxer or muxer opens
 * later take the same route and interrupt check. The close helpers route unicode contexts to
 * UnicodeClose.
 */
#include "engine/core/FormatIO.h"

#include "engine/core/InterruptCB.h"
#include "engine/core/UnicodeProtocol.h"

namespace {

using TIoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
using TIoClose2 = int (*)(AVFormatContext*, AVIOContext*);

// FFmpeg's own io_open/io_close2, taken from a fresh context once.
struct TDefaultIO {
    TIoOpen Open = nullptr;
    TIoClose2 Close2 = nullptr;
};

const TDefaultIO& DefaultIO() {
    // Initialised once; if allocation fails both pointers stay null and the callers below fall
    // back.
    static const TDefaultIO io = [] {
        TDefaultIO result;
        AVFormatContext* context = avformat_alloc_context();
        if (context != nullptr) {
            result.Open = context->io_open;
            result.Close2 = context->io_close2;
            avformat_free_context(context);
        }
        return result;
    }();
    return io;
}

int EngineIoOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    if (IsUnicodeAddress(url)) return UnicodeOpen(pb, url, flags);
    // With no captured default, non-unicode addresses cannot be opened.
    if (DefaultIO().Open == nullptr) return AVERROR(ENOSYS);
    return DefaultIO().Open(s, pb, url, flags, options);
}

int EngineIoClose2(AVFormatContext* s, AVIOContext* pb) {
    if (IsUnicodeContext(pb)) return UnicodeClose(&pb);
    if (DefaultIO().Close2 != nullptr) return DefaultIO().Close2(s, pb);
    return avio_close(pb);
}

}  // namespace

void PrepareFormatContext(AVFormatContext* context) {
    if (context == nullptr) return;
    // Forces the one-time capture now, before any open needs it.
    DefaultIO();
    context->io_open = &EngineIoOpen;
    context->io_close2 = &EngineIoClose2;
    InstallInterruptCallback(context);
}

int OpenInputContext(ff::InputContextPtr& context, const std::string& address, const AVInputFormat* format,
                     AVDictionary** options) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return AVERROR(ENOMEM);
    // Prepared before opening, so the main file is already opened through EngineIoOpen under the
    // interrupt check.
    PrepareFormatContext(raw);
    // avformat_open_input frees the context when it fails.
    const int result = avformat_open_input(&raw, address.c_str(), format, options);
    // raw is already freed here, so context keeps its old value.
    if (result < 0) return result;
    context.reset(raw);
    return 0;
}

int AllocOutputContext(ff::OutputContextPtr& context, const AVOutputFormat* format, const char* formatName,
                       const std::string& address) {
    AVFormatContext* raw = nullptr;
    const int result = avformat_alloc_output_context2(&raw, format, formatName, address.c_str());
    if (result < 0) return result;
    PrepareFormatContext(raw);
    context.reset(raw);
    return 0;
}

int OpenOutputFile(AVFormatContext* context, const std::string& address, AVDictionary** options) {
    // AVFMT_NOFILE muxers do their own I/O: nothing is opened and 0 is returned.
    if (context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE)) return 0;
    return context->io_open(context, &context->pb, address.c_str(), AVIO_FLAG_WRITE, options);
}

int OpenIOContext(AVIOContext** pb, const std::string& address, int flags, AVDictionary** options) {
    if (IsUnicodeAddress(address.c_str())) return UnicodeOpen(pb, address, flags);
    // With no format context to carry a callback, the check is passed here; InterruptFunction
    // ignores its opaque pointer.
    const AVIOInterruptCB interrupt{&InterruptFunction, nullptr};
    return avio_open2(pb, address.c_str(), flags, &interrupt, options);
}

int CloseIOContext(AVIOContext** pb) {
    if (pb == nullptr || *pb == nullptr) return 0;
    if (IsUnicodeContext(*pb)) return UnicodeClose(pb);
    return avio_closep(pb);
}

namespace ff {

void CloseInputContext(AVFormatContext* context) {
    if (context == nullptr) return;
    // avformat_close_input closes the main file with avio_close, not io_close2.
    AVIOContext* own = nullptr;
    // A unicode pb the library owns is taken over: the custom I/O flag keeps avformat_close_input
    // from closing it with avio_close, and UnicodeClose closes it once the context is gone. With
    // the flag already set, pb is the caller's and own stays null.
    if (IsUnicodeContext(context->pb) && !(context->flags & AVFMT_FLAG_CUSTOM_IO)) {
        own = context->pb;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    avformat_close_input(&context);
    UnicodeClose(&own);
}

}  // namespace ff
