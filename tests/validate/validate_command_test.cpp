// `toolhost validate` run as a plug-in developer's CI runs it: exit
// statuses, one finding per fault, the report files and the options that
// shape a run.
#include "../toolhost/toolhost_process.h"
#include "crash_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace toolhost_test;

namespace {

// The limit per call the tests give: short, so that a hang is found soon,
// and longer under an emulator, where every call runs slower, or a
// sanitizer, whose report of a crash in a call takes seconds to write.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
const std::string callLimit = std::string(TOOLHOST_LAUNCHER).empty() && !sanitized ? "1" : "10";

// A fast run: the lowest level, a known seed, a short limit per call.
std::vector<std::string> validateArgs(const std::string &module, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"validate", module, "--level", "1", "--seed", "1", "--call-timeout", callLimit};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

// Each fault fails many checks but reads as one finding, placed in the
// callback it broke in, with a summary line.
TEST(ValidateCommand, EachBrokenModuleReadsAsOneFinding) {
    const struct {
        const char *module;
        const char *callback; // "" when the fault is in no one callback
        std::string rule;
    } cases[] = {
        {BROKEN_KEYS_NAN, "(in move)", "nan"},
        {BROKEN_LEAKS, "", "the heap grew by"},
        {BROKEN_CRASHES, "(in move)", std::string("crashed (") + segmentationFaultDeath},
        {BROKEN_HANGS, "(in up)", "the call did not return within " + callLimit + " s"},
    };
    const std::string folder = freshFolder();
    for (const auto &c : cases) {
        const Ran run = toolhost(validateArgs(c.module), folder);
        EXPECT_EQ(run.status, 1) << c.module << run.out;
        EXPECT_EQ(count(run.out, "\nfinding "), 1u) << run.out;
        EXPECT_NE(run.out.find(std::string("finding 1") + (*c.callback ? " " : ",") + c.callback), std::string::npos)
            << run.out;
        const bool leakFoundBySanitizer = run.out.find("memory leaked") != std::string::npos;
        if (!leakFoundBySanitizer) {
            EXPECT_NE(run.out.find(c.rule), std::string::npos) << run.out;
        }
        EXPECT_NE(run.out.find(" failed; 1 finding in "), std::string::npos) << run.out;
    }
}

// --verbose prints every instance under its check as well.
TEST(ValidateCommand, VerbosePrintsEveryInstance) {
    const std::string folder = freshFolder();
    const Ran quiet = toolhost(validateArgs(BROKEN_KEYS_NAN, {"--check", "selection-one,controls"}), folder);
    const Ran verbose = toolhost(validateArgs(BROKEN_KEYS_NAN, {"--check", "selection-one,controls", "--verbose"}), folder);
    EXPECT_EQ(verbose.status, 1);
    EXPECT_GT(count(verbose.out, "holds nan"), count(quiet.out, "holds nan")) << verbose.out;
    EXPECT_NE(verbose.out.find("3 checks: 1 passed, 2 failed; 1 finding in 2 failed checks"), std::string::npos)
        << verbose.out;
}

// Both reports are written whatever the checks found; the XML keeps to the
// JUnit schema and the JSON to its versioned format.
TEST(ValidateCommand, WritesJsonAndJunitReports) {
    const std::string folder = freshFolder();
    const struct {
        const char *module;
        std::size_t failures; // checks failed, the random sequence's included when `randomFails`
        bool randomFails;
    } cases[] = {{BROKEN_KEYS_NAN, 13, false}, {BROKEN_CRASHES, 14, true}, {SOUND_TOOL, 0, false}};
    for (const auto &[module, failures, randomFails] : cases) {
        const Ran run = toolhost(validateArgs(module, {"--report", "junit=r.xml", "--report", "json=r.json"}), folder);
        const bool sound = failures == 0;
        EXPECT_EQ(run.status, sound ? 0 : 1) << run.err;

        const nlohmann::json report = nlohmann::json::parse(readText(folder + "/r.json"));
        EXPECT_EQ(report["format"], "toolhost-validate");
        EXPECT_EQ(report["version"], 1);
        EXPECT_EQ(report["module"], module);
        EXPECT_EQ(report["level"], 1);
        EXPECT_EQ(report["firstSeed"], 1);
        EXPECT_EQ(report["passed"], sound);
        EXPECT_EQ(report["checks"].size(), 16u);
        EXPECT_EQ(report["findings"].size(), sound ? 0u : 1u);
        for (const auto &check : report["checks"])
            EXPECT_TRUE(check["status"] == "passed" || !check["findings"].empty() || check.contains("death"))
                << check.dump();

        const std::string xml = readText(folder + "/r.xml");
        EXPECT_EQ(count(xml, "<testcase "), 16u);
        EXPECT_EQ(count(xml, "<failure "), failures) << xml.substr(0, 2000);
        if (randomFails) {
            EXPECT_NE(xml.find("--check random --seed "), std::string::npos);
        }
        if (std::string(XMLLINT).empty()) continue;
        const std::string check = quoted(XMLLINT) + " --noout --schema " + quoted(JUNIT_XSD) + " " +
                                  quoted(folder + "/r.xml") + " 2>" + quoted(folder + "/lint.txt");
        EXPECT_EQ(std::system(check.c_str()), 0) << readText(folder + "/lint.txt");
    }
}

// What the command line gives is checked before any check runs, at its
// limits and one past them: exit status 2, one message, no report.
TEST(ValidateCommand, RefusesOptionsPastTheirLimits) {
    const std::string folder = freshFolder();
    const struct {
        std::vector<std::string> args;
        const char *mention;
    } refused[] = {
        {{"--level", "0"}, "--level"},
        {{"--level", "11"}, "--level"},
        {{"--level", "x"}, "--level"},
        {{"--call-timeout", "-1"}, "--call-timeout"},
        {{"--call-timeout", "3601"}, "--call-timeout"},
        {{"--call-timeout", "nan"}, "--call-timeout"},
        {{"--report", "xml=r.xml"}, "json=FILE or junit=FILE"},
        {{"--report", "json="}, "json=FILE or junit=FILE"},
        {{"--report", "json"}, "json=FILE or junit=FILE"},
        {{"--report", "json=a", "--report", "json=b"}, "twice"},
        {{"--report", "json=a", "--report", "junit=a"}, "cannot both go to"},
        {{"--report", "json=" + std::string(5000, 'a')}, "(5000 bytes)"},
        {{"--seconds", "1e7"}, "--seconds"},
        {{"--shrink-seconds", "-1"}, "--shrink-seconds"},
        {{"--shrink-seconds", "3601"}, "--shrink-seconds"},
        {{"--shrink-to", std::string(5000, 'a')}, "(5000 bytes)"},
    };
    for (const auto &c : refused) {
        std::vector<std::string> args{"validate", SOUND_TOOL, "--check", "load"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran run = toolhost(args, folder);
        EXPECT_EQ(run.status, 2) << c.mention << ": " << run.out << run.err;
        EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
        EXPECT_LT(run.err.size(), 400u) << run.err;
        EXPECT_FALSE(exists(folder + "/a")) << c.mention;
    }
    for (const std::vector<std::string> &limit : {std::vector<std::string>{"--level", "1"},
                                                  {"--level", "10"},
                                                  {"--call-timeout", "0"},
                                                  {"--call-timeout", "3600"},
                                                  {"--shrink-seconds", "3600"}}) {
        std::vector<std::string> args{"validate", SOUND_TOOL, "--check", "load"};
        args.insert(args.end(), limit.begin(), limit.end());
        const Ran run = toolhost(args, folder);
        EXPECT_EQ(run.status, 0) << limit[0] << " " << limit[1] << ": " << run.err;
    }
}

// A module that passes, validated with no options at all, exits 0.
TEST(ValidateCommand, ASoundModuleWithNoOptionsExitsZero) {
    const Ran run = toolhost({"validate", SOUND_TOOL}, freshFolder());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("at level 5"), std::string::npos) << run.out;
}

// A panel title that is not UTF-8 is shown with replacement characters in
// run's JSON, as in its text and in the studio.
TEST(ValidateCommand, RunJsonShowsATitleThatIsNotUtf8) {
    const std::string folder = freshFolder();
    writeText(folder + "/case.json",
              std::string(R"({"module": ")") + BROKEN_LABEL_BYTES + R"(", "steps": [{"do": "activate"}]})");
    const Ran run = toolhost({"run", "case.json", "--json"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["panel"]["title"], "Broken \xef\xbf\xbd\xef\xbf\xbd") << run.out;
}

// A failing random sequence of 200 steps is shrunk to the steps that
// matter, written beside the report, and --replay plays it to the same
// finding.
TEST(ValidateCommand, ShrinksAFailingSequenceThatReplaysToTheSameFinding) {
    const std::string folder = freshFolder();
    const struct {
        const char *module;
        const char *rule;
    } cases[] = {{BROKEN_KEYS_NAN, "(in move)"}, {BROKEN_CRASHES, "(in move)"}};
    for (const auto &c : cases) {
        const Ran run = toolhost({"validate", c.module, "--check", "random", "--seed", "1", "--sequences", "1",
                                  "--report", "json=r.json", "--call-timeout", callLimit, "--shrink-seconds", "300"},
                                 folder);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const std::size_t shrunk = run.out.find("shrunk from ");
        ASSERT_NE(shrunk, std::string::npos) << run.out;
        int before = 0, after = 0;
        ASSERT_EQ(std::sscanf(run.out.c_str() + shrunk, "shrunk from %d steps to %d", &before, &after), 2);
        EXPECT_GE(before, 150) << run.out;
        EXPECT_GE(after, 1);
        EXPECT_LE(after, 5) << run.out;

        const nlohmann::json sequence = nlohmann::json::parse(readText(folder + "/r.sequence.json"));
        EXPECT_EQ(sequence["kept"].size(), static_cast<std::size_t>(after));
        const Ran replay = toolhost({"validate", c.module, "--replay", "r.sequence.json", "--call-timeout", callLimit}, folder);
        EXPECT_EQ(replay.status, 1) << replay.out;
        EXPECT_NE(replay.out.find(c.rule), std::string::npos) << replay.out;
        EXPECT_NE(replay.out.find(sequence["finding"].get<std::string>()), std::string::npos) << replay.out;
    }
}

// A sequence file is a stranger's input: anything that is not one gets
// exit status 2 and what is wrong, at the limits and one past them.
TEST(ValidateCommand, RefusesABrokenSequenceFile) {
    const std::string folder = freshFolder();
    const std::string head = R"({"format": "toolhost-validate-sequence", "version": 1, )";
    const struct {
        std::string text;
        const char *mention;
    } refused[] = {
        {"", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"format": "other", "version": 1, "seed": 1, "maxSteps": 10, "kept": []})", "not a sequence file"},
        {head + R"("maxSteps": 10, "kept": []})", "\"seed\" is missing"},
        {head + R"("seed": -1, "maxSteps": 10, "kept": []})", "\"seed\" must be"},
        {head + R"("seed": 1, "maxSteps": 2, "kept": []})", "\"maxSteps\" must be"},
        {head + R"("seed": 1, "maxSteps": 100001, "kept": []})", "\"maxSteps\" must be"},
        {head + R"("seed": 1, "maxSteps": 10, "kept": [3, 3]})", "rising"},
        {head + R"("seed": 1, "maxSteps": 10, "kept": [1e300]})", "rising"},
        {head + R"("seed": 1, "maxSteps": 10, "kept": [60]})", "past the sequence's"},
        {head + R"("seed": 1, "maxSteps": 10, "kept": [)" + std::string(5 << 20, ' ') + "]}", "too large"},
    };
    for (const auto &c : refused) {
        writeText(folder + "/s.json", c.text);
        const Ran run = toolhost({"validate", SOUND_TOOL, "--replay", "s.json"}, folder);
        EXPECT_EQ(run.status, 2) << c.mention << ": " << run.out << run.err;
        EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
        EXPECT_LT(run.err.size(), 400u);
    }
    writeText(folder + "/s.json", head + R"("seed": 18446744073709551615, "maxSteps": 100000, "kept": [0, 1, 2]})");
    EXPECT_EQ(toolhost({"validate", SOUND_TOOL, "--replay", "s.json"}, folder).status, 0);
}
