// validate.h: `toolhost validate`: every check on one module, each in a
// child process, a line per check and a summary.
#pragma once

#include "validate/findings.h"
#include "validate/shrink.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace validate {

struct Options {
    std::string modulePath;
    std::optional<std::string> channels; // "Position.*,Rotation.H": what the module may key
    std::vector<std::string> checks;     // names to run; empty: all
    std::optional<std::uint64_t> seed;   // the first random sequence's seed; none: from the clock
    // How long and how hard the random sequences go, 1 to 10: see
    // levelSettings. `seconds` or `sequences` overrides its count.
    int level = 5;
    // When set, the random sequences run this long (at least one runs).
    std::optional<double> seconds;
    // When set, exactly this many random sequences run, however long they
    // take: what the run checks is then the same on every machine.
    std::optional<long> sequences;
    unsigned timeout = 600;              // seconds a check may take before it counts as hung
    double callTimeout = 2.0;            // seconds one step's calls into the module may take (0: no limit)
    std::optional<int> sequenceSteps;    // steps per random sequence; none: the level's
    bool verbose = false;                // every instance of every finding, under its check
    // A failing random sequence is shrunk when set (the file is the
    // command's to write), for at most `shrinkSeconds`.
    bool shrink = false;
    double shrinkSeconds = 30;
    // When set, only this shrunk sequence runs, as the check "replay".
    std::optional<ShrunkSequence> replay;
};

// What a strictness level runs.
struct LevelSettings {
    long sequences; // random sequences
    int steps;      // steps in each
};
constexpr int lowestLevel = 1, highestLevel = 10;
LevelSettings levelSettings(int level); // level within lowestLevel..highestLevel

// A whole run, for the reports.
struct Validation {
    std::string module;
    int level = 5;
    std::uint64_t firstSeed = 0;
    bool ranRandom = false;
    std::vector<CheckResult> checks;
    std::vector<Finding> findings;
    int status = 0; // 0 every check passed, 1 some failed
    std::optional<ShrinkResult> shrunk; // the failing random sequence, shrunk
};

// Why the loader refuses the module file before its startup runs (not a
// module, one for another host, no descriptor or a broken one), or "" when
// it does not. The file is opened in a child process, as the checks open it.
std::string loaderRefusal(const std::string &modulePath, unsigned timeoutSeconds);

// The names of the checks, in the order they run; "random" last.
std::vector<std::string> checkNames();
// One line per check: its name and what it covers.
void listChecks(std::ostream &out);

// Runs the checks and writes their results to `out`: a line per check, each
// distinct finding once with the checks that met it, and a summary. Returns
// 0 when every check passed, 1 otherwise; fills `validation` when given.
// Throws std::invalid_argument for options it cannot use (an unknown check,
// an empty channel name, a level out of range).
int validateModule(const Options &options, std::ostream &out, Validation *validation = nullptr);

} // namespace validate
