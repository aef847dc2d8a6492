// A long-lived worker child: it keeps its state between requests, goes on
// after a request that threw, and is reported (never trusted) when it dies,
// hangs or sends what no request asked for.
#include "process/worker.h"
#include "crash_text.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>

using process::Child;
using process::Ending;
using process::Worker;
using How = Ending::How;

namespace {

// A counter kept in the child. Requests: "add N" (answers the sum),
// "throw", "crash", "hang", and forged answers: "garbage", "huge frame",
// "unknown kind", "two answers".
Worker::Handler counter() {
    auto sum = std::make_shared<long>(0);
    return [sum](const std::string &request, Child &child) -> std::string {
        child.mark("request \"" + request + "\"");
        if (request.rfind("add ", 0) == 0)
            return std::to_string(*sum += std::stol(request.substr(4)));
        if (request == "throw")
            throw std::runtime_error("no such thing");
        if (request == "crash")
            std::raise(SIGSEGV);
        if (request == "hang")
            for (volatile bool forever = true; forever;) {
            }
        if (request == "garbage")
            child.send("garbage, not a frame");
        if (request == "huge frame")
            child.send(std::string("\xff\xff\xff\x7f", 4) + "R");
        if (request == "unknown kind")
            child.send(std::string("\x03\x00\x00\x00", 4) + "Xhi");
        // Two whole answers in one write: the second is there, unasked
        // for, as soon as the first is.
        if (request == "two answers")
            child.send(std::string("\x03\x00\x00\x00", 4) + "Rhi" + std::string("\x03\x00\x00\x00", 4) + "Rho");
        return "";
    };
}

} // namespace

TEST(Worker, KeepsItsStateBetweenRequestsAndGoesOnAfterAThrow) {
    Worker worker(counter());
    EXPECT_EQ(worker.ask("add 2", 5).payload, "2");
    EXPECT_EQ(worker.ask("add 40", 5).payload, "42");
    const Ending threw = worker.ask("throw", 5);
    EXPECT_EQ(threw.how, How::threw);
    EXPECT_EQ(threw.message, "no such thing");
    EXPECT_TRUE(worker.alive());
    const Ending after = worker.ask("add 1", 5);
    EXPECT_EQ(after.how, How::returned);
    EXPECT_EQ(after.payload, "43");
    EXPECT_EQ(worker.ask(std::string(1 << 20, ' ') + "x", 5).how, How::returned) << "a large request";
}

// However the worker ends, the parent gets the death and the mark, and
// the worker is gone: the next request is answered at once.
TEST(Worker, ReportsAWorkerThatDiesHangsOrSendsWhatItShouldNot) {
    const struct {
        const char *request;
        How how;
        const char *message; // found in the message
    } cases[] = {
        {"crash", How::crashed, segmentationFaultDeath},
        {"hang", How::timedOut, "no end after 1 s"},
        {"garbage", How::untrusted, "are allowed"},
        {"huge frame", How::untrusted, "a frame of 2147483647 bytes"},
        {"unknown kind", How::untrusted, "unknown kind"},
    };
    for (const auto &c : cases) {
        Worker worker(counter(), 1000);
        ASSERT_EQ(worker.ask("add 1", 5).payload, "1");
        // A hang is given a second; the rest end of themselves, a crash
        // after the sanitizer's report where there is one, which takes
        // seconds on a busy machine.
        const Ending ending = worker.ask(c.request, c.how == How::timedOut ? 1 : 60);
        EXPECT_EQ(ending.how, c.how) << c.request << ": " << process::howWord(ending.how) << " " << ending.message;
        EXPECT_NE(ending.message.find(c.message), std::string::npos) << c.request << ": " << ending.message;
        EXPECT_EQ(ending.mark, "request \"" + std::string(c.request) + "\"");
        EXPECT_FALSE(worker.alive()) << c.request;
        const Ending next = worker.ask("add 1", 5);
        EXPECT_EQ(next.how, How::crashed) << c.request;
        EXPECT_NE(next.message.find("the worker has ended"), std::string::npos) << next.message;
    }
}

TEST(Worker, AnAnswerNoRequestAskedForEndsTheWorker) {
    Worker worker(counter());
    EXPECT_EQ(worker.ask("two answers", 5).how, How::returned);
    const Ending next = worker.ask("add 1", 5);
    EXPECT_EQ(next.how, How::untrusted) << next.message;
    EXPECT_NE(next.message.find("no request asked for"), std::string::npos) << next.message;
}

// The worker lives long: it must not hold the parent's descriptors (a
// server's connections would never close).
// However the process that started it ends, SIGKILL too, its worker ends
// with it, even in the middle of a request that would never end.
TEST(Worker, EndsWhenTheProcessThatStartedItIsKilled) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        close(fds[0]);
        Worker worker(counter());
        const pid_t pid = worker.pid();
        (void)!write(fds[1], &pid, sizeof pid);
        worker.ask("hang", 0);
        _exit(0);
    }
    close(fds[1]);
    pid_t worker = 0;
    ASSERT_EQ(read(fds[0], &worker, sizeof worker), static_cast<ssize_t>(sizeof worker));
    close(fds[0]);
    const int watched = static_cast<int>(syscall(SYS_pidfd_open, worker, 0));
    ASSERT_GE(watched, 0) << "cannot watch the worker";
    kill(owner, SIGKILL);
    int status = 0;
    waitpid(owner, &status, 0);
    pollfd ended{watched, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, 10000), 1) << "the worker outlived the process that started it";
    close(watched);
}

TEST(Worker, HoldsNoneOfTheParentsDescriptors) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Worker worker(counter());
    ASSERT_EQ(worker.ask("add 1", 5).payload, "1");
    close(fds[1]);
    pollfd ended{fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&ended, 1, 5000), 1) << "the write end is still open in the worker";
    char byte = 0;
    EXPECT_EQ(read(fds[0], &byte, 1), 0);
    close(fds[0]);
}
