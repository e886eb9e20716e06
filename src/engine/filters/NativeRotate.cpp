#include "engine/filters/NativeRotate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/filters/NativeEqualizer.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int kDefaultAngle = 45;
constexpr uint8_t kBackgroundY = 16;
constexpr uint8_t kBackgroundUV = 128;

const std::vector<AVPixelFormat> kRotateFormats = {
    AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV410P,
    AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV440P, AV_PIX_FMT_YUVJ440P};

}  // namespace

TNativeRotateFilter::TNativeRotateFilter(const std::string& parameters) : log_("rotate") {
    const std::string text = TrimFilterText(parameters);
    if (text.empty()) {
        angle_ = kDefaultAngle;
        return;
    }
    int64_t number = 0;
    if (!ParseFilterInteger(text, number) || number < INT_MIN || number > INT_MAX) {
        const std::string message = FormatText("'%s' is not a valid integer value", text.c_str());
        log_.Log(AV_LOG_ERROR, "failed to parsing parameters: %s\n", message.c_str());
        throw EEngineError(message);
    }
    angle_ = static_cast<int>(number);
}

std::vector<AVPixelFormat> TNativeRotateFilter::PixelFormats() const { return kRotateFormats; }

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
    tx_ = static_cast<float>(std::max(h * s, 0.0) + std::max(-w * c, 0.0));
    ty_ = static_cast<float>(std::max(-h * c, 0.0) + std::max(-w * s, 0.0));
    outWidth_ = static_cast<int>(std::floor(tx_ + std::max(w * c, 0.0) + std::max(-h * s, 0.0)));
    outHeight_ = static_cast<int>(std::floor(ty_ + std::max(h * c, 0.0) + std::max(w * s, 0.0)));
    if (outWidth_ <= 0 || outHeight_ <= 0) throw EEngineError("rotate: invalid picture size");

    TNativePictureFormat output = input;
    output.Width = outWidth_;
    output.Height = outHeight_;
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
    for (int i = 0; i < outHeight_; ++i) {
        const double rowS = s * (i - ty), rowC = c * (i - ty);
        uint8_t* dst = out.data[0] + static_cast<ptrdiff_t>(i) * out.linesize[0];
        for (int j = 0; j < outWidth_; ++j) {
            const int sx = static_cast<int>(std::floor(rowS + colC[j] + 0.5));
            const int sy = static_cast<int>(std::floor(rowC - colS[j] + 0.5));
            dst[j] = (static_cast<unsigned>(sx) < static_cast<unsigned>(inWidth_) &&
                      static_cast<unsigned>(sy) < static_cast<unsigned>(inHeight_))
                         ? src[static_cast<ptrdiff_t>(sy) * srcStride + sx]
                         : kBackgroundY;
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
        const int x = (j + hs / 2) << hs;
        colC[j] = c * (x - tx);
        colS[j] = s * (x - tx);
    }
    for (int i = 0; i < rows; ++i) {
        const int y = (i + vs / 2) << vs;
        const double rowS = s * (y - ty), rowC = c * (y - ty);
        uint8_t* du = out.data[1] + static_cast<ptrdiff_t>(i) * out.linesize[1];
        uint8_t* dv = out.data[2] + static_cast<ptrdiff_t>(i) * out.linesize[2];
        for (int j = 0; j < width; ++j) {
            // Truncated toward zero: a sum between -1 and 0 still lands inside.
            const int sx = static_cast<int>(rowS + colC[j] + 0.5);
            const int sy = static_cast<int>(rowC - colS[j] + 0.5);
            if (sx >= 0 && sx < inWidth_ && sy >= 0 && sy < inHeight_) {
                // Limited to the plane: with 4x subsampling the rounding could step past its end.
                const int cy = std::min((sy + vs / 2) >> vs, inChromaH - 1);
                const int cx = std::min((sx + hs / 2) >> hs, inChromaW - 1);
                du[j] = in.data[1][static_cast<ptrdiff_t>(cy) * in.linesize[1] + cx];
                dv[j] = in.data[2][static_cast<ptrdiff_t>(cy) * in.linesize[2] + cx];
            } else {
                du[j] = kBackgroundUV;
                dv[j] = kBackgroundUV;
            }
        }
    }
}

void TNativeRotateFilter::Process(ff::FramePtr& frame) {
    if (!frame) return;
    if (frame->width != inWidth_ || frame->height != inHeight_ || frame->format != format_)
        throw EEngineError("rotate: the picture does not match the configured size");
    ff::FramePtr out = ff::MakeFrame();
    if (!out) throw EEngineError("rotate: out of memory");
    out->width = outWidth_;
    out->height = outHeight_;
    out->format = format_;
    if (av_frame_get_buffer(out.get(), 0) < 0) throw EEngineError("rotate: out of memory");
    // Presentation time, position and the rest come from the input picture.
    av_frame_copy_props(out.get(), frame.get());
    if (frame->sample_aspect_ratio.num != 0)
        out->sample_aspect_ratio = AVRational{frame->sample_aspect_ratio.den, frame->sample_aspect_ratio.num};
    RotateLuma(*frame, *out);
    RotateChromaPlanes(*frame, *out);
    frame = std::move(out);
}

std::unique_ptr<TNativeFilter> CreateNativeRotate(const std::string& parameters) {
    return std::make_unique<TNativeRotateFilter>(parameters);
}
