#pragma once

#include "profiles/FileOption.h"

class IWaterMarkRenderer;

// The edit window's preview box, into which both the old and the new output frame are fitted
// when preview rectangles follow a size change.
inline constexpr int kPreviewBoxWidth = 360;
inline constexpr int kPreviewBoxHeight = 240;

// Copies output settings into one list entry, rescaling and re-rendering its watermark when its
// output size changes (renderer may be null: the images stay as they are).
void ApplyOptions(const TZorbinOutPutOptions& current, TFileOption& entry, IWaterMarkRenderer* renderer);

// Follows an output size change from oldSize to newSize ("WxH" texts): preview rectangles, the
// text font size and the watermark rectangle are mapped, and the prepared image rendered again.
// Nothing happens when the sizes are equal or either cannot be parsed.
void RescaleWaterMark(TZorbinOutPutOptions& entry, const QString& oldSize, const QString& newSize,
                      IWaterMarkRenderer* renderer);
