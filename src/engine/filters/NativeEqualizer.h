#pragma once

// "nativeeq" (brightness and contrast) and "nativehue" (hue and saturation): one-in one-out
// filters working in place on planar YUV pictures.
//
// Parameter text: up to four fields separated by ":" (each trimmed): value 1, value 2, address 1,
// address 2. A non-zero address makes the filter read that value, at every picture, from an
// integer published with PublishFilterValue (engine/filters/FilterValues.h) instead of its own.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/NativeFilterRegistry.h"
#include "engine/filters/FilterLog.h"

class TNativeEqualizer : public TNativeFilter {
public:
    std::vector<AVPixelFormat> PixelFormats() const override;
    TNativePictureFormat Configure(const TNativePictureFormat& input) override;
    void Process(ff::FramePtr& frame) override;

    // The values as the filter holds them now (after clamping).
    int First() const { return values_[0].Own; }
    int Second() const { return values_[1].Own; }
    bool Processing() const { return processing_; }

protected:
    struct TNames {
        const char* Filter;  // "nativeeq"
        const char* First;   // "brightness"
        const char* Second;  // "contrast"
    };
    // Throws EEngineError (after logging) when a field is not an integer.
    TNativeEqualizer(const TNames& names, const std::string& parameters);
    virtual void Apply(AVFrame& frame, int first, int second) = 0;

    int ChromaShiftX() const { return shiftX_; }
    int ChromaShiftY() const { return shiftY_; }

private:
    struct TValueSource {
        int Own = 0;
        uintptr_t Address = 0;  // 0: the filter's own value
    };
    int Read(TValueSource& source) const;
    // Limits to -100..100, writing the correction back to the value's source.
    int CheckRange(TValueSource& source, int value, const char* name) const;
    void ReadValues(int& first, int& second);

    TNames names_;
    TFilterLogContext log_;
    TValueSource values_[2];
    int seen_[2] = {0, 0};
    bool processing_ = false;
    int shiftX_ = 0, shiftY_ = 0;
};

class TNativeEqFilter : public TNativeEqualizer {
public:
    explicit TNativeEqFilter(const std::string& parameters);

protected:
    void Apply(AVFrame& frame, int brightness, int contrast) override;
};

class TNativeHueFilter : public TNativeEqualizer {
public:
    explicit TNativeHueFilter(const std::string& parameters);

protected:
    void Apply(AVFrame& frame, int hue, int saturation) override;
};

// Registers "nativeeq" / "nativehue" unless a filter of that name is registered already.
bool RegisterNativeEq();
bool RegisterNativeHue();

// Delphi-style integer text: optional sign, decimal digits or "$"/"0x" hexadecimal. False when
// the text is not such an integer or does not fit.
bool ParseFilterInteger(const std::string& text, int64_t& value);
std::string TrimFilterText(const std::string& text);
