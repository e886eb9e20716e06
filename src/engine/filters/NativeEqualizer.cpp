/*
 * Parses the equalizer parameter text into two integer values and optional published-value
 * addresses. At each picture it rereads any addressed value, clamps both to -100..100 and hands
 * them to a subclass's Apply, which changes the luma plane (nativeeq) or the two chroma planes
 * (nativehue) in place. The constructor does all parsing and checking, logging before it throws.
 * Configure must run before Process so that the chroma shifts the hue filter needs are set. seen_
 * holds the last pair that was logged, and processing_ lets a filter that can never change a
 * picture skip them all.
 */
#include "engine/filters/NativeEqualizer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/filters/FilterValues.h"
#include "engine/filters/NativeFilterMath.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Both values are clamped to this range at construction and at every picture, and CheckRange
// writes the clamped value back.
constexpr int kMinValue = -100;
constexpr int kMaxValue = 100;

// Planar YUV layouts whose chroma subsampling Configure reads from the pixel format descriptor.
// They are also handed out as the formats the filter's input sink accepts, so the graph converts
// to one of them.
const std::vector<AVPixelFormat> kEqualizerFormats = {
    AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUV411P,
    AV_PIX_FMT_YUV440P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ440P};

// Splits at every ':' and trims each piece, keeping empty fields so positions stay fixed: "5::$1A"
// gives "5", "", "$1A", and an empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(':', start);
        fields.push_back(TrimFilterText(text.substr(start, end == std::string::npos ? end : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

}  // namespace

// Drops leading and trailing bytes up to and including space, which covers tabs and line breaks;
// an all-blank text gives an empty string.
std::string TrimFilterText(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

// Builds the magnitude in 64 unsigned bits and applies the sign at the end. A sign alone, "$"
// alone or "0x" alone fails the length check, and any character that is not a digit of the base
// fails the loop.
bool ParseFilterInteger(const std::string& text, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else
            return false;
        // Rejects the text before the multiply would pass UINT64_MAX, for example seventeen
        // hexadecimal digits with a nonzero first one.
        if (magnitude > (UINT64_MAX - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    if (negative) {
        // Negative numbers may reach 2^63. The unsigned 0 - magnitude wraps to the
        // two's-complement pattern, so a magnitude of 2^63 becomes INT64_MIN.
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        value = static_cast<int64_t>(0 - magnitude);
    } else {
        // Hexadecimal may spell a full 64-bit address.
        if (base == 10 && magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
        // Hexadecimal above INT64_MAX keeps its bit pattern, so it reads as negative here but
        // gives the same address again when cast to a 64-bit uintptr_t in the constructor.
        value = static_cast<int64_t>(magnitude);
    }
    return true;
}

// Fields 0 and 1 are the two values and fields 2 and 3 their addresses. Fields after the fourth
// are ignored, and empty fields keep the defaults (0, no address). Example: "10:-20" gives a first
// value of 10 and a second of -20, both held by the filter itself.
TNativeEqualizer::TNativeEqualizer(const TNames& names, const std::string& parameters)
    : names_(names), log_(names.Filter) {
    const std::vector<std::string> fields = SplitFields(parameters);
    for (size_t i = 0; i < fields.size() && i < 4; ++i) {
        if (fields[i].empty()) continue;
        int64_t number = 0;
        const bool value = i < 2;
        // A value must fit in int. An address only has to parse, because it is then checked
        // against the registry instead of a range.
        if (!ParseFilterInteger(fields[i], number) || (value && (number < INT_MIN || number > INT_MAX))) {
            log_.Log(AV_LOG_ERROR, "failed to parsing parameters: %s\n",
                     FormatText("'%s' is not a valid integer value", fields[i].c_str()).c_str());
            throw EEngineError(FormatText("'%s' is not a valid integer value", fields[i].c_str()));
        }
        if (value) {
            values_[i].Own = static_cast<int>(number);
        } else if (number != 0) {
            const uintptr_t address = static_cast<uintptr_t>(number);
            if (!IsFilterValuePublished(address)) {
                const std::string message =
                    FormatText("'%s' is not the address of a published value", fields[i].c_str());
                log_.Log(AV_LOG_ERROR, "failed to parsing parameters: %s\n", message.c_str());
                throw EEngineError(message);
            }
            // Address field 2 belongs to value 0, and field 3 to value 1.
            values_[i - 2].Address = address;
        }
    }
    // For an addressed value, reading replaces the parsed own value with the published one before
    // clamping, and clamping may write a correction back to the owner.
    int first = Read(values_[0]);
    int second = Read(values_[1]);
    first = CheckRange(values_[0], first, names_.First);
    second = CheckRange(values_[1], second, names_.Second);
    log_.Log(AV_LOG_DEBUG, "%s:%d, %s:%d\n", names_.First, first, names_.Second, second);
    seen_[0] = first;
    seen_[1] = second;
    // With both values zero and no address nothing can ever change a picture, so Process returns
    // at once. With an address, a later change by the owner must still be picked up, so processing
    // stays on.
    processing_ = first != 0 || second != 0 || values_[0].Address || values_[1].Address;
}

// Copies the published value into Own, so Own always holds the latest value seen and First/Second
// report it.
int TNativeEqualizer::Read(TValueSource& source) const {
    if (source.Address) {
        int v = 0;
        // A value its owner withdrew leaves the filter with the last one it read.
        if (ReadFilterValue(source.Address, v)) source.Own = v;
    }
    return source.Own;
}

// Example: 150 becomes 100 and is logged as an error. The result is stored in Own and, for an
// addressed value, written to the owner's integer as well, so the window shows the limit.
int TNativeEqualizer::CheckRange(TValueSource& source, int value, const char* name) const {
    if (value >= kMinValue && value <= kMaxValue) return value;
    const int forced = value < kMinValue ? kMinValue : kMaxValue;
    log_.Log(AV_LOG_ERROR, "Invalid %s value %d, force to %d\n", name, value, forced);
    source.Own = forced;
    if (source.Address) WriteFilterValue(source.Address, forced);
    return forced;
}

// Runs once per picture and logs only when the pair differs from seen_, so a steady pair gives one
// debug line instead of one per picture.
void TNativeEqualizer::ReadValues(int& first, int& second) {
    first = CheckRange(values_[0], Read(values_[0]), names_.First);
    second = CheckRange(values_[1], Read(values_[1]), names_.Second);
    if (first != seen_[0] || second != seen_[1]) {
        log_.Log(AV_LOG_DEBUG, "%s:%d, %s:%d\n", names_.First, first, names_.Second, second);
        seen_[0] = first;
        seen_[1] = second;
    }
}

std::vector<AVPixelFormat> TNativeEqualizer::PixelFormats() const { return kEqualizerFormats; }

TNativePictureFormat TNativeEqualizer::Configure(const TNativePictureFormat& input) {
    if (std::find(kEqualizerFormats.begin(), kEqualizerFormats.end(), input.PixelFormat) ==
        kEqualizerFormats.end())
        throw EEngineError(FormatText(
            "%s: unsupported pixel format %s", names_.Filter,
            av_get_pix_fmt_name(input.PixelFormat) ? av_get_pix_fmt_name(input.PixelFormat) : "none"));
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(input.PixelFormat);
    // log2 of the horizontal and vertical chroma subsampling, for example 1 and 1 for YUV420P or 0
    // and 0 for YUV444P; only the hue filter uses them.
    shiftX_ = desc->log2_chroma_w;
    shiftY_ = desc->log2_chroma_h;
    return input;
}

// Values are reread before the zero test, so a published pair that returns to 0 leaves pictures
// untouched without making them writable.
void TNativeEqualizer::Process(ff::FramePtr& frame) {
    if (!frame) return;
    if (!processing_) return;
    int first = 0, second = 0;
    ReadValues(first, second);
    if (first == 0 && second == 0) return;
    // Pictures may be shared with the decoder or other branches of the graph.
    const int ret = av_frame_make_writable(frame.get());
    if (ret < 0) throw EEngineError(FormatText("%s: cannot make the picture writable", names_.Filter));
    Apply(*frame, first, second);
}

TNativeEqFilter::TNativeEqFilter(const std::string& parameters)
    : TNativeEqualizer({"nativeeq", "brightness", "contrast"}, parameters) {}

void TNativeEqFilter::Apply(AVFrame& frame, int brightness, int contrast) {
    // Only plane 0 changes, with the picture's full width and height because luma is never
    // subsampled.
    EqualizeLuma(frame.data[0], frame.linesize[0], frame.width, frame.height, brightness, contrast);
}

TNativeHueFilter::TNativeHueFilter(const std::string& parameters)
    : TNativeEqualizer({"nativehue", "hue", "saturation"}, parameters) {}

void TNativeHueFilter::Apply(AVFrame& frame, int hue, int saturation) {
    // The whole chroma planes, last row and column of odd sizes included.
    const int width = AV_CEIL_RSHIFT(frame.width, ChromaShiftX());
    // Rounds up: a height of 481 with shift 1 gives 241 chroma rows, not 240.
    const int rows = AV_CEIL_RSHIFT(frame.height, ChromaShiftY());
    // With equal strides both chroma planes are walked together in one call.
    if (frame.linesize[1] == frame.linesize[2]) {
        RotateChroma(frame.data[1], frame.data[2], frame.linesize[1], width, rows, hue, saturation);
        return;
    }
    // With different strides, each row goes in its own call: one row, with a stride of 0.
    for (int y = 0; y < rows; ++y)
        RotateChroma(frame.data[1] + y * frame.linesize[1], frame.data[2] + y * frame.linesize[2], 0, width,
                     1, hue, saturation);
}

// Returns what Register returns. Each creation builds a new filter from the parameter text, so
// parsing errors surface when a graph creates the filter.
bool RegisterNativeEq() {
    return TNativeFilterRegistry::Instance().Register(
        "nativeeq", [](const std::string& p) { return std::make_unique<TNativeEqFilter>(p); });
}

bool RegisterNativeHue() {
    return TNativeFilterRegistry::Instance().Register(
        "nativehue", [](const std::string& p) { return std::make_unique<TNativeHueFilter>(p); });
}
