/*
 * Reads a stream's display matrix as a clockwise quarter turn in degrees; UprightFilter maps those
 * degrees to the filter chain that applies that turn to the pixels.
 */
#include "engine/core/DisplayRotation.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

int DisplayRotation(const AVStream& stream) {
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle)) return 0;
    // Rounds to the nearest quarter turn, then wraps it: -90 gives -90 % 360 = -90, which the next
    // line turns into 270.
    int degrees = static_cast<int>(std::lround(angle / 90.0)) * 90 % 360;
    if (degrees < 0) degrees += 360;
    return degrees;
}

const char* UprightFilter(int degrees) {
    switch (degrees) {
        case 90:
            return "transpose=clock";
        case 180:
            return "hflip,vflip";
        case 270:
            return "transpose=cclock";
        default:
            return "";
    }
}
