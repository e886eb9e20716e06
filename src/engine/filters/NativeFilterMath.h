#pragma once

#include <cstdint>

// The per-pixel routines of "nativeeq" and "nativehue". Their parameters are stable: the video
// edit window calls them directly on preview pictures.

// Brightness and contrast (-100..100) on one 8-bit plane, in place.
void EqualizeLuma(uint8_t* row, int stride, int width, int rows, int brightness, int contrast);

// Hue (-100..100 is -180..180 degrees) and saturation (-100..100) on the two chroma planes, in
// place; both planes advance by the one stride.
void RotateChroma(uint8_t* u, uint8_t* v, int stride, int width, int rows, int hue, int saturation);
