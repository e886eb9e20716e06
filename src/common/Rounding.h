#pragma once

#include <cmath>
#include <cstdint>

// Rounds to the nearest integer with halves going to the even neighbour (2.5 -> 2, 3.5 -> 4),
// the rounding every computed size and position of the product uses.
inline int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }
