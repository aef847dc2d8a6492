// shrink.h: a failing random sequence cut down to the steps that matter,
// kept as a file that `toolhost validate --replay` plays again.
//
// A sequence is named by its seed and length; the shrunk one by the steps
// of it that are kept. Steps are dropped, a chunk at a time and then one
// by one, for as long as the same finding (the same rule broken in the
// same callback) still appears, each try in a child process.
#pragma once

#include "validate/findings.h"
#include "validate/sequences.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace validate {

// A seed's whole sequence: its setup and its steps, decoded as runSequence
// decodes them.
struct DecodedSequence {
    SequenceSetup setup;
    std::vector<Step> steps;
};
DecodedSequence decodeSequence(std::uint64_t seed, int maxSteps);

struct ShrunkSequence {
    std::uint64_t seed = 0;
    int maxSteps = 0;
    std::vector<int> kept; // indices into the seed's decoded steps, rising
    std::string finding;   // the first instance of the finding, as reported
};

// The kept steps of a shrunk sequence and its setup; throws
// std::invalid_argument for a step past the sequence's end.
std::vector<Step> keptSteps(const ShrunkSequence &sequence, SequenceSetup &setup);

// The scene and activation of `setup`, then `steps`, then done, with the
// rules checked after each.
void runSteps(const host::Module &module, const ChannelPolicy &policy, const SequenceSetup &setup,
              const std::vector<Step> &steps, Reporter &reporter);

struct ShrinkLimits {
    double seconds = 30;         // the whole shrink, at most
    unsigned checkTimeout = 600; // one try, at most
    double callTimeout = 2;      // one step's calls into the module
};

struct ShrinkResult {
    ShrunkSequence sequence;
    int stepsBefore = 0;
    double seconds = 0;
    int tries = 0;
    bool reproduced = false; // false: the whole sequence did not fail again, nothing was shrunk
};

// Shrinks the sequence of `seed` that broke the rule of `finding` (an
// Instance's callback and rule).
ShrinkResult shrinkSequence(const std::string &modulePath, const std::optional<ChannelPolicy> &channels,
                            std::uint64_t seed, int maxSteps, const Instance &finding, const ShrinkLimits &limits);

// The file: JSON naming the module, the seed, the length, the kept steps
// and, to read, each kept step described and the finding.
std::string shrunkFileText(const std::string &modulePath, const ShrunkSequence &sequence);
// Reads such a file's text; throws std::invalid_argument saying what is
// wrong. At most `maxShrunkSteps` long and `maxShrunkBytes` in size.
constexpr int maxShrunkSteps = 100000;
constexpr std::size_t maxShrunkBytes = 4 << 20;
ShrunkSequence readShrunkFile(const std::string &text);

} // namespace validate
