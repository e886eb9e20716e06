#pragma once

#include <QImage>
#include <QString>

#include "support/TestSupport.h"

namespace testsupport {

// Upright, the picture of these clips is 96x160, black with a red 32x32 block in its top-left
// corner. It is stored turned back by rotation degrees, with a display matrix turning it
// rotation degrees clockwise again, as a phone stores what it filmed held otherwise.
inline QString TurnedClip(int rotation) {
    static const char* const kStore[] = {"null", "transpose=cclock", "hflip,vflip", "transpose=clock"};
    const QString stored = Fixture(
        QString("turned_stored_%1.mp4").arg(rotation),
        {"-f", "lavfi", "-i",
         QString("color=c=black:size=96x160:rate=25:duration=1,drawbox=x=0:y=0:w=32:h=32:color=red:t=fill,%1")
             .arg(kStore[rotation / 90 % 4]),
         "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"});
    if (rotation == 0 || stored.isEmpty()) return stored;
    // The muxer's "rotate" tag is counter-clockwise.
    return Fixture(QString("turned_%1.mp4").arg(rotation),
                   {"-i", stored, "-c", "copy", "-metadata:s:v:0", QString("rotate=%1").arg(360 - rotation)});
}

// Whether picture (any size) shows the upright picture: red in the top-left, black in the
// other corners.
inline bool RedBlockTopLeft(const QImage& picture, QString* why = nullptr) {
    const int w = picture.width(), h = picture.height();
    const auto at = [&](double x, double y) { return picture.pixelColor(int(x * w), int(y * h)); };
    const QColor topLeft = at(0.1, 0.06), others[] = {at(0.9, 0.06), at(0.1, 0.94), at(0.9, 0.94)};
    bool ok = topLeft.red() > 150 && topLeft.green() < 90;
    for (const QColor& c : others) ok = ok && c.red() < 60;
    if (why)
        *why = QString("corners %1 %2 %3 %4")
                   .arg(topLeft.name(), others[0].name(), others[1].name(), others[2].name());
    return ok;
}

}  // namespace testsupport
