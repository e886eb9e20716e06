#pragma once

#include <QString>
#include <string>

// What picture sizes an encoder opens with: multiples of a step (its chroma subsampling, or
// more for some), and at least a least size.
struct TSizeRule {
    int StepW = 1, StepH = 1;
    int MinW = 1, MinH = 1;
};

// The rule of an engine encoder name. An unknown or empty name (the container's default
// encoder) gets even sizes, which every 4:2:0 encoder takes.
TSizeRule EncoderSizeRule(const std::string& encoder);

// w x h brought to the rule: scaled up with its aspect when it is under the least size, then each
// side to the nearest multiple of its step (down with roundDown), never below one step.
void ApplySizeRule(const TSizeRule& rule, int& w, int& h, bool roundDown = false);

// The size a device with a box of boxW x boxH plays a srcW x srcH picture at: the box turned
// to the picture's orientation, the picture fitted into it with its aspect, never enlarged.
void FitDeviceBox(int srcW, int srcH, int boxW, int boxH, int& w, int& h);

// The PAL or NTSC picture size and frame rate of a DVD or DV target norm.
struct TNormPicture {
    const char* Size;
    const char* FrameRate;
};
// nullptr for "no norm".
const TNormPicture* NormPicture(int targetNorm);
