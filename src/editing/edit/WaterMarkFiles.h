#pragma once

#include <QSize>
#include <QString>
#include <optional>

#include "profiles/WaterMarkRenderer.h"

class QImage;
class QPainter;

// Renders watermark images for the encoder into a private work folder: pictures into its
// "picture" subfolder, texts into "text", each under a fresh name the filter-graph text can
// carry unquoted. The main window owns one for the whole run, so a later output size can
// render the watermark again at its new rectangle.
class TWaterMarkFiles : public IWaterMarkRenderer {
public:
    // workFolder: an existing private folder (mode 0700) whose name is safe in a filter graph.
    explicit TWaterMarkFiles(QString workFolder);

    QString RenderPicture(const QString& pictureFile, const TRect& rect, int opacity) override;
    QString RenderText(const QString& text, const std::optional<TWaterMarkFont>& font, const TRect& rect,
                       int opacity) override;

    // Why the last render gave an empty path (for the log and the user).
    const QString& LastError() const { return lastError_; }
    const QString& WorkFolder() const { return workFolder_; }

private:
    QString Save(const QImage& image, const QString& subfolder);

    QString workFolder_;
    QString lastError_;
};

// The font a text watermark uses when none was chosen: 24 points, white.
TWaterMarkFont DefaultWaterMarkFont();
// False when the text renderer cannot draw in the font (its family is not installed).
bool WaterMarkFontUsable(const TWaterMarkFont& font);
// Draws text from the image's top-left corner without a layout box, anti-aliased, in the font's
// colour with alpha round(opacity / 100 * 255).
void DrawWaterMarkText(QPainter& painter, const QString& text, const TWaterMarkFont& font, int opacity);
// The size text takes in font (trimmed text).
QSize WaterMarkTextSize(const QString& text, const TWaterMarkFont& font);
