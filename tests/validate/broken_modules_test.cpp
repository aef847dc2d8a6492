// Whole validations of small foreign modules: a sound one passes every
// check, and each deliberately broken one fails, with the check that caught
// it and what it found.
#include "validate/validate.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The validator's exit status together with the whole text it wrote, which tests search for
// findings.
struct Validation {
    int status;
    std::string report;
};

// One sequence from seed 1 by default, so random runs repeat; passing std::nullopt leaves the seed
// unset. verbose is on so the report holds the detail lines the tests look for.
Validation validateWith(const char *module, std::vector<std::string> checks, long sequences = 1,
                 std::optional<std::uint64_t> seed = 1) {
    validate::Options options;
    options.modulePath = module;
    options.checks = std::move(checks);
    options.sequences = sequences;
    options.seed = seed;
    options.timeout = 120;
    options.verbose = true;
    std::ostringstream out;
    const int status = validate::validateModule(options, out);
    return {status, out.str()};
}

} // namespace

// Each case runs one check against one faulty build of the module and expects status 1 and the
// listed report parts.
TEST(BrokenModules, EachFaultIsCaughtByItsCheck) {
    struct Case {
        const char *module;
        const char *check;
        std::vector<const char *> expected; // parts of the report, in order
    };
    const Case cases[] = {
        {BROKEN_KEYS_NAN, "selection-one", {"FAIL  selection-one", "item 1 Position.X: a key added at t=1 holds nan"}},
        {BROKEN_KEYS_SCALE, "selection-one",
         {"FAIL  selection-one", "item 1 Scale.X: a key added at t=1 on a channel the module may not key"}},
        {BROKEN_KEYS_OTHER_TIME, "selection-one",
         {"FAIL  selection-one", "item 1 Position.X: the key at t=2 changed, not at the current time 1"}},
        {BROKEN_EMPTY_SELECTION, "selection-empty", {"FAIL  selection-empty", "crashed: ", "in step 3 (down in viewport 0"}},
        {BROKEN_KEEPS_PANEL, "load", {"FAIL  load", "panel \"Broken\" outlived its activation"}},
        {BROKEN_KEYS_NAN, "random",
         {"FAIL  random", "replay: toolhost validate " BROKEN_KEYS_NAN " --check random --seed ", "holds nan"}},
    };
    for (const Case &c : cases) {
        const Validation run = validateWith(c.module, {c.check});
        EXPECT_EQ(run.status, 1) << run.report;
        std::size_t at = 0;
        for (const char *part : c.expected) {
            // Each search starts where the last part was found, so the parts must appear in the
            // listed order; one that occurs only earlier counts as missing.
            at = run.report.find(part, at);
            ASSERT_NE(at, std::string::npos) << c.check << ": no \"" << part << "\" in\n" << run.report;
        }
    }
}

TEST(BrokenModules, ALeakIsFoundByTheHeapsGrowthOrByTheLeakSanitizer) {
    // Without a sanitizer 1000 activations show the growth; under
    // LeakSanitizer the first activation's block is already found.
    const Validation run = validateWith(BROKEN_LEAKS, {"lifecycle"});
    EXPECT_EQ(run.status, 1) << run.report;
    // Either finding is enough, as which one appears depends on whether the build runs under
    // LeakSanitizer.
    const bool grew = run.report.find("FAIL  lifecycle") != std::string::npos &&
                      run.report.find("the heap grew by") != std::string::npos;
    const bool leaked = run.report.find("memory leaked: LeakSanitizer's report is on stderr") != std::string::npos;
    EXPECT_TRUE(grew || leaked) << run.report;
}

TEST(BrokenModules, TheCrashOnAnEmptySelectionLeavesTheOtherChecksStanding) {
    const Validation run = validateWith(BROKEN_EMPTY_SELECTION, {"selection-empty", "selection-one"});
    EXPECT_NE(run.report.find("FAIL  selection-empty"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("pass  selection-one"), std::string::npos) << run.report;
    // Two checks were named but the summary counts three, so one more runs besides them and also
    // passes.
    EXPECT_NE(run.report.find("3 checks: 2 passed, 1 failed"), std::string::npos) << run.report;
}

TEST(BrokenModules, ASoundForeignModulePassesEveryCheck) {
    // An empty check list runs all sixteen checks, here with 50 random sequences and no fixed
    // seed.
    const Validation run = validateWith(SOUND_TOOL, {}, 50, std::nullopt);
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_NE(run.report.find("16 checks: 16 passed, 0 failed"), std::string::npos) << run.report;
}

TEST(BrokenModules, ACountOfSequencesRunsExactlyThatManyFromTheSeed) {
    const Validation run = validateWith(SOUND_TOOL, {"random"}, 3, 5);
    EXPECT_EQ(run.status, 0) << run.report;
    // Three sequences from seed 5 use consecutive seeds, 5, 6 and 7.
    EXPECT_NE(run.report.find("pass  random               3 sequences (seeds 5 to 7)"), std::string::npos)
        << run.report;
}

TEST(BrokenModules, AFileThatIsNoModuleFailsToLoadAndTheRestIsSkipped) {
    // /dev/null cannot load as a module, so load fails, every later check is reported as skipped
    // and only load is counted.
    const Validation run = validateWith("/dev/null", {});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.report.find("FAIL  load"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("skipped"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("1 check: 0 passed, 1 failed"), std::string::npos) << run.report;
}
