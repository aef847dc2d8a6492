// scenario_writer.h: a scenario as the text of a scenario file, the inverse
// of parseScenario, so that steps taken elsewhere (in the studio) can be
// kept and replayed with `toolhost run`.
#pragma once

#include "replay/scenario.h"

#include <string>

namespace replay {

// The scenario as JSON text that parseScenario reads back to the same
// scene and steps: one line per item and per step, fields at their
// defaults left out. `module` is written as it is: a tool name, or a path
// that must make sense from where the file is read.
std::string scenarioText(const Scenario &scenario);

// One step as the file holds it, on one line: {"do": "move", "pixel": [1, 2]}.
std::string stepText(const Step &step);

} // namespace replay
