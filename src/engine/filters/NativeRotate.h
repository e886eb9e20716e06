#pragma once

// "rotate": turns the picture by whole degrees (default 45) into a frame large enough to hold
// it, nearest-neighbour sampling, the uncovered corners filled with black (Y 16, U and V 128).

#include <memory>
#include <string>

#include "engine/core/NativeFilterRegistry.h"
#include "engine/filters/FilterLog.h"

class TNativeRotateFilter : public TNativeFilter {
public:
    // Empty text: 45 degrees. Throws EEngineError (after logging) for a text that is no integer.
    explicit TNativeRotateFilter(const std::string& parameters);

    std::vector<AVPixelFormat> PixelFormats() const override;
    TNativePictureFormat Configure(const TNativePictureFormat& input) override;
    void Process(ff::FramePtr& frame) override;

    int Angle() const { return angle_; }

private:
    void RotateLuma(const AVFrame& in, AVFrame& out) const;
    void RotateChromaPlanes(const AVFrame& in, AVFrame& out) const;

    TFilterLogContext log_;
    int angle_ = 45;
    float sin_ = 0, cos_ = 0, tx_ = 0, ty_ = 0;
    int inWidth_ = 0, inHeight_ = 0;
    int outWidth_ = 0, outHeight_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    int shiftX_ = 0, shiftY_ = 0;
};

std::unique_ptr<TNativeFilter> CreateNativeRotate(const std::string& parameters);
