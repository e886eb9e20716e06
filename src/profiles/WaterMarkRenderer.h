#pragma once

#include <QString>
#include <optional>

#include "profiles/FileOption.h"

// Renders a prepared watermark image for the encoder from the user's choices, at a rectangle in
// output pixels. The edit window's renderer implements it; the parameter builder calls it for every
// output it builds, so an image is never kept across runs or output sizes.
class IWaterMarkRenderer {
public:
    virtual ~IWaterMarkRenderer() = default;

    // Stretches the picture to fill rect's size with opacity (0-100 percent) and saves it as a
    // PNG file. Returns the file's path, or an empty text when nothing could be rendered.
    virtual QString RenderPicture(const QString& pictureFile, const TRect& rect, int opacity) = 0;

    // Draws the text from the top-left corner in the font with opacity (0-100) into an image of
    // rect's size, stretched from the size the text takes in the font to rect's size, and saves
    // it as a PNG file. Returns the path, or empty when nothing was rendered.
    virtual QString RenderText(const QString& text, const std::optional<TWaterMarkFont>& font,
                               const TRect& rect, int opacity) = 0;
};
