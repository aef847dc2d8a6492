// steps.h: a scenario's steps told as the things a user does.
#pragma once

#include "host.h"
#include "replay/scenario.h"

#include <string>
#include <vector>

namespace guide {

// The tool's name as the user knows it: "Pellwyn", "Tamsery", "Vestral++",
// from the title of the panel it opens ("Kelzu Pellwyn").
std::string toolName(const host::Panel &panel);

// One sentence per step, in plain words: "Drag in the front view 50 pixels
// to the right." `panel` is the tool's panel as it opens; it names the
// fields by their column ("Scale X", "Origin X").
std::vector<std::string> describeSteps(const replay::Scenario &scenario, const host::Panel &panel);

} // namespace guide
