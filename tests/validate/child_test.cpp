// Checks run in child processes: whatever the body does, the parent gets
// an outcome that says what happened and where.
#include "validate/child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using validate::ChildOutcome;
using validate::Reporter;
using validate::runInChild;
using Status = ChildOutcome::Status;

TEST(RunInChild, TellsHowTheChildEnded) {
    struct Case {
        const char *what;
        void (*body)(Reporter &);
        Status status;
        const char *lastStep;
    };
    const Case cases[] = {
        {"every rule held", [](Reporter &r) { r.at("step 1 (down)"); }, Status::passed, "after the last step"},
        {"a rule broken", [](Reporter &r) { r.broken("cube Position.X: NaN"); }, Status::failed, "after the last step"},
        {"the body threw", [](Reporter &) { throw std::runtime_error("no such scene"); }, Status::error, ""},
        {"the module crashed",
         [](Reporter &r) {
             // The step is recorded before the abort, so the crash is pinned to step 3.
             r.at("step 3 (move)");
             std::abort();
         },
         Status::crashed, "step 3 (move)"},
        {"the module hung",
         [](Reporter &r) {
             r.at("step 9 (up)");
             for (volatile bool forever = true; forever;) {
             }
         },
         Status::timedOut, "step 9 (up)"},
    };
    for (const Case &c : cases) {
        // The second argument bounds the child's run; nothing else ends the hanging body.
        const ChildOutcome outcome = runInChild(c.body, 2);
        EXPECT_EQ(outcome.status, c.status) << c.what << ": " << validate::statusWord(outcome.status);
        // lastStep is matched as a prefix, so the empty expectation in the error case accepts any
        // step.
        EXPECT_EQ(outcome.lastStep.rfind(c.lastStep, 0), 0u) << c.what << ": " << outcome.lastStep;
    }
}

TEST(RunInChild, NamesTheSignalThatEndedIt) {
    const ChildOutcome outcome = runInChild([](Reporter &) { std::abort(); }, 0);
    ASSERT_EQ(outcome.status, Status::crashed);
    // abort raises SIGABRT, signal 6 on POSIX systems, and the death text starts with its number.
    EXPECT_EQ(outcome.death.rfind("signal 6", 0), 0u) << outcome.death;
}

TEST(RunInChild, KeepsTheFirstFindingsAndCountsThemAll) {
    const ChildOutcome outcome = runInChild(
        [](Reporter &r) {
            r.note("12 controls");
            // Twenty-five findings exceed the twenty kept: findingCount still counts all of them,
            // and a newline inside a finding becomes a space, while notes are kept apart from
            // findings.
            for (int i = 0; i < 25; ++i) r.broken("finding " + std::to_string(i) + "\nsecond line");
        },
        0);
    EXPECT_EQ(outcome.status, Status::failed);
    EXPECT_EQ(outcome.findingCount, 25);
    ASSERT_EQ(outcome.findings.size(), 20u);
    EXPECT_EQ(outcome.findings[0], "finding 0 second line");
    EXPECT_EQ(outcome.notes, std::vector<std::string>{"12 controls"});
}
