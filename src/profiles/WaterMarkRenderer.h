#pragma once

#include <QString>
#include <optional>

#include "profiles/FileOption.h"

// Renders a prepared watermark image for the encoder. The video edit window implements it; the
// remembered-settings code calls it when an entry's output size changes and the image must be
// made again at the new rectangle.
class IWaterMarkRenderer {
public:
    virtual ~IWaterMarkRenderer() = default;

    // Stretches the picture to fill rect's size with opacity (0-100 percent) and saves it as a
    // PNG file. Returns the file's path, or an empty text when nothing could be rendered.
    virtual QString RenderPicture(const QString& pictureFile, const TRect& rect, int opacity) = 0;

    // Draws the text from the top-left corner in the font with opacity (0-100) into an image of
    // rect's size and saves it as a PNG file. Returns the path, or empty when nothing was rendered.
    virtual QString RenderText(const QString& text, const std::optional<TWaterMarkFont>& font,
                               const TRect& rect, int opacity) = 0;
};
