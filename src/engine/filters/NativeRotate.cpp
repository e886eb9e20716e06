/*
 * Turns planar 8-bit YUV pictures by a whole number of degrees into a frame that holds the whole
 * turned picture, sampling the nearest input pixel. Configure must run before Process: it fixes
 * the input size, format, chroma shifts, single-precision sine and cosine, translation and output
 * size that both plane passes read. Process checks each frame against that setup, allocates the
 * output and runs RotateLuma, then RotateChromaPlanes. Each pass maps output column j, row i back
 * to input x = s(i - ty) + c(j - tx), y = c(i - ty) - s(j - tx), and bounds each row's covered
 * columns by bisection. It fills the rest with background, then copies the covered span tile by
 * tile.
 */
#include "engine/filters/NativeRotate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/filters/NativeEqualizer.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Used when the parameter text is empty after trimming.
constexpr int kDefaultAngle = 45;
// Limited-range black for luma; 128 is the neutral chroma value, so the uncovered corners show
// black.
constexpr uint8_t kBackgroundY = 16;
constexpr uint8_t kBackgroundUV = 128;
// Side of the square output tiles; it also sizes the per-row offset buffers, which hold one tile's
// columns.
constexpr int kTile = 64;

// Planar formats with three 8-bit planes and chroma subsampled by powers of two; Configure rejects
// any other and reads the shifts from the format descriptor.
const std::vector<AVPixelFormat> kRotateFormats = {
    AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV410P,
    AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV440P, AV_PIX_FMT_YUVJ440P};

// floor for the picture's coordinate range, without the library call the baseline instruction
// set needs for std::floor (it dominated the filter's cost).
inline int FloorToInt(double x) {
    // The cast truncates toward zero, so a negative non-integer comes out one too high and loses
    // 1: -0.3 gives 0 then -1, 2.7 gives 2, -2.0 stays -2.
    const int i = static_cast<int>(x);
    return i - (x < i);
}

// The columns [first, last) of one output row whose sample position f(j) lies in [low, high).
// f is monotone in j (a linear function, rounded), so that set is one interval, found by
// bisection; the row's other columns are background.
template <class F>
void InsideColumns(F f, bool increasing, int low, int high, int width, int& first, int& last) {
    // Smallest j in [0, width) where pred holds, or width if none; this relies on pred being false
    // and then true along the row, which a monotone f gives.
    auto firstWhere = [&](auto pred) {
        int lo = 0, hi = width;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (pred(f(mid)))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    int a, b;
    if (increasing) {
        // Rising f: the covered span starts at the first sample at or above low and ends before
        // the first one at or above high.
        a = firstWhere([&](int v) { return v >= low; });
        b = firstWhere([&](int v) { return v >= high; });
    } else {
        // Falling f: the span starts where f first drops below high and ends where it first drops
        // below low.
        a = firstWhere([&](int v) { return v < high; });
        b = firstWhere([&](int v) { return v < low; });
    }
    // Intersected with the incoming span, so one call for x and one for y leave only the columns
    // inside both; the result may be inverted, which the callers fold to empty.
    first = std::max(first, a);
    last = std::min(last, b);
}

}  // namespace

TNativeRotateFilter::TNativeRotateFilter(const std::string& parameters) : log_("rotate") {
    const std::string text = TrimFilterText(parameters);
    if (text.empty()) {
        angle_ = kDefaultAngle;
        return;
    }
    int64_t number = 0;
    // The range check keeps the cast below from wrapping; any failure is logged before the
    // exception leaves the constructor.
    if (!ParseFilterInteger(text, number) || number < INT_MIN || number > INT_MAX) {
        const std::string message = FormatText("'%s' is not a valid integer value", text.c_str());
        log_.Log(AV_LOG_ERROR, "failed to parsing parameters: %s\n", message.c_str());
        throw EEngineError(message);
    }
    angle_ = static_cast<int>(number);
}

std::vector<AVPixelFormat> TNativeRotateFilter::PixelFormats() const { return kRotateFormats; }

// Stores everything Process and both plane passes read, so it must run before the first frame.
TNativePictureFormat TNativeRotateFilter::Configure(const TNativePictureFormat& input) {
    if (std::find(kRotateFormats.begin(), kRotateFormats.end(), input.PixelFormat) == kRotateFormats.end())
        throw EEngineError("rotate: unsupported pixel format");
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(input.PixelFormat);
    shiftX_ = desc->log2_chroma_w;
    shiftY_ = desc->log2_chroma_h;
    format_ = input.PixelFormat;
    inWidth_ = input.Width;
    inHeight_ = input.Height;

    // Single-precision sine, cosine and translation, as the sampling below expects them.
    const double radians = angle_ * M_PI / 180.0;
    sin_ = static_cast<float>(std::sin(radians));
    cos_ = static_cast<float>(std::cos(radians));
    const double w = inWidth_, h = inHeight_, s = sin_, c = cos_;
    // These terms shift the turned picture so its leftmost and topmost corners land at 0. For a
    // 100 x 100 picture at 45 degrees (s = c = 0.7071): tx = 70.71, ty = 0, and each output side
    // is floor(70.71 + 70.71) = 141. At 0 degrees, tx = ty = 0 and the size stays w x h.
    tx_ = static_cast<float>(std::max(h * s, 0.0) + std::max(-w * c, 0.0));
    ty_ = static_cast<float>(std::max(-h * c, 0.0) + std::max(-w * s, 0.0));
    outWidth_ = static_cast<int>(std::floor(tx_ + std::max(w * c, 0.0) + std::max(-h * s, 0.0)));
    outHeight_ = static_cast<int>(std::floor(ty_ + std::max(h * c, 0.0) + std::max(w * s, 0.0)));
    if (outWidth_ <= 0 || outHeight_ <= 0) throw EEngineError("rotate: invalid picture size");

    TNativePictureFormat output = input;
    output.Width = outWidth_;
    output.Height = outHeight_;
    // The aspect ratio's numerator and denominator are swapped when known; a zero numerator is
    // copied as it stands.
    if (input.SampleAspectRatio.num != 0)
        output.SampleAspectRatio = AVRational{input.SampleAspectRatio.den, input.SampleAspectRatio.num};
    return output;
}

void TNativeRotateFilter::RotateLuma(const AVFrame& in, AVFrame& out) const {
    const double s = sin_, c = cos_, tx = tx_, ty = ty_;
    // The column terms of the sampling formulas, the same for every row.
    std::vector<double> colC(outWidth_), colS(outWidth_);
    for (int j = 0; j < outWidth_; ++j) {
        colC[j] = c * (j - tx);
        colS[j] = s * (j - tx);
    }
    const uint8_t* src = in.data[0];
    const int srcStride = in.linesize[0];
    std::vector<int> first(outHeight_), last(outHeight_);
    for (int i = 0; i < outHeight_; ++i) {
        const double rowS = s * (i - ty), rowC = c * (i - ty);
        first[i] = 0;
        last[i] = outWidth_;
        // The horizontal bound uses x = rowS + c(j - tx), which rises with j when c >= 0. The
        // vertical bound uses y = rowC - s(j - tx), which rises when s <= 0. Both round exactly as
        // the sampling loop does, so every column kept in the span reads inside the picture.
        InsideColumns([&](int j) { return FloorToInt(rowS + colC[j] + 0.5); }, c >= 0, 0, inWidth_, outWidth_,
                      first[i], last[i]);
        InsideColumns([&](int j) { return FloorToInt(rowC - colS[j] + 0.5); }, s <= 0, 0, inHeight_,
                      outWidth_, first[i], last[i]);
        // When the row misses the picture, the two bounds can cross; the span then becomes empty
        // and the whole row is background.
        if (last[i] < first[i]) last[i] = first[i];
        uint8_t* dst = out.data[0] + static_cast<ptrdiff_t>(i) * out.linesize[0];
        // Only the columns outside the span are filled here; the tile pass writes the rest.
        memset(dst, kBackgroundY, first[i]);
        memset(dst + last[i], kBackgroundY, outWidth_ - last[i]);
    }
    // Tiles keep the input lines a tile reads in the cache: a turned picture is read across.
    for (int ti = 0; ti < outHeight_; ti += kTile) {
        const int iEnd = std::min(ti + kTile, outHeight_);
        for (int tj = 0; tj < outWidth_; tj += kTile) {
            const int jEnd = std::min(tj + kTile, outWidth_);
            for (int i = ti; i < iEnd; ++i) {
                const double rowS = s * (i - ty), rowC = c * (i - ty);
                uint8_t* dst = out.data[0] + static_cast<ptrdiff_t>(i) * out.linesize[0];
                // Each row's span is clipped to this tile; a row whose span misses the tile writes
                // nothing.
                const int jb = std::max(tj, first[i]), je = std::min(jEnd, last[i]);
                // Positions first (a loop the compiler vectorizes), then the reads.
                int offset[kTile];
                for (int j = jb; j < je; ++j) {
                    const int sx = FloorToInt(rowS + colC[j] + 0.5);
                    const int sy = FloorToInt(rowC - colS[j] + 0.5);
                    // The index is relative to the tile start, so it stays below kTile.
                    offset[j - tj] = sy * srcStride + sx;
                }
                for (int j = jb; j < je; ++j) dst[j] = src[offset[j - tj]];
            }
        }
    }
}

void TNativeRotateFilter::RotateChromaPlanes(const AVFrame& in, AVFrame& out) const {
    const double s = sin_, c = cos_, tx = tx_, ty = ty_;
    const int hs = shiftX_, vs = shiftY_;
    // Every sample of the output chroma planes, the last row and column of odd sizes included.
    const int width = AV_CEIL_RSHIFT(outWidth_, hs);
    const int rows = AV_CEIL_RSHIFT(outHeight_, vs);
    const int inChromaW = AV_CEIL_RSHIFT(inWidth_, hs);
    const int inChromaH = AV_CEIL_RSHIFT(inHeight_, vs);
    std::vector<double> colC(width), colS(width);
    for (int j = 0; j < width; ++j) {
        // Chroma sample j stands for luma position (j + hs/2) << hs: that is 2j for halved chroma
        // and 4j + 4 for quartered chroma; rows do the same with vs.
        const int x = (j + hs / 2) << hs;
        colC[j] = c * (x - tx);
        colS[j] = s * (x - tx);
    }
    const uint8_t* srcU = in.data[1];
    const uint8_t* srcV = in.data[2];
    const int strideU = in.linesize[1], strideV = in.linesize[2];
    std::vector<int> first(rows), last(rows);
    for (int i = 0; i < rows; ++i) {
        const int y = (i + vs / 2) << vs;
        const double rowS = s * (y - ty), rowC = c * (y - ty);
        first[i] = 0;
        last[i] = width;
        // Truncated toward zero: a sum between -1 and 0 still lands inside.
        InsideColumns([&](int j) { return static_cast<int>(rowS + colC[j] + 0.5); }, c >= 0, 0, inWidth_,
                      width, first[i], last[i]);
        // Bounds are checked at luma size; the chroma index is derived from the luma sample
        // afterwards.
        InsideColumns([&](int j) { return static_cast<int>(rowC - colS[j] + 0.5); }, s <= 0, 0, inHeight_,
                      width, first[i], last[i]);
        if (last[i] < first[i]) last[i] = first[i];
        for (int p = 1; p <= 2; ++p) {
            uint8_t* dst = out.data[p] + static_cast<ptrdiff_t>(i) * out.linesize[p];
            memset(dst, kBackgroundUV, first[i]);
            memset(dst + last[i], kBackgroundUV, width - last[i]);
        }
    }
    for (int ti = 0; ti < rows; ti += kTile) {
        const int iEnd = std::min(ti + kTile, rows);
        for (int tj = 0; tj < width; tj += kTile) {
            const int jEnd = std::min(tj + kTile, width);
            for (int i = ti; i < iEnd; ++i) {
                const int y = (i + vs / 2) << vs;
                const double rowS = s * (y - ty), rowC = c * (y - ty);
                uint8_t* du = out.data[1] + static_cast<ptrdiff_t>(i) * out.linesize[1];
                uint8_t* dv = out.data[2] + static_cast<ptrdiff_t>(i) * out.linesize[2];
                const int jb = std::max(tj, first[i]), je = std::min(jEnd, last[i]);
                int offset[kTile];
                for (int j = jb; j < je; ++j) {
                    const int sx = static_cast<int>(rowS + colC[j] + 0.5);
                    const int sy = static_cast<int>(rowC - colS[j] + 0.5);
                    // Limited to the plane: with 4x subsampling the rounding could step past its end.
                    const int cy = std::min((sy + vs / 2) >> vs, inChromaH - 1);
                    // The luma sample is mapped back to a chroma index, rounding half up. With hs
                    // = 2 and an input 12 wide (3 chroma columns), sx = 11 gives (11 + 1) >> 2 =
                    // 3, which is limited to 2.
                    const int cx = std::min((sx + hs / 2) >> hs, inChromaW - 1);
                    offset[j - tj] = cy * strideU + cx;
                }
                // When both planes have the same row size, one offset serves U and V.
                if (strideU == strideV) {
                    for (int j = jb; j < je; ++j) {
                        du[j] = srcU[offset[j - tj]];
                        dv[j] = srcV[offset[j - tj]];
                    }
                } else {
                    for (int j = jb; j < je; ++j) {
                        const int o = offset[j - tj];
                        du[j] = srcU[o];
                        // Otherwise the offset is split into row and column and rebuilt with V's
                        // stride: with strideU 64 and strideV 80, o = 133 is row 2, column 5,
                        // giving 165 in V.
                        dv[j] = srcV[(o / strideU) * strideV + o % strideU];
                    }
                }
            }
        }
    }
}

// Frames must match what Configure saw; a null pointer passes through untouched.
void TNativeRotateFilter::Process(ff::FramePtr& frame) {
    if (!frame) return;
    if (frame->width != inWidth_ || frame->height != inHeight_ || frame->format != format_)
        throw EEngineError("rotate: the picture does not match the configured size");
    ff::FramePtr out = ff::MakeFrame();
    if (!out) throw EEngineError("rotate: out of memory");
    out->width = outWidth_;
    out->height = outHeight_;
    out->format = format_;
    // Alignment 0 lets the library choose it, so rows may be longer than the width; every pass
    // indexes by linesize.
    if (av_frame_get_buffer(out.get(), 0) < 0) throw EEngineError("rotate: out of memory");
    // Presentation time, position and the rest come from the input picture.
    av_frame_copy_props(out.get(), frame.get());
    // This is the same aspect swap as in Configure, taken from the frame's own value.
    if (frame->sample_aspect_ratio.num != 0)
        out->sample_aspect_ratio = AVRational{frame->sample_aspect_ratio.den, frame->sample_aspect_ratio.num};
    RotateLuma(*frame, *out);
    RotateChromaPlanes(*frame, *out);
    // The caller's pointer is replaced by the turned picture.
    frame = std::move(out);
}

// Errors from parsing the parameters propagate as EEngineError.
std::unique_ptr<TNativeFilter> CreateNativeRotate(const std::string& parameters) {
    return std::make_unique<TNativeRotateFilter>(parameters);
}
