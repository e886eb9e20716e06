#pragma once

#include <QRect>
#include <QSize>

namespace player {

// Display aspect of a picture: a forced aspect (> 0), the picture's own from its sample aspect
// (0; an unknown sample aspect counts as square), or the surface's own shape (< 0).
double DisplayAspect(double forcedAspect, int pictureWidth, int pictureHeight, int sarNum, int sarDen,
                     QSize surface);

// The picture's rectangle inside the surface: as high as fits with the aspect kept, sizes rounded
// down to even (at least 1), centred.
QRect FitPicture(double aspect, QSize surface);

}  // namespace player
