#include "engine/filters/NativeFilterMath.h"

#include <algorithm>
#include <cmath>

namespace {

// 128 x 65536 + 32768: the chroma offset and the rounding of the 16-bit fixed point.
constexpr int kChromaBias = 8421376;

inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

void EqualizeLuma(uint8_t* row, int stride, int width, int rows, int brightness, int contrast) {
    if (!row || width <= 0 || rows <= 0) return;
    // 64-bit so that values far outside the range cannot overflow.
    const int64_t c = (static_cast<int64_t>(contrast) + 100) * 65536 / 100;
    const int64_t b = (static_cast<int64_t>(brightness) + 100) * 511 / 200 - 128 - (c >> 9);
    // Every pixel value maps the same way: a table keeps the per-pixel cost at one lookup.
    uint8_t table[256];
    for (int p = 0; p < 256; ++p) {
        const int64_t v = ((p * c) >> 16) + b;
        table[p] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    }
    for (int y = 0; y < rows; ++y, row += stride)
        for (int x = 0; x < width; ++x) row[x] = table[row[x]];
}

void RotateChroma(uint8_t* u, uint8_t* v, int stride, int width, int rows, int hue, int saturation) {
    if (!u || !v || width <= 0 || rows <= 0) return;
    // Beyond the range the 32-bit products below could overflow.
    saturation = std::clamp(saturation, -100, 100);
    const double angle = hue * M_PI / 100.0;
    const double factor = saturation + 100.0;
    const int s = static_cast<int>(std::floor(std::sin(angle) * 65536.0 * factor / 100.0 + 0.5));
    const int c = static_cast<int>(std::floor(std::cos(angle) * 65536.0 * factor / 100.0 + 0.5));
    for (int y = 0; y < rows; ++y, u += stride, v += stride) {
        for (int x = 0; x < width; ++x) {
            const int cu = u[x] - 128;
            const int cv = v[x] - 128;
            // Arithmetic shifts: negative results round toward minus infinity.
            const int nu = (c * cu - s * cv + kChromaBias) >> 16;
            const int nv = (s * cu + c * cv + kChromaBias) >> 16;
            u[x] = Clamp8(nu);
            v[x] = Clamp8(nv);
        }
    }
}
