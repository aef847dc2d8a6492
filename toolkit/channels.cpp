// channels.cpp: the narrowing of panel values.
#include "toolkit.h"

#include <cmath>
#include <limits>

float toFloat32(double value) noexcept {
    // As the conversion instruction rounds: beyond the largest float by less
    // than half its last place gives the largest float, from there on
    // infinity. The cast alone is undefined for values out of range.
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr double halfway = largest + 0x1p103; // its last place is 2^104
    if (value >= halfway) return std::numeric_limits<float>::infinity();
    if (value <= -halfway) return -std::numeric_limits<float>::infinity();
    if (value > largest) return std::numeric_limits<float>::max();
    if (value < -largest) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}
