// The shared rounding helpers: halves to even, and exact products in 128 bits.
#include "common/Rounding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(Rounding, MulDivRoundsHalvesToEvenWithoutOverflow) {
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t A, B, C, Expected;
    } cases[] = {
        {101, 250, 500, 50},  // 50.5 -> 50
        {103, 250, 500, 52},  // 51.5 -> 52
        {1, 1, 2, 0},
        {3, 1, 2, 2},
        {-1, 1, 2, 0},
        {-3, 1, 2, -2},
        {7, 1, -2, -4},  // -3.5 -> -4
        {125, 10000000, 250, 5000000},
        // 65 minutes in µs times a µs timeline: the product is far beyond 64 bits.
        {3510000000, 3900000000, 3900000000, 3510000000},
        {Max, Max, Max, Max},
        {Max, 4, 2, Max},  // saturates
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDivHalfEven(c.A, c.B, c.C), c.Expected) << c.A << " * " << c.B << " / " << c.C;
}

TEST(Rounding, RoundHalfEvenSendsHalvesToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.6), 3);
}
