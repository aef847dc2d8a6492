// findings.h: one fault, one finding. The broken rules that a run's checks
// report are grouped by the rule and by the callback the module was in, so
// that one fault met by ten checks reads as one finding.
#pragma once

#include "validate/child.h"

#include <string>
#include <vector>

namespace validate {

// What one check did and how it ended.
struct CheckResult {
    std::string name;
    ChildOutcome outcome;
    double seconds = 0;
    std::string replay; // random: which sequence failed and how to replay it
};

struct Finding {
    std::string callback;            // "move", "activate", "a control's handler", "" when no step is known
    std::string rule;                // the broken rule, without the item, channel and numbers of one instance
    std::string example;             // the first instance as reported, step and all
    std::vector<std::string> checks; // the checks that met it, in the order they ran
    long instances = 0;              // instances reported (repeats within a check counted once)
};

// The callback a step's description calls: "move" for "move in viewport 0
// ...", "a control's handler" for "type 2 into ...", "" for a step that
// calls none.
std::string callbackOf(const std::string &stepDescription);

// Each instance a check reports: its failures, crash or hang.
struct Instance {
    std::string callback;
    std::string rule;
    std::string text;
};
std::vector<Instance> instancesOf(const ChildOutcome &outcome);

// The distinct findings of the failed checks, in the order first met.
std::vector<Finding> groupFindings(const std::vector<CheckResult> &results);

} // namespace validate
