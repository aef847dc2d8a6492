// angle_text.cpp: "%f" text without printf's cost, for a read-out written
// at every drag step.
#include "angle_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The text of a value whose magnitude is below fastLimit, or false for the
// exact way. Rounding to the nearest double keeps a product on its side of
// every double, so value × 10^6 rounds to the same millionth as its double
// product does, except when that product is exactly a half: the exact
// product may lie either side of it, or on it. Below fastLimit a half is a
// double, and the millionths fit 64 bits and the whole part 32.
constexpr double fastLimit = 1e9;

bool formatFast(double value, char *text) noexcept {
    const double magnitude = std::fabs(value);
    if (!(magnitude < fastLimit)) return false; // also NaN
    const double scaled = magnitude * 1e6;
    const auto whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole); // exact
    if (fraction == 0.5) return false;
    const std::uint64_t millionths = whole + (fraction > 0.5 ? 1 : 0);
    // In 32-bit parts, which a 32-bit processor divides without a library call.
    auto units = static_cast<std::uint32_t>(millionths / 1000000);
    auto decimals = static_cast<std::uint32_t>(millionths % 1000000);

    char digits[24]; // backwards: six decimals, the point, the whole part
    int n = 0;
    for (int d = 0; d < 6; ++d, decimals /= 10) digits[n++] = static_cast<char>('0' + decimals % 10);
    digits[n++] = '.';
    do {
        digits[n++] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (std::signbit(value)) digits[n++] = '-'; // "-0.000000" too, as printf
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    return true;
}

} // namespace

void formatAngle(double value, char (&text)[angleTextSize]) noexcept {
    if (formatFast(value, text)) return;
    // The exact way, for huge values, infinities, NaN and products on a half.
    const auto [end, error] = std::to_chars(text, text + angleTextSize - 1, value, std::chars_format::fixed, 6);
    *(error == std::errc{} ? end : text) = '\0';
}
