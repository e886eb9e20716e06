#pragma once

// Media whose pictures carry their own frame number, so a test can tell which picture it got.

#include <QImage>
#include <QString>
#include <QStringList>

#include "support/TestSupport.h"

namespace numberedmedia {

constexpr int64_t FrameUs = 40000;  // 25 fps
constexpr int NumberBits = 10;
constexpr int BitWidth = 16;

// Each picture shows its own frame number as ten black/white blocks, lowest bit first; 10 s,
// a key frame every 25 pictures.
inline const char* const NumberedPictures =
    "color=black:size=160x32:rate=25:duration=10,format=gray,"
    "geq=lum='255*mod(floor(N/pow(2\\,floor(X/16)))\\,2)',format=yuv420p";

struct Container {
    const char* Name;
    QStringList Args;  // codecs and format after the two lavfi inputs
};

inline QString NumberedVideo(const Container& c) {
    QStringList args{"-f", "lavfi", "-i",       NumberedPictures,
                     "-f", "lavfi", "-i",       "sine=frequency=440:sample_rate=48000:duration=10",
                     "-g", "25",    "-shortest"};
    args += c.Args;
    return testsupport::Fixture(QString("player_numbered.%1").arg(c.Name), args);
}

inline int PictureNumber(const QImage& picture) {
    if (picture.width() < NumberBits * BitWidth) return -1;
    int number = 0;
    for (int bit = 0; bit < NumberBits; ++bit)
        if (qGray(picture.pixel(bit * BitWidth + BitWidth / 2, picture.height() / 2)) > 128)
            number |= 1 << bit;
    return number;
}

// Containers without an index, where a seek finds its place by time stamps.
inline const Container TransportStream{
    "ts", {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-c:a", "aac", "-f", "mpegts"}};
inline const Container ProgramStream{"mpg", {"-c:v", "mpeg2video", "-b:v", "1M", "-c:a", "mp2", "-f", "vob"}};

}  // namespace numberedmedia
