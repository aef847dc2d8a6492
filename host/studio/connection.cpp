// connection.cpp: poll() with what is left of a deadline before every read
// and write, so neither a slow sender nor a slow reader holds a connection
// longer than its limits.
#include "studio/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace studio {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or `deadline` passes.
bool readyBy(int fd, short events, Clock::time_point deadline) {
    // Each pass recomputes what is left of the deadline, so a poll cut short by a signal waits
    // only for the remainder.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        // A single poll waits at most 60 seconds; a longer deadline is covered by looping, and a
        // timeout (n = 0) loops back to find no time left.
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60 * 1000)));
        // A hang-up or error also counts as ready, so the caller's recv or send meets the end or
        // the error itself instead of waiting out the deadline.
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

void addressOf(int fd, bool remote, std::string &ip, int &port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = remote ? getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length)
                           : getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ip.clear();
    // ip and port are cleared first, so a failed lookup or an address family other than IPv4 and
    // IPv6 yields "" and 0.
    port = 0;
    if (got != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

} // namespace

SocketConnection::SocketConnection(int fd, ConnectionLimits limits) : fd_(fd), limits_(limits) {}

bool SocketConnection::waitForRequest() {
    if (!readyBy(fd_, POLLIN, Clock::now() + limits_.idleWait))
        return false;
    // A client that closed has nothing more to ask.
    char byte = 0;
    // MSG_PEEK leaves the byte in the socket for the request parser; recv gives 0 when the client
    // closed in order, and MSG_DONTWAIT keeps the peek from blocking.
    return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void SocketConnection::beginRequest() {
    // Must be called before each request is read: until then the budget is 0 and every read fails.
    budget_ = limits_.requestBytes;
    deadline_ = Clock::now() + limits_.requestTime;
}

// The deadline is the request's, set in beginRequest, not a fresh one per call.
bool SocketConnection::is_readable() const { return budget_ > 0 && readyBy(fd_, POLLIN, deadline_); }

bool SocketConnection::is_writable() const { return readyBy(fd_, POLLOUT, Clock::now() + limits_.writeTime); }

ssize_t SocketConnection::read(char *ptr, std::size_t size) {
    // Example: with 131072 bytes of budget, reads of 100000 and 31072 bytes spend it, and the next
    // read returns -1 without touching the socket.
    if (budget_ == 0 || !readyBy(fd_, POLLIN, deadline_))
        return -1;
    ssize_t n;
    do
        n = recv(fd_, ptr, std::min(size, budget_), 0);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        budget_ -= static_cast<std::size_t>(n);
    return n;
}

ssize_t SocketConnection::write(const char *ptr, std::size_t size) {
    // One deadline covers the whole answer, so a reader that takes a few bytes at a time cannot
    // stretch it by keeping each send short.
    const Clock::time_point deadline = Clock::now() + limits_.writeTime;
    std::size_t sent = 0;
    while (sent < size) {
        if (!readyBy(fd_, POLLOUT, deadline))
            return -1;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a send that
        // would block just goes back to waiting in readyBy.
        const ssize_t n = send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    // Reaching here means every byte went out, so the full size is reported.
    return static_cast<ssize_t>(size);
}

void SocketConnection::get_remote_ip_and_port(std::string &ip, int &port) const { addressOf(fd_, true, ip, port); }

void SocketConnection::get_local_ip_and_port(std::string &ip, int &port) const { addressOf(fd_, false, ip, port); }

MemoryConnection::MemoryConnection(std::string input, ConnectionLimits limits)
    : input_(std::move(input)), limits_(limits) {}

// True while unread input remains; the in-memory stream never times out.
bool MemoryConnection::waitForRequest() { return at_ < input_.size(); }

// Only the byte budget is reset; there is no deadline for in-memory input.
void MemoryConnection::beginRequest() { budget_ = limits_.requestBytes; }

bool MemoryConnection::is_readable() const { return budget_ > 0 && at_ < input_.size(); }

ssize_t MemoryConnection::read(char *ptr, std::size_t size) {
    if (budget_ == 0)
        return -1;
    // Reads are capped by the request budget as a socket's are; at the end of the input n is 0,
    // which reads as the stream's end.
    const std::size_t n = std::min({size, budget_, input_.size() - at_});
    std::memcpy(ptr, input_.data() + at_, n);
    at_ += n;
    budget_ -= n;
    return static_cast<ssize_t>(n);
}

ssize_t MemoryConnection::write(const char *ptr, std::size_t size) {
    // Everything is accepted and gathered in output_ for the caller to inspect.
    output_.append(ptr, size);
    return static_cast<ssize_t>(size);
}

void MemoryConnection::get_remote_ip_and_port(std::string &ip, int &port) const {
    ip = "127.0.0.1";
    port = 50000;
}

void MemoryConnection::get_local_ip_and_port(std::string &ip, int &port) const {
    ip = "127.0.0.1";
    port = 8080;
}

void closeGently(int fd) {
    // Shutting down the writing side first lets the client see the answer's end while the socket
    // is still read.
    shutdown(fd, SHUT_WR);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(500);
    char sink[4096];
    std::size_t dropped = 0;
    // Draining stops after 1 MiB or 500 milliseconds, whichever comes first, so a client that
    // keeps sending cannot hold the close open.
    while (dropped < 1024 * 1024 && readyBy(fd, POLLIN, deadline)) {
        const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        // Stops on the client's close (0) or a real error; EINTR and EAGAIN just go back to
        // polling.
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN)))
            break;
        if (n > 0)
            dropped += static_cast<std::size_t>(n);
    }
    close(fd);
}

} // namespace studio
