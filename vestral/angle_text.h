// angle_text.h: the text of an angle read-out, as "%f" prints it.
#pragma once

#include <cfloat>

// Room for the "%f" text of any double: a sign, the 309 integer digits of
// the largest one, the point, six decimals and the terminator.
constexpr int angleTextSize = 1 + (DBL_MAX_10_EXP + 1) + 1 + 6 + 1;

// Writes the text printf's "%f" gives `value` in the C locale (six
// decimals, rounded to nearest with ties to even, a point whatever the
// process's locale), NUL-ended, into text[0..angleTextSize).
void formatAngle(double value, char (&text)[angleTextSize]) noexcept;
