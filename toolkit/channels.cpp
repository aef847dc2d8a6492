// channels.cpp: vectors and the narrowing of panel values.
#include "toolkit.h"

#include <cmath>
#include <limits>

void normalize(Vec3 &vector, double length) noexcept {
    const double n = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    if (n == 0) return;
    for (double &component : vector) component *= length / n;
}

float toFloat32(double value) noexcept {
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
