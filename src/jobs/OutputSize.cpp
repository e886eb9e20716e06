/*
 * Works out the picture sizes an encoder accepts and the size a device box or disc norm imposes.
 * EncoderSizeRule takes its steps from the strictest chroma subsampling among the encoder's pixel
 * formats, then raises them from a fixed table. ApplySizeRule uses that rule to scale a size up to
 * the minimum and snap each side to its step. FitDeviceBox and NormPicture supply the box-limited
 * or norm size that OutputPictureSize passes through the rule.
 */
#include "jobs/OutputSize.h"

#include <strings.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "common/Rounding.h"
#include "jobs/CodecMap.h"
#include "profiles/FileOption.h"

namespace {

// Needs beyond the chroma subsampling, found by opening each encoder at odd and small sizes.
struct TSizeRow {
    const char* Encoder;
    TSizeRule Rule;
};
constexpr TSizeRow kSizeRows[] = {
    {"h263", {4, 4, 4, 4}},
    {"rv20", {4, 4, 4, 4}},
    {"libsvtav1", {2, 2, 64, 64}},
    {"libx265", {2, 2, 16, 16}},
};

constexpr TNormPicture kPal{"720x576", "25"};
constexpr TNormPicture kNtsc{"720x480", "30000/1001"};

// Nearest multiple of step, never below one step: 723 with step 4 gives 180.75, rounded to 181, so
// 724.
int RoundToStep(int value, int step) {
    const int64_t steps = RoundHalfEven(static_cast<double>(value) / step);
    return static_cast<int>(std::max<int64_t>(steps, 1) * step);
}

// Integer division floors: 723 with step 4 gives 720, and a value under one step still gives one
// step.
int FloorToStep(int value, int step) { return std::max(value / step, 1) * step; }

}  // namespace

TSizeRule EncoderSizeRule(const std::string& encoder) {
    TSizeRule rule;
    const AVCodec* codec = encoder.empty() ? nullptr : avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec || !codec->pix_fmts) {
        rule.StepW = rule.StepH = 2;
    } else {
        // Any of its formats may be the one chosen, so the strictest counts.
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
            if (!d) continue;
            rule.StepW = std::max(rule.StepW, 1 << d->log2_chroma_w);
            rule.StepH = std::max(rule.StepH, 1 << d->log2_chroma_h);
        }
    }
    // Table rows only raise the steps but replace the minimums; names match case-insensitively,
    // and an empty name matches no row.
    for (const TSizeRow& row : kSizeRows)
        if (strcasecmp(row.Encoder, encoder.c_str()) == 0) {
            rule.StepW = std::max(rule.StepW, row.Rule.StepW);
            rule.StepH = std::max(rule.StepH, row.Rule.StepH);
            rule.MinW = row.Rule.MinW;
            rule.MinH = row.Rule.MinH;
        }
    return rule;
}

void ApplySizeRule(const TSizeRule& rule, int& w, int& h, bool roundDown) {
    if (w <= 0 || h <= 0) return;
    // With a 64x64 minimum, 32x18 scales by max(2, 3.56), giving 114x64 after rounding and even
    // steps.
    if (w < rule.MinW || h < rule.MinH) {
        const double scale = std::max(static_cast<double>(rule.MinW) / w, static_cast<double>(rule.MinH) / h);
        w = std::max(rule.MinW, static_cast<int>(RoundHalfEven(w * scale)));
        h = std::max(rule.MinH, static_cast<int>(RoundHalfEven(h * scale)));
    }
    w = roundDown ? FloorToStep(w, rule.StepW) : RoundToStep(w, rule.StepW);
    h = roundDown ? FloorToStep(h, rule.StepH) : RoundToStep(h, rule.StepH);
}

void FitDeviceBox(int srcW, int srcH, int boxW, int boxH, int& w, int& h) {
    // A portrait picture meets the box turned portrait, so 1080x1920 into 1280x720 fits against
    // 720x1280.
    if ((srcH > srcW) != (boxH > boxW)) std::swap(boxW, boxH);
    if (srcW <= boxW && srcH <= boxH) {
        w = srcW;
        h = srcH;
        return;
    }
    const TRect fitted = FitRect(srcW, srcH, TRect{0, 0, boxW, boxH});
    w = fitted.Width();
    h = fitted.Height();
}

const TNormPicture* NormPicture(int targetNorm) {
    if (targetNorm == kTargetNormPal) return &kPal;
    if (targetNorm == kTargetNormNtsc) return &kNtsc;
    return nullptr;
}
