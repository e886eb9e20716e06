/*
 * Turns a watermark picture or text into a transparent PNG the size of its rectangle and saves it
 * under the work folder. RenderPicture stretches the picture to the rectangle and fades it by the
 * opacity. RenderText draws the text at its natural size, scaled to fill the rectangle. Both hand
 * the image to Save, which checks the folder and writes the PNG under a temporary name that is
 * kept. Save returns the path, or an empty string with lastError_ set.
 */
#include "editing/edit/WaterMarkFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <algorithm>

#include "base/HalvLog.h"
#include "common/Rounding.h"
#include "editing/edit/WaterMarkWorkFolder.h"

namespace {

constexpr int kDefaultFontPoints = 24;

// Opacity is in percent, clamped to 0..100 and then scaled to 0..255: 100 gives 255 and 0 gives 0.
int Alpha(int opacity) { return static_cast<int>(RoundHalfEven(std::clamp(opacity, 0, 100) / 100.0 * 255)); }

}  // namespace

TWaterMarkFont DefaultWaterMarkFont() {
    TWaterMarkFont font;
    // The family the desktop's font resolves to: an alias such as "Sans Serif" names no font.
    font.Font = QFont(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
    font.Font.setPointSize(kDefaultFontPoints);
    font.Color = Qt::white;
    return font;
}

bool WaterMarkFontUsable(const TWaterMarkFont& font) {
    const QString family = font.Font.family();
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

void DrawWaterMarkText(QPainter& painter, const QString& text, const TWaterMarkFont& font, int opacity) {
    QColor color = font.Color;
    color.setAlpha(Alpha(opacity));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font.Font);
    painter.setPen(color);
    // The baseline sits at the ascent, so the top of the text meets the image's top edge; the text
    // is trimmed, as WaterMarkTextSize measures it.
    painter.drawText(QPoint(0, QFontMetrics(font.Font).ascent()), text.trimmed());
}

QSize WaterMarkTextSize(const QString& text, const TWaterMarkFont& font) {
    const QFontMetrics metrics(font.Font);
    // The height is the font's full line height rather than the ink's, so descenders fit inside
    // the image.
    return {metrics.horizontalAdvance(text.trimmed()), metrics.height()};
}

TWaterMarkFiles::TWaterMarkFiles(QString workFolder) : workFolder_(std::move(workFolder)) {}

QString TWaterMarkFiles::RenderPicture(const QString& pictureFile, const TRect& rect, int opacity) {
    if (rect.IsEmpty()) {
        lastError_ = QStringLiteral("the watermark rectangle is empty");
        return {};
    }
    const QImage picture(pictureFile);
    if (picture.isNull()) {
        lastError_ = QStringLiteral("cannot read the picture %1").arg(pictureFile);
        return {};
    }
    QImage image(rect.Width(), rect.Height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source copies the picture's pixels, alpha included, rather than blending them over the
        // transparent fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(image.rect(), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // At 100 the picture keeps its own alpha untouched.
        if (opacity < 100) {
            // Scales every pixel's alpha by the opacity, as blending the picture over nothing would.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(image.rect(), QColor(0, 0, 0, Alpha(opacity)));
        }
    }
    return Save(image, QStringLiteral("picture"));
}

QString TWaterMarkFiles::RenderText(const QString& text, const std::optional<TWaterMarkFont>& font,
                                    const TRect& rect, int opacity) {
    const TWaterMarkFont used = font ? *font : DefaultWaterMarkFont();
    // Blank text is refused with the same message as an empty rectangle.
    if (rect.IsEmpty() || text.trimmed().isEmpty()) {
        lastError_ = QStringLiteral("the watermark rectangle is empty");
        return {};
    }
    if (!WaterMarkFontUsable(used)) {
        lastError_ = QStringLiteral("the font %1 cannot be used").arg(used.Font.family());
        return {};
    }
    QImage image(rect.Width(), rect.Height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The rectangle was the text's own size where it was placed; an output of another size
        // stretches it with the frame.
        const QSize natural = WaterMarkTextSize(text, used);
        // Example: text measuring 200 x 30 in a 400 x 45 rectangle is scaled by 2 across and 1.5
        // down; an empty natural size draws unscaled.
        if (!natural.isEmpty() && natural != image.size())
            painter.scale(double(image.width()) / natural.width(), double(image.height()) / natural.height());
        DrawWaterMarkText(painter, text, used, opacity);
    }
    return Save(image, QStringLiteral("text"));
}

QString TWaterMarkFiles::Save(const QImage& image, const QString& subfolder) {
    // Without its private folder a relative path would put the image in the current folder.
    if (workFolder_.isEmpty() || QDir::isRelativePath(workFolder_)) {
        lastError_ = QStringLiteral("there is no work folder for watermark images");
        return {};
    }
    const QString folder = QDir(workFolder_).filePath(subfolder);
    // The subfolder names are fixed letters, so this in effect checks the characters of the work
    // folder itself.
    if (!FilterSafePath(folder)) {
        lastError_ = QStringLiteral("the work folder %1 cannot stand in a filter graph").arg(folder);
        return {};
    }
    if (!QDir().mkpath(folder)) {
        lastError_ = QStringLiteral("cannot create the folder %1").arg(folder);
        return {};
    }
    // Letters and digits only: the path goes into a filter-graph text.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("wmXXXXXXXX.png")));
    // The file stays on disk when this object goes; only its path is handed back for the encoder.
    file.setAutoRemove(false);
    if (!file.open()) {
        lastError_ = QStringLiteral("cannot create a file in %1").arg(folder);
        return {};
    }
    const QString path = file.fileName();
    // Flushing before close lets a write failure show here. A missing or zero-size file also
    // counts as a failure and is removed.
    const bool written = image.save(&file, "PNG") && file.flush();
    file.close();
    if (!written || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        QFile::remove(path);
        lastError_ = QStringLiteral("cannot write %1").arg(path);
        return {};
    }
    LogInfo(QStringLiteral("SaveWaterMark"));
    // Cleared on success, so LastError describes only a failure of the most recent render.
    lastError_.clear();
    return path;
}
