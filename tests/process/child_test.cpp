// A function run in a child: whatever it does, the parent learns how it
// ended, where it was, and what it sent before.
#include "process/child.h"
#include "crash_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <stdexcept>

using process::Child;
using process::Ending;
using How = Ending::How;

TEST(ForkedChild, TellsHowTheChildEnded) {
    struct Case {
        const char *what;
        void (*body)(Child &);
        How how;
        const char *message; // how the message begins
        const char *mark;
    };
    const Case cases[] = {
        {"it returned", [](Child &c) { c.mark("reading"); }, How::returned, "", "reading"},
        {"it threw", [](Child &) { throw std::runtime_error("no such scene"); }, How::threw, "no such scene", ""},
        {"a segmentation fault",
         [](Child &c) {
             c.mark("step 3 (move)");
             std::raise(SIGSEGV);
         },
         How::crashed, segmentationFaultDeath, "step 3 (move)"},
        {"an exit of its own", [](Child &) { _exit(1); }, How::crashed, "exit status 1", ""},
        {"it hung",
         [](Child &c) {
             c.mark("step 9 (up)");
             for (volatile bool forever = true; forever;) {
             }
         },
         How::timedOut, "no end after 1 s", "step 9 (up)"},
        {"it closed its socket and hung",
         [](Child &c) {
             for (int fd = 3; fd < 64; ++fd) close(fd);
             c.mark("after closing");
             for (volatile bool forever = true; forever;) {
             }
         },
         How::timedOut, "no end after 1 s", "after closing"},
    };
    for (const Case &c : cases) {
        // A hung child is given a second; one that ends may take its time
        // (a sanitizer's report of a fault takes seconds on a busy machine).
        process::Limits limits;
        limits.timeoutSeconds = c.how == How::timedOut ? 1 : 60;
        const Ending ending = process::runInChild(c.body, limits);
        EXPECT_EQ(ending.how, c.how) << c.what << ": " << process::howWord(ending.how) << " " << ending.message;
        EXPECT_EQ(ending.message.rfind(c.message, 0), 0u) << c.what << ": " << ending.message;
        EXPECT_EQ(ending.mark, c.mark) << c.what;
    }
}

TEST(ForkedChild, KeepsWhatTheChildSentBeforeItDied) {
    const Ending ending = process::runInChild(
        [](Child &c) {
            c.send("finding 1\n");
            c.send("finding 2\n");
            std::abort();
        },
        {});
    EXPECT_EQ(ending.how, How::crashed);
    EXPECT_EQ(ending.payload, "finding 1\nfinding 2\n");
    EXPECT_EQ(ending.message.rfind("signal 6", 0), 0u) << ending.message;
}

// A child that sends without end is stopped at the limit, not read into
// memory without bound; a long mark is cut, not overrun.
TEST(ForkedChild, TakesNoMoreThanItsLimits) {
    process::Limits limits;
    limits.maxPayloadBytes = 100'000;
    const Ending flood = process::runInChild(
        [](Child &c) {
            const std::string block(4096, 'x');
            while (c.send(block)) {
            }
        },
        limits);
    EXPECT_EQ(flood.how, How::untrusted);
    EXPECT_EQ(flood.payload.size(), limits.maxPayloadBytes);
    EXPECT_NE(flood.message.find("100000 bytes"), std::string::npos) << flood.message;

    const Ending longMark = process::runInChild([](Child &c) { c.mark(std::string(5000, 'm')); }, {});
    EXPECT_EQ(longMark.mark.size(), process::markRoom);
}
