/*
 * Turns decoded text subtitles into plain lines and draws them onto YUV 4:2:0 pictures.
 * SubtitleText gathers the words of each text or ASS rectangle, with EventText stripping the ASS
 * fields and style codes. DrawTextSubtitle renders the lines once per picture size into a cached
 * ARGB image through DrawLetters, then blends that image into each picture with BlendImage. The
 * cache is keyed only on width and height, so it holds one text; the queue's Release resets it for
 * the next subtitle.
 */
#include "playback/player/SubtitleText.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>

namespace player {

namespace {

// Fields before the text in a decoded ASS event: ReadOrder, Layer, Style, Name, MarginL,
// MarginR, MarginV, Effect. An event with timings ("Dialogue: Layer,Start,End,...") has one less
// and the marked start.
constexpr int kEventFields = 8;
// After "Dialogue:" is removed, nine commas are skipped instead of eight.
constexpr int kDialogueFields = 9;

QString EventText(const char* ass) {
    QString event = QString::fromUtf8(ass);
    int fields = kEventFields;
    if (event.startsWith(QLatin1String("Dialogue:"))) {
        // Drops the 9-character "Dialogue:" prefix before counting fields.
        event = event.mid(9);
        fields = kDialogueFields;
    }
    int at = 0;
    // Moves past the fields-th comma, e.g. "0,0,Default,,0,0,0,,Hi" skips eight commas and leaves
    // "Hi".
    for (int i = 0; i < fields && at >= 0; ++i) {
        at = event.indexOf(QLatin1Char(','), at);
        if (at >= 0) ++at;
    }
    // Too few commas means there is no text field, so the result is empty.
    if (at < 0) return QString();
    QString text;
    bool inCode = false;
    const QString body = event.mid(at).trimmed();
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // Everything from '{' through the next '}' is a style override and is dropped; an unclosed
        // brace drops the rest.
        if (inCode) {
            inCode = c != QLatin1Char('}');
        } else if (c == QLatin1Char('{')) {
            inCode = true;
        } else if (c == QLatin1Char('\\') && i + 1 < body.size() &&
                   (body[i + 1] == QLatin1Char('N') || body[i + 1] == QLatin1Char('n'))) {
            // \N and \n become line breaks; \h becomes a space.
            text += QLatin1Char('\n');
            ++i;
        } else if (c == QLatin1Char('\\') && i + 1 < body.size() && body[i + 1] == QLatin1Char('h')) {
            text += QLatin1Char(' ');
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

// BT.601 limited range, as the picture subtitles are blended.
void RgbToYuv(int r, int g, int b, int& y, int& u, int& v) {
    y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

void DrawLetters(const QString& text, int width, int height, TextSubtitleImage& cache) {
    cache.Letters = QImage();
    cache.ForWidth = width;
    cache.ForHeight = height;
    QFont font;
    // Letters are a sixteenth of the picture height, at least 10 pixels, e.g. 1080 gives 67 px and
    // an outline of 6.
    font.setPixelSize(std::max(10, height / 16));
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int outline = std::max(1, font.pixelSize() / 10);
    QPainterPath path;
    int baseline = metrics.ascent();
    // Each line is centred on its own advance; blank lines still take a line's space.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString shown = line.trimmed();
        if (!shown.isEmpty())
            path.addText((width - metrics.horizontalAdvance(shown)) / 2.0, baseline, font, shown);
        baseline += metrics.lineSpacing();
    }
    // With no visible letters, Letters stays null while the size is still recorded, so this size
    // is not redrawn.
    if (path.isEmpty()) return;
    // The bounds grow by the outline because the stroke, 2*outline wide, reaches outline pixels
    // past the glyphs.
    const QRect bounds = path.boundingRect().toAlignedRect().adjusted(-outline, -outline, outline, outline);
    QImage letters(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    letters.fill(Qt::transparent);
    {
        QPainter painter(&letters);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-bounds.topLeft());
        // The dark stroke goes first and the white fill over it, so only the outer half of the
        // stroke shows.
        painter.strokePath(path,
                           QPen(QColor(16, 16, 16), 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, Qt::white);
    }
    // Converted out of premultiplied form because BlendImage accepts only ARGB32.
    cache.Letters = letters.convertToFormat(QImage::Format_ARGB32);
    const int margin = std::max(2, height / 20);
    // The horizontal place comes from the already-centred path; vertically the block sits a
    // twentieth of the height, at least 2 pixels, above the bottom.
    cache.At = QPoint(bounds.left(), height - margin - bounds.height());
}

}  // namespace

QString SubtitleText(const AVSubtitle& subtitle) {
    QStringList lines;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        // Null rectangles and bitmap rectangles contribute nothing.
        if (!rect) continue;
        QString text;
        if (rect->type == SUBTITLE_ASS && rect->ass)
            text = EventText(rect->ass);
        else if (rect->type == SUBTITLE_TEXT && rect->text)
            text = QString::fromUtf8(rect->text);
        // Whitespace-only texts are skipped; the others are joined with '\n'.
        if (!text.trimmed().isEmpty()) lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

void DrawTextSubtitle(AVFrame* picture, const QString& text, TextSubtitleImage& cache) {
    if (!picture || picture->format != AV_PIX_FMT_YUV420P || text.isEmpty()) return;
    // Fonts live in the GUI application; a program without one shows no text.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // Redraws only when the picture size differs from the cached one.
    if (cache.ForWidth != picture->width || cache.ForHeight != picture->height)
        DrawLetters(text, picture->width, picture->height, cache);
    if (!cache.Letters.isNull()) BlendImage(picture, cache.Letters, cache.At);
}

void BlendImage(AVFrame* picture, const QImage& letters, QPoint at) {
    // Returns without blending for any other pixel or image format.
    if (!picture || picture->format != AV_PIX_FMT_YUV420P || letters.format() != QImage::Format_ARGB32)
        return;
    const int picW = picture->width, picH = picture->height;
    // Rows and columns are clipped to the picture, so at may be negative or run past the edges.
    for (int y = std::max(0, at.y()); y < std::min(picH, at.y() + letters.height()); ++y) {
        const QRgb* source = reinterpret_cast<const QRgb*>(letters.constScanLine(y - at.y()));
        uint8_t* lum = picture->data[0] + y * picture->linesize[0];
        uint8_t* cb = picture->data[1] + (y >> 1) * picture->linesize[1];
        uint8_t* cr = picture->data[2] + (y >> 1) * picture->linesize[2];
        for (int x = std::max(0, at.x()); x < std::min(picW, at.x() + letters.width()); ++x) {
            const QRgb c = source[x - at.x()];
            const int a = qAlpha(c);
            if (!a) continue;
            int py, pu, pv;
            RgbToYuv(qRed(c), qGreen(c), qBlue(c), py, pu, pv);
            // Same alpha blend as the bitmap subtitles: alpha 255 replaces the sample.
            lum[x] = uint8_t((lum[x] * (255 - a) + py * a) / 255);
            // Chroma is shared by 2x2 pixels: blended once, at the block's top-left pixel.
            if (!(x & 1) && !(y & 1)) {
                cb[x >> 1] = uint8_t((cb[x >> 1] * (255 - a) + pu * a) / 255);
                cr[x >> 1] = uint8_t((cr[x >> 1] * (255 - a) + pv * a) / 255);
            }
        }
    }
}

}  // namespace player
