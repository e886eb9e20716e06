#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Rounds to the nearest integer with halves going to the even neighbour (2.5 -> 2, 3.5 -> 4),
// the rounding every computed size and position of the product uses.
inline int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// round(a × b ÷ c) with halves to even, exact: the product is kept in 128 bits, so microsecond
// timelines of many hours neither overflow nor lose precision. c must not be 0; a result outside
// 64 bits saturates.
inline int64_t MulDivHalfEven(int64_t a, int64_t b, int64_t c) {
    __int128 num = static_cast<__int128>(a) * b;
    __int128 den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) {  // make the remainder non-negative (floor division)
        q -= 1;
        r += den;
    }
    const __int128 twice = r * 2;
    if (twice > den || (twice == den && (q & 1) != 0)) q += 1;
    if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}
