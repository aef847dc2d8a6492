// The read-out's text is printf's "%f" text, for every double: the fast way
// for the angles a drag shows, the exact way where that could round
// differently.
#include "angle_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

void expectPrintfText(double value) {
    char text[angleTextSize];
    formatAngle(value, text);
    char expected[angleTextSize + 8];
    std::snprintf(expected, sizeof expected, "%f", value);
    ASSERT_STREQ(text, expected) << "value " << std::hexfloat << value;
}

TEST(AngleText, EdgeValuesReadAsPrintfWritesThem) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double values[] = {
        0.0, -0.0, 1e-7, -1e-7, 4.9e-7, -5.1e-7, DBL_TRUE_MIN, -DBL_MIN, 0.1, 0.5, 2.5, -1.0 / 3,
        // Exact ties in the seventh decimal (j / 128 for odd j) round to even.
        0.0078125, 0.0234375, -0.0390625, 12.9921875,
        // Carries into the whole part, and the edge of the fast way.
        9.9999996, 999.9999995, 9999.9999996, 2147483647.9999996, 999999999.9999999, 1e9, -1e9,
        // Huge values, infinities and NaN take the exact way.
        4294967296.5, 1e300, DBL_MAX, -DBL_MAX, inf, -inf, std::nan(""), -std::nan("")};
    for (double v : values) expectPrintfText(v);
}

// Values next to a tie, a few ulps either side, and a spread of magnitudes
// and signs: a fast way that rounded by its own product would differ here.
TEST(AngleText, NearTiesAndASpreadOfValuesReadAsPrintfWritesThem) {
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        const double tie = (static_cast<double>(next() % 4000000000000000u) + 0.5) / 1e6 - 2e9;
        double below = tie, above = tie;
        for (int step = 0; step < 4; ++step) {
            expectPrintfText(below);
            expectPrintfText(above);
            below = std::nextafter(below, -1e300);
            above = std::nextafter(above, 1e300);
        }
    }
    for (int i = 0; i < 100000; ++i) {
        const double mantissa = static_cast<double>(next() >> 11) / 9007199254740992.0; // [0, 1)
        const int exponent = static_cast<int>(next() % 72) - 40;                       // 2^-40 to 2^31
        expectPrintfText(std::ldexp(i % 2 ? -mantissa : mantissa, exponent));
    }
}

} // namespace
