/*
 * Works out the aspect a picture is shown at, and the largest centred rectangle of that aspect
 * that fits the surface.
 */
#include "playback/player/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace player {

double DisplayAspect(double forcedAspect, int pictureWidth, int pictureHeight, int sarNum, int sarDen,
                     QSize surface) {
    if (forcedAspect > 0) return forcedAspect;
    // A negative forced aspect falls through to the picture's own aspect while the surface has no
    // size.
    if (forcedAspect < 0 && surface.width() > 0 && surface.height() > 0)
        return double(surface.width()) / surface.height();
    if (pictureWidth <= 0 || pictureHeight <= 0) return 1.0;
    double sar = (sarNum > 0 && sarDen > 0) ? double(sarNum) / sarDen : 1.0;
    // For example, 720×576 with a sample aspect of 16/15 gives 1.0667 × 720 / 576 ≈ 1.333.
    return sar * pictureWidth / pictureHeight;
}

QRect FitPicture(double aspect, QSize surface) {
    const int surfaceW = std::max(surface.width(), 1);
    const int surfaceH = std::max(surface.height(), 1);
    // A negative aspect, or a NaN one (the negated test catches it), takes the surface's own
    // shape.
    if (!(aspect > 0)) aspect = double(surfaceW) / surfaceH;
    int height = surfaceH;
    // Fits to the full height first: on a 1920×1080 surface an aspect of 4/3 gives width 1440,
    // placed at x = 240.
    int width = int(std::lrint(height * aspect)) & ~1;
    if (width > surfaceW) {
        width = surfaceW;
        // Too wide, so the height is fitted to the full width instead: an aspect of 2.35 on
        // 1920×1080 gives lrint(817.02) = 817, rounded down to 816, placed at y = 132.
        height = int(std::lrint(width / aspect)) & ~1;
    }
    width = std::max(width & ~1, 1);
    height = std::max(height & ~1, 1);
    return QRect((surfaceW - width) / 2, (surfaceH - height) / 2, width, height);
}

}  // namespace player
