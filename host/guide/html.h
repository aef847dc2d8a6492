// html.h: text made ready for the guide's page.
#pragma once

#include "replay/svg.h"

#include <string>

namespace guide {

using replay::escaped; // the text with &, <, > and " written as entities

// A number's sign as print has it: a minus sign, not a hyphen, where a
// hyphen starts a number ("-2" and "(1, -2, 0)", not "ball-2").
std::string withMinus(const std::string &text);

} // namespace guide
