// internal.cpp: fork, sockets, reads with a deadline, and reaping.
#include "process/internal.h"

#include "process/child.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace process::internal {

namespace {

// Reads errno at the moment it is called, so it must come straight after the failing call and
// before anything else that can change errno.
[[noreturn]] void failed(const char *what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

} // namespace

SharedPage::SharedPage() {
    // The mapping is anonymous and shared, made before the fork, so parent and child keep the same
    // bytes and the parent still sees what the child wrote after the child is gone.
    void *page = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        failed("mmap");
    page_ = static_cast<char *>(page);
    // A child that dies before marking or ending leaves an empty mark and an end byte that is
    // neither 'R' nor 'T', which the caller reads as a crash.
    page_[0] = '\0';
    page_[endAt] = '\0';
}

SharedPage::~SharedPage() { munmap(page_, size); }

// The mark takes bytes 0 to 1023 (markRoom 1023 plus its terminator), just below the end byte at
// endAt 1024.
std::string SharedPage::markText() const { return std::string(page_, strnlen(page_, markRoom)); }

void SharedPage::setEnd(char how, std::string_view message) {
    // The message starts at 1025; n is capped at 4096 - 1025 - 1 = 3070, so its terminator lands
    // at most on the page's last byte, 4095.
    const std::size_t n = std::min(message.size(), size - messageAt - 1);
    std::memcpy(page_ + messageAt, message.data(), n);
    page_[messageAt + n] = '\0';
    // The end byte is written after the message and its terminator, so a 'T' always has its text
    // in place.
    page_[endAt] = how;
}

std::string SharedPage::endMessage() const {
    return std::string(page_ + messageAt, strnlen(page_ + messageAt, size - messageAt - 1));
}

void socketPair(int fds[2]) {
    // SOCK_CLOEXEC keeps both ends out of any program a later exec starts.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        failed("socketpair");
}

pid_t forkChild() {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        failed("fork");
    return pid;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A send may take only part of the bytes; the loop sends the rest, and a return of 0
        // counts as a gone peer.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Read readSome(int fd, std::string &into, std::size_t room, bool bounded, Clock::time_point deadline) {
    for (;;) {
        // A deadline already past still takes what is there.
        int wait = -1;
        long long left = 0;
        if (bounded) {
            // Rounding up keeps 0.3 ms left from becoming a 0 ms poll that would time out early; a
            // past deadline clamps to 0 (poll returns at once), and the 60 s cap keeps the value
            // an int, the loop polling again while time is left.
            left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Read::failed;
        if (ready == 0) {
            // A timeout is only when no time was left before this poll; with time left an empty
            // poll just loops.
            if (bounded && left <= 0)
                return Read::timedOut;
            continue;
        }
        char buffer[65536];
        // A room of 0 still reads one byte, so a caller that asks for room + 1 can see that too
        // much was sent.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, std::max<std::size_t>(room, 1)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == ECONNRESET ? Read::end : Read::failed;
        if (n == 0)
            return Read::end;
        into.append(buffer, static_cast<std::size_t>(n));
        return Read::data;
    }
}

int reap(pid_t pid, bool kill) {
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    // Retries when a signal interrupts; on any other waitpid error the status stays 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int reapBy(pid_t pid, bool bounded, Clock::time_point deadline, bool &timedOut) {
    // Sleeps double from 100 µs (100, 200, ..., 6400) and then stay at 10 ms.
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // Any waitpid error but EINTR, such as no such child, returns at once with status 0.
        if (done == pid || (done < 0 && errno != EINTR))
            return status;
        if (bounded && Clock::now() >= deadline) {
            timedOut = true;
            return reap(pid, true);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10'000));
    }
}

std::string deathOf(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // strsignal may give no name, hence "unknown".
        const char *name = strsignal(sig);
        return "signal " + std::to_string(sig) + " (" + (name ? name : "unknown") + ")";
    }
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    // Neither signalled nor exited: the raw status is given.
    return "wait status " + std::to_string(status);
}

std::string noEndAfter(unsigned seconds) { return "no end after " + std::to_string(seconds) + " s"; }

} // namespace process::internal
