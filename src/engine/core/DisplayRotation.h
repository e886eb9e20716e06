#pragma once

struct AVStream;

// Degrees clockwise (0, 90, 180 or 270) a video stream's picture is turned for display, from its
// display matrix; 0 without one. The matrix itself holds the counter-clockwise angle.
int DisplayRotation(const AVStream& stream);

// The filter chain that turns a picture by DisplayRotation's degrees; empty for 0.
const char* UprightFilter(int degrees);
