#pragma once

#include <QString>
#include <cstdint>

// Where a copied picture can start: a copy cannot begin between key frames, so a segment that
// copies its picture really starts at the key frame at or before its marked start.

// µs from the file's start of the picture key frame at or before startUs; -1 when the file
// cannot be read or has no picture. Reads the file: never on the window thread.
int64_t KeyFrameAtOrBefore(const QString& path, int64_t startUs);

// The row's note for a segment that starts at the key frame at keyFrameUs: "starts 00:00:04.96
// (key frame)".
QString KeyFrameStartText(int64_t keyFrameUs);
