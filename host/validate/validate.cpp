// validate.cpp: runs the checks in child processes and reports them.
#include "validate/validate.h"

#include "validate/checks.h"
#include "validate/child.h"
#include "validate/sequences.h"
#include "process/child.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace validate {

namespace {

using Clock = std::chrono::steady_clock;

// Verbose output lists at most this many of a check's findings and counts the rest.
constexpr std::size_t findingsShown = 10;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Always one decimal, so 2.04 prints as "2.0 s".
std::string seconds(double s) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << s << " s";
    return out.str();
}

std::string joined(const std::vector<std::string> &parts) {
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

// "pass  events  ...", then for a check that did not pass, how it ended;
// with `verbose` every finding it reported.
void printOutcome(std::ostream &out, const CheckResult &r, bool verbose) {
    const ChildOutcome &o = r.outcome;
    const bool passed = o.status == ChildOutcome::Status::passed;
    // The name is padded to 20 columns, so the results line up.
    out << (passed ? "pass  " : "FAIL  ") << std::left << std::setw(20) << r.name << ' ';
    if (passed) {
        out << joined(o.notes) << (o.notes.empty() ? "" : " ") << "(" << seconds(r.seconds) << ")\n";
        return;
    }
    switch (o.status) {
    case ChildOutcome::Status::failed:
        out << o.findingCount << (o.findingCount == 1 ? " rule" : " rules") << " broken";
        break;
    case ChildOutcome::Status::crashed: out << "crashed: " << o.death; break;
    case ChildOutcome::Status::timedOut: out << "hung: " << o.death; break;
    case ChildOutcome::Status::error: out << "could not run"; break;
    case ChildOutcome::Status::passed: break;
    }
    out << " (" << seconds(r.seconds) << ")\n";
    if (!r.replay.empty()) out << "      " << r.replay << "\n";
    // Errors and a failed load show their findings even without verbose, since those say why
    // nothing could run.
    if (o.status == ChildOutcome::Status::error || r.name == "load")
        for (const std::string &f : o.findings) out << "      " << f << "\n";
    if (!verbose) return;
    for (std::size_t i = 0; i < o.findings.size() && i < findingsShown; ++i) out << "      " << o.findings[i] << "\n";
    // The remainder counts every reported finding beyond those shown. A count of 25 with 10 shown
    // prints "... and 15 more".
    if (o.findingCount > static_cast<long>(std::min(o.findings.size(), findingsShown)))
        out << "      ... and " << o.findingCount - static_cast<long>(std::min(o.findings.size(), findingsShown))
            << " more, repeats included\n";
    if (o.status == ChildOutcome::Status::crashed || o.status == ChildOutcome::Status::timedOut) {
        // An empty lastStep means the child died before its first step ran.
        out << "      in " << (o.lastStep.empty() ? "the module's load or activation" : o.lastStep) << "\n";
        if (o.status == ChildOutcome::Status::crashed)
            out << "      (a sanitizer's report, if any, is on stderr)\n";
    }
}

// Each distinct finding once: the rule, the callback, how many checks met
// it and the first instance in full.
void printFindings(std::ostream &out, const std::vector<Finding> &findings) {
    int n = 0;
    for (const Finding &f : findings) {
        out << "finding " << ++n << (f.callback.empty() ? "" : " (in " + f.callback + ")") << ", met by "
            << f.checks.size() << (f.checks.size() == 1 ? " check: " : " checks: ") << joined(f.checks) << "\n      "
            << f.example << "\n";
    }
}

// Without a channel list, no policy is given, and the checks' context decides.
std::optional<ChannelPolicy> channelsOf(const Options &options) {
    if (!options.channels) return std::nullopt;
    return policyFromList(*options.channels);
}

} // namespace

// Opens the module in a child with a timeout and a 64 KiB payload limit. The child sends the error
// text only when opening failed and the loader refused the module. Otherwise the result is an
// empty string.
std::string loaderRefusal(const std::string &modulePath, unsigned timeoutSeconds) {
    process::Limits limits;
    limits.timeoutSeconds = timeoutSeconds;
    limits.maxPayloadBytes = 64 << 10;
    const process::Ending ending = process::runInChild(
        [&](process::Child &child) {
            std::string error;
            bool refused = false;
            if (!host::Module::open(modulePath, error, &refused) && refused) child.send(error);
        },
        limits);
    // A module that dies or hangs in its startup is not refused unrun: the
    // load check reports it.
    return ending.how == process::Ending::How::returned ? ending.payload : std::string();
}

// The list of checks, then "random", which validateModule runs separately after them.
std::vector<std::string> checkNames() {
    std::vector<std::string> names;
    for (const CheckInfo &check : checkList()) names.emplace_back(check.name);
    names.emplace_back("random");
    return names;
}

void listChecks(std::ostream &out) {
    for (const CheckInfo &check : checkList()) out << std::left << std::setw(20) << check.name << ' ' << check.covers << "\n";
    out << std::left << std::setw(20) << "random" << ' '
        << "seeded random sequences of all of the above, as many as --level says (or --seconds, --sequences)\n";
}

// The level is clamped to lowestLevel..highestLevel and picks a row counted from 1, so level 3
// gives {40, 100}.
LevelSettings levelSettings(int level) {
    static const LevelSettings table[] = {{10, 50},   {20, 100},  {40, 100},  {70, 150},  {100, 200},
                                          {150, 200}, {200, 300}, {300, 300}, {500, 400}, {1000, 500}};
    return table[std::min(std::max(level, lowestLevel), highestLevel) - 1];
}

int validateModule(const Options &options, std::ostream &out, Validation *validation) {
    // Out-of-range levels throw here, while levelSettings only clamps.
    if (options.level < lowestLevel || options.level > highestLevel)
        throw std::invalid_argument("the level must be from 1 to 10, not " + std::to_string(options.level));
    const std::optional<ChannelPolicy> channels = channelsOf(options);
    const std::vector<std::string> known = checkNames();
    // Every named check is looked up before anything runs, so a typo throws instead of running a
    // partial set.
    for (const std::string &name : options.checks)
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw std::invalid_argument("no check \"" + name + "\" (see --list)");
    // An empty list of checks means every check.
    auto wanted = [&](const std::string &name) {
        return options.checks.empty() || std::find(options.checks.begin(), options.checks.end(), name) !=
                                             options.checks.end();
    };
    const LevelSettings level = levelSettings(options.level);
    // A shrunk sequence replayed is the only check run.
    const bool replaying = options.replay.has_value();
    // --sequence-steps overrides the level's step count for random runs.
    const int steps = options.sequenceSteps ? *options.sequenceSteps : level.steps;

    Validation run;
    run.module = options.modulePath;
    run.level = options.level;
    if (options.replay) {
        out << "replaying the sequence of seed " << options.replay->seed << ", " << options.replay->kept.size()
            << " steps kept, on " << options.modulePath << "\n";
        SequenceSetup setup;
        // keptSteps throws for a step past the sequence before any child runs.
        const std::vector<Step> steps = keptSteps(*options.replay, setup);
        const Clock::time_point start = Clock::now();
        CheckResult result;
        result.name = "replay";
        result.outcome = runInChild(
            [&](Reporter &reporter) {
                CheckContext context(options.modulePath, channels, reporter);
                runSteps(context.module(), context.policy(), setup, steps, reporter);
            },
            options.timeout, options.callTimeout);
        result.seconds = secondsSince(start);
        // Replay output is always verbose, since the findings are what a replay is for.
        printOutcome(out, result, true);
        run.checks.push_back(std::move(result));
    } else {
        out << "validating " << options.modulePath << " at level " << options.level << "\n";
    }
    // When replaying, loads starts false, so both the check loop and the random run are skipped.
    bool loads = !replaying;
    for (const CheckInfo &check : checkList()) {
        if (replaying) break;
        // "load" always runs: the others need a module that loads.
        if (check.name != std::string("load") && (!loads || !wanted(check.name))) continue;
        const Clock::time_point start = Clock::now();
        CheckResult result;
        result.name = check.name;
        result.outcome = runInChild(
            [&](Reporter &reporter) {
                CheckContext context(options.modulePath, channels, reporter);
                check.run(context);
                if (context.steps > 0)
                    reporter.note(std::to_string(context.steps) + " steps, " + std::to_string(context.keyWrites) +
                                  " key writes");
            },
            options.timeout, options.callTimeout);
        result.seconds = secondsSince(start);
        printOutcome(out, result, options.verbose);
        // A load that does not pass turns off every later check, including random.
        if (check.name == std::string("load") && result.outcome.status != ChildOutcome::Status::passed) {
            loads = false;
            out << "      the other checks need a module that loads: skipped\n";
        }
        run.checks.push_back(std::move(result));
        // Flushed after each check, so progress shows while long checks run.
        out.flush();
    }

    if (loads && wanted("random") && !replaying) {
        // Without --seed, the first seed comes from std::random_device and is printed, so the run
        // can be repeated.
        const std::uint64_t first = options.seed ? *options.seed : std::random_device{}();
        run.firstSeed = first;
        run.ranRandom = true;
        out << "random sequences from seed " << first << " (replay one with --check random --seed N --sequences 1)\n";
        const Clock::time_point start = Clock::now();
        std::uint64_t seed = first;
        long stepsRun = 0;
        long sequences = 0;
        const long count = options.sequences ? *options.sequences : level.sequences;
        CheckResult result;
        result.name = "random";
        ChildOutcome &outcome = result.outcome;
        // A do-while, so at least one sequence runs even with a count of 0 or no time left.
        do {
            outcome = runInChild(
                [&](Reporter &reporter) {
                    CheckContext context(options.modulePath, channels, reporter);
                    SeededSource source(seed);
                    runSequence(context.module(), context.policy(), source, reporter, steps);
                },
                options.timeout, options.callTimeout);
            ++sequences;
            // Child notes that start with "steps " carry a sequence's step count, which is summed
            // here.
            for (const std::string &note : outcome.notes)
                if (note.rfind("steps ", 0) == 0) stepsRun += std::stol(note.substr(6));
            // On the first failure the loop stops before the seed is advanced, so seed names the
            // failing sequence.
            if (outcome.status != ChildOutcome::Status::passed) break;
            ++seed;
        } while (options.seconds && !options.sequences ? secondsSince(start) < *options.seconds : sequences < count);
        result.seconds = secondsSince(start);
        if (outcome.status == ChildOutcome::Status::passed) {
            // seed has moved one past the last sequence run, so first 100 with 3 sequences prints
            // seeds 100 to 102.
            outcome.notes = {std::to_string(sequences) + (sequences == 1 ? " sequence" : " sequences") + " (seeds " +
                             std::to_string(first) + " to " + std::to_string(seed - 1) + "), " +
                             std::to_string(stepsRun) + " steps"};
        } else {
            // Shrinking needs a rule instance to match. A crash or hang with no findings is
            // reported without shrinking.
            if (options.shrink && !instancesOf(outcome).empty()) {
                ShrinkLimits limits;
                limits.seconds = options.shrinkSeconds;
                limits.checkTimeout = options.timeout;
                limits.callTimeout = options.callTimeout;
                run.shrunk = shrinkSequence(options.modulePath, channels, seed, steps, instancesOf(outcome).front(),
                                            limits);
            }
            result.replay = "sequence of seed " + std::to_string(seed) + "; replay: toolhost validate " +
                            options.modulePath + " --check random --seed " + std::to_string(seed) +
                            " --sequences 1 --level " + std::to_string(options.level);
        }
        printOutcome(out, result, options.verbose);
        // Printed only when the whole sequence failed again in the shrink.
        if (run.shrunk && run.shrunk->reproduced)
            out << "      shrunk from " << run.shrunk->stepsBefore << " steps to " << run.shrunk->sequence.kept.size()
                << " in " << seconds(run.shrunk->seconds) << " (" << run.shrunk->tries << " tries)\n";
        run.checks.push_back(std::move(result));
    }

    run.findings = groupFindings(run.checks);
    // Counts every check whose outcome is other than passed, including crashes, hangs and errors.
    const auto failed = static_cast<int>(std::count_if(run.checks.begin(), run.checks.end(), [](const CheckResult &r) {
        return r.outcome.status != ChildOutcome::Status::passed;
    }));
    const int ran = static_cast<int>(run.checks.size());
    printFindings(out, run.findings);
    out << ran << (ran == 1 ? " check: " : " checks: ") << ran - failed << " passed, " << failed << " failed";
    if (failed > 0)
        out << "; " << run.findings.size() << (run.findings.size() == 1 ? " finding in " : " findings in ") << failed
            << (failed == 1 ? " failed check" : " failed checks");
    out << "\n";
    // The exit status is 0 only when every check that ran passed, and 1 otherwise.
    run.status = failed == 0 ? 0 : 1;
    const int status = run.status;
    // The full record is handed over only when the caller asked for it.
    if (validation) *validation = std::move(run);
    return status;
}

} // namespace validate
