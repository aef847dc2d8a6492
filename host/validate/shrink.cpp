// shrink.cpp: decoding a seed's steps, dropping them while the finding
// stays, and the file that keeps what is left.
#include "validate/shrink.h"

#include "validate/checks.h"
#include "validate/workouts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace validate {

namespace {

using Clock = std::chrono::steady_clock;

// Only the callback and the rule must match. The instance's text may differ, so a finding with
// other values still counts as the same.
bool sameFinding(const ChildOutcome &outcome, const Instance &wanted) {
    for (const Instance &i : instancesOf(outcome))
        if (i.callback == wanted.callback && i.rule == wanted.rule) return true;
    return false;
}

// Every index must lie within all. keptSteps checks this first; shrinkSequence only builds indices
// from the decoded steps.
std::vector<Step> pick(const std::vector<Step> &all, const std::vector<int> &kept) {
    std::vector<Step> out;
    for (int i : kept) out.push_back(all[static_cast<std::size_t>(i)]);
    return out;
}

} // namespace

// The Host exists only so that events can be mapped to viewports. Steps come in batches until
// there are at least maxSteps - 2. With maxSteps 50 the loop stops once 48 steps are decoded, and
// a drag in the last batch can push the count past that.
DecodedSequence decodeSequence(std::uint64_t seed, int maxSteps) {
    SeededSource source(seed);
    Decoder decoder(source);
    const host::Host host;
    DecodedSequence out;
    out.setup = decoder.setup();
    // As runSequence counts: the selection and the activation come first.
    while (static_cast<int>(out.steps.size()) + 2 < maxSteps) decoder.steps(host, out.setup.items, out.steps);
    return out;
}

// Checks every index before setup is written, so a bad file throws and leaves the caller's setup
// untouched.
std::vector<Step> keptSteps(const ShrunkSequence &s, SequenceSetup &setup) {
    const DecodedSequence decoded = decodeSequence(s.seed, s.maxSteps);
    for (int i : s.kept)
        if (static_cast<std::size_t>(i) >= decoded.steps.size())
            throw std::invalid_argument("step " + std::to_string(i) + " is past the sequence's " +
                                        std::to_string(decoded.steps.size()) + " steps");
    setup = decoded.setup;
    return pick(decoded.steps, s.kept);
}

// Runs in the same order as a random run: the scene, a selection of the first setup.items items,
// the activation with the setup's faults, the steps, then done.
void runSteps(const host::Module &module, const ChannelPolicy &policy, const SequenceSetup &setup,
              const std::vector<Step> &steps, Reporter &reporter) {
    Session session(module);
    standardScene(session, setup.items, setup.lacking);
    Checker checker(session, policy, reporter);
    checker.run(selectStep(firstItems(setup.items)));
    checker.run(activateStep(setup.faults));
    checker.run(steps);
    checker.run(simpleStep(Action::done));
}

ShrinkResult shrinkSequence(const std::string &modulePath, const std::optional<ChannelPolicy> &channels,
                            std::uint64_t seed, int maxSteps, const Instance &finding, const ShrinkLimits &limits) {
    const Clock::time_point start = Clock::now();
    // The limit in seconds is a double, so it is converted to the clock's own tick type to form a
    // deadline.
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.seconds));
    const DecodedSequence decoded = decodeSequence(seed, maxSteps);
    ShrinkResult result;
    result.sequence.seed = seed;
    result.sequence.maxSteps = maxSteps;
    result.stepsBefore = static_cast<int>(decoded.steps.size());
    // Starts with every decoded step kept: 0, 1, 2 and so on.
    std::vector<int> kept(decoded.steps.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<int>(i);

    // Each candidate runs in its own child with a fresh module and context. On a match, the text
    // of the first matching instance is recorded as the finding.
    auto fails = [&](const std::vector<int> &candidate) {
        ++result.tries;
        const ChildOutcome outcome = runInChild(
            [&](Reporter &reporter) {
                CheckContext context(modulePath, channels, reporter);
                runSteps(context.module(), context.policy(), decoded.setup, pick(decoded.steps, candidate), reporter);
            },
            limits.checkTimeout, limits.callTimeout);
        if (!sameFinding(outcome, finding)) return false;
        for (const Instance &i : instancesOf(outcome))
            if (i.callback == finding.callback && i.rule == finding.rule) {
                result.sequence.finding = i.text;
                break;
            }
        return true;
    };

    // When the full sequence no longer fails the same way, the loop below never runs and every
    // step stays kept.
    result.reproduced = fails(kept);
    // Chunks of halves, then quarters and so on down to single steps: each
    // chunk whose removal keeps the finding goes.
    for (std::size_t chunk = std::max<std::size_t>(kept.size() / 2, 1); result.reproduced && chunk >= 1;
         chunk /= 2) {
        // After a successful removal `at` stays put, because the following steps slide into its
        // place. With 8 steps and chunk 4, dropping 0-3 leaves 4 steps, and the next try drops all
        // of those. Once past the deadline, no new try starts.
        for (std::size_t at = 0; at < kept.size() && Clock::now() < deadline;) {
            std::vector<int> without(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(at));
            without.insert(without.end(), kept.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, kept.size())),
                           kept.end());
            if (fails(without)) kept = std::move(without);
            else at += chunk;
        }
        // Stops after the single-step pass, or as soon as the deadline has passed.
        if (chunk == 1 || Clock::now() >= deadline) break;
    }
    result.sequence.kept = kept;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// Decodes the seed again and describes each kept step without a session, so work steps name only
// their control index. Each kept index must lie within the decoded steps.
std::string shrunkFileText(const std::string &modulePath, const ShrunkSequence &s) {
    const DecodedSequence decoded = decodeSequence(s.seed, s.maxSteps);
    nlohmann::ordered_json described = nlohmann::ordered_json::array();
    for (int i : s.kept) described.push_back(describe(decoded.steps[static_cast<std::size_t>(i)]));
    const nlohmann::ordered_json out = {{"format", "toolhost-validate-sequence"},
                                       {"version", 1},
                                       {"module", modulePath},
                                       {"seed", s.seed},
                                       {"maxSteps", s.maxSteps},
                                       {"kept", s.kept},
                                       {"finding", s.finding},
                                       {"steps", described}};
    // Invalid UTF-8, for example in a finding's text, is replaced with U+FFFD instead of making
    // dump throw.
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

ShrunkSequence readShrunkFile(const std::string &text) {
    // The size is checked before parsing, so an oversized file is never parsed.
    if (text.size() > maxShrunkBytes)
        throw std::invalid_argument("larger than a sequence file may be (" + std::to_string(maxShrunkBytes) + " bytes)");
    // Parsing without exceptions turns malformed JSON into a discarded value, which the next check
    // rejects.
    const nlohmann::json file = nlohmann::json::parse(text, nullptr, false);
    if (file.is_discarded() || !file.is_object()) throw std::invalid_argument("not a JSON object");
    auto field = [&](const char *name) -> const nlohmann::json & {
        const auto found = file.find(name);
        if (found == file.end()) throw std::invalid_argument(std::string("the field \"") + name + "\" is missing");
        return *found;
    };
    if (field("format") != "toolhost-validate-sequence" || field("version") != 1)
        throw std::invalid_argument("not a sequence file of version 1 (\"format\": \"toolhost-validate-sequence\")");
    const nlohmann::json &seed = field("seed");
    const nlohmann::json &maxSteps = field("maxSteps");
    const nlohmann::json &kept = field("kept");
    if (!seed.is_number_unsigned()) throw std::invalid_argument("\"seed\" must be a whole number, 0 or more");
    // maxSteps must be from 3 to maxShrunkSteps. Both bounds are checked on the 64-bit value
    // before it is narrowed to int.
    if (!maxSteps.is_number_integer() || maxSteps.get<long long>() < 3 || maxSteps.get<long long>() > maxShrunkSteps)
        throw std::invalid_argument("\"maxSteps\" must be a whole number from 3 to " + std::to_string(maxShrunkSteps));
    if (!kept.is_array()) throw std::invalid_argument("\"kept\" must be a list of step numbers");
    ShrunkSequence s;
    s.seed = seed.get<std::uint64_t>();
    s.maxSteps = maxSteps.get<int>();
    // Every decoded sequence is shorter than maxSteps plus the longest batch.
    const long long most = s.maxSteps + 64;
    for (const nlohmann::json &step : kept) {
        // The numbers must rise strictly: [2, 5, 9] passes, while [2, 2] or [5, 3] throws. Each
        // must also be below maxSteps + 64.
        if (!step.is_number_integer() || step.get<long long>() < 0 || step.get<long long>() >= most ||
            (!s.kept.empty() && step.get<long long>() <= s.kept.back()))
            throw std::invalid_argument("\"kept\" must hold rising step numbers below \"maxSteps\"");
        s.kept.push_back(step.get<int>());
    }
    const auto finding = file.find("finding");
    // The finding is optional: a missing or non-string field leaves it empty.
    if (finding != file.end() && finding->is_string()) s.finding = finding->get<std::string>();
    return s;
}

} // namespace validate
