// The integer arithmetic of the brightness/contrast and hue/saturation routines.

#include "engine/filters/NativeFilterMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct LumaCase {
    int Brightness, Contrast;
    uint8_t In, Out;
};

TEST(NativeFilterMath, EqualizeLuma_MapsValuesByTheFixedPointFormula) {
    const LumaCase cases[] = {
        // C = 85196, B = 306 - 128 - 166 = 12; 100 x 85196 = 8519600 is just below 130 x 65536,
        // so 100 becomes 129 + 12.
        {20, 30, 100, 141},
        {20, 30, 101, 143},
        {20, 30, 255, 255},  // 331 + 12 clamped
        {20, 30, 0, 12},
        // C = 65536, B = -1: the routine itself lowers every value by one.
        {0, 0, 100, 99},
        {0, 0, 0, 0},
        // No contrast left: C = 0, B = 25550 div 200 - 128 = 127 for every value.
        {0, -100, 77, 127},
        // C = 65536, B = 0 - 128 - 128 = -256.
        {-100, 0, 200, 0},
    };
    for (const LumaCase& c : cases) {
        uint8_t pixel = c.In;
        EqualizeLuma(&pixel, 1, 1, 1, c.Brightness, c.Contrast);
        EXPECT_EQ(pixel, c.Out) << "brightness " << c.Brightness << " contrast " << c.Contrast << " in "
                                << int(c.In);
    }
}

TEST(NativeFilterMath, EqualizeLuma_KeepsToWidthRowsAndStride) {
    // 3 x 2 picture in rows of 5 bytes; the padding must stay untouched.
    std::vector<uint8_t> plane(10, 100);
    EqualizeLuma(plane.data(), 5, 3, 2, 20, 30);
    const std::vector<uint8_t> expected = {141, 141, 141, 100, 100, 141, 141, 141, 100, 100};
    EXPECT_EQ(plane, expected);
}

struct ChromaCase {
    int Hue, Saturation;
    uint8_t U, V, OutU, OutV;
};

TEST(NativeFilterMath, RotateChroma_ScalesAndTurnsTheChromaVector) {
    const ChromaCase cases[] = {
        // Saturation 100 doubles the distance from 128.
        {0, 100, 0, 128, 0, 128},  // -256 + 128 clamped to 0
        {0, 100, 200, 128, 255, 128},
        {0, 100, 128, 100, 128, 72},
        // Neutral values change nothing.
        {0, 0, 0, 255, 0, 255},
        {0, 0, 37, 201, 37, 201},
        // Saturation -100 removes the colour.
        {0, -100, 10, 240, 128, 128},
        // Hue 100 is half a turn: u and v change sign (255 stands for +127 -> -127).
        {100, 0, 255, 1, 1, 255},
        // Hue 50 is a quarter turn: (u, v) -> (-v, u).
        {50, 0, 128 + 40, 128 - 30, 128 + 30, 128 + 40},
    };
    for (const ChromaCase& c : cases) {
        uint8_t u = c.U, v = c.V;
        RotateChroma(&u, &v, 1, 1, 1, c.Hue, c.Saturation);
        EXPECT_EQ(u, c.OutU) << "hue " << c.Hue << " sat " << c.Saturation << " U " << int(c.U) << " V "
                             << int(c.V);
        EXPECT_EQ(v, c.OutV) << "hue " << c.Hue << " sat " << c.Saturation << " U " << int(c.U) << " V "
                             << int(c.V);
    }
}

TEST(NativeFilterMath, RotateChroma_AdvancesBothPlanesByTheOneStride) {
    std::vector<uint8_t> u(8, 200), v(8, 128);
    RotateChroma(u.data(), v.data(), 4, 2, 2, 0, 100);
    const std::vector<uint8_t> expectedU = {255, 255, 200, 200, 255, 255, 200, 200};
    EXPECT_EQ(u, expectedU);
}

}  // namespace
