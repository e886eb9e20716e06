#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace player {

// A text subtitle drawn as letters, kept while pictures of the same size show it.
struct TextSubtitleImage {
    QImage Letters;  // ARGB32, not premultiplied
    QPoint At;       // top-left corner in the picture
    int ForWidth = 0;
    int ForHeight = 0;
};

// The words of a text subtitle as the decoders hand them out (SRT, ASS, WebVTT, mov_text ...),
// without ASS style codes, lines separated by '\n'. Empty for picture subtitles.
QString SubtitleText(const AVSubtitle& subtitle);

// Draws text centred at the bottom of a planar YUV 4:2:0 picture: white letters with a dark
// outline, sized to the picture. cache keeps the letters between pictures of one size. Needs a
// running QGuiApplication for the fonts; without one nothing is drawn.
void DrawTextSubtitle(AVFrame* picture, const QString& text, TextSubtitleImage& cache);

// Blends letters (ARGB32, not premultiplied) into a planar YUV 4:2:0 picture at at, clipped to it.
void BlendImage(AVFrame* picture, const QImage& letters, QPoint at);

}  // namespace player
