#pragma once

#include "profiles/FileOption.h"

// The edit window's preview box, into which the output frame is fitted.
inline constexpr int kPreviewBoxWidth = 360;
inline constexpr int kPreviewBoxHeight = 240;

// Copies output settings into one list entry. The entry's crop and watermark stay as the user
// placed them: both are kept in source pixels, and output pixels are derived when an output is
// built, so a format change and its undoing leave them exactly as they were.
void ApplyOptions(const TZorbinOutPutOptions& current, TFileOption& entry);
