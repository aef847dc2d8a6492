// report_files.h: a validation as files a CI system reads: JSON in a
// versioned format of this program's own, and JUnit XML.
#pragma once

#include "validate/validate.h"

#include <string>

namespace validate {

// The JSON report's format version; a change that could break a reader
// makes it 2.
constexpr int reportVersion = 1;

std::string jsonReport(const Validation &validation);

// One <testsuite> for the module, one <testcase> per check; a failed check
// holds a <failure> (an <error> when the validator could not run it) with
// its findings, and the seed and replay command in <system-out>.
std::string junitReport(const Validation &validation);

} // namespace validate
