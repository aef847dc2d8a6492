// internal.h: what the one-shot child and the worker share: the shared
// page a child marks, waiting for a child and naming its death, and whole
// writes and deadline-bound reads on a socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace process::internal {

using Clock = std::chrono::steady_clock;

// A page shared between parent and child: the child's mark, and how its
// function ended ('R' returned, 'T' threw and the exception's text), which
// the parent reads once the child has ended.
class SharedPage {
public:
    SharedPage(); // throws std::runtime_error
    ~SharedPage();
    SharedPage(const SharedPage &) = delete;
    SharedPage &operator=(const SharedPage &) = delete;
    char *mark() { return page_; }
    std::string markText() const;
    void setEnd(char how, std::string_view message);
    char end() const { return page_[endAt]; }
    std::string endMessage() const;

private:
    static constexpr std::size_t size = 4096, endAt = 1024, messageAt = endAt + 1;
    char *page_;
};

// A connected pair of stream sockets (written with MSG_NOSIGNAL: a dead
// peer is an error, not a SIGPIPE). Throws std::runtime_error.
void socketPair(int fds[2]);

// Forks after flushing stdio, so nothing buffered is written twice.
// Throws std::runtime_error.
pid_t forkChild();

// Writes all of `bytes`; false when the peer is gone.
bool writeAll(int fd, std::string_view bytes);

enum class Read { data, end, timedOut, failed };
// Reads what is there, waiting until `deadline` (none when `bounded` is
// false); appends to `into` at most `room` bytes.
Read readSome(int fd, std::string &into, std::size_t room, bool bounded, Clock::time_point deadline);

// Waits for the child (after killing it when `kill` is set) and gives its
// wait status.
int reap(pid_t pid, bool kill);
// Waits for a child that closed its end and should be ending, until the
// deadline (none when `bounded` is false); then kills it and sets
// `timedOut`.
int reapBy(pid_t pid, bool bounded, Clock::time_point deadline, bool &timedOut);

// "signal 11 (Segmentation fault)", "exit status 1".
std::string deathOf(int status);

// "no end after 2 s".
std::string noEndAfter(unsigned seconds);

} // namespace process::internal
