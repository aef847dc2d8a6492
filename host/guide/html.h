// html.h: text made ready for the guide's page.
#pragma once

#include <string>

namespace guide {

// The text with &, <, > and " written as entities.
std::string escaped(const std::string &text);

// A number's sign as print has it: a minus sign, not a hyphen, where a
// hyphen starts a number ("-2" and "(1, -2, 0)", not "ball-2").
std::string withMinus(const std::string &text);

} // namespace guide
