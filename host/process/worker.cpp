// worker.cpp: the worker's serving loop in the child, and the parent's
// side of each request.
#include "process/worker.h"

#include "process/internal.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdio>

namespace process {

using namespace internal;

struct Worker::Page {
    SharedPage shared;
};

namespace {

constexpr std::size_t headerBytes = 4;

std::string frame(char kind, const std::string &bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size() + 1);
    std::string out;
    out.reserve(headerBytes + n);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xff);
    out += kind;
    out += bytes;
    return out;
}

std::uint32_t frameLength(const std::string &header) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(header[static_cast<std::size_t>(i)]);
    return n;
}

// Reads exactly `count` more bytes into `into`.
Read readExactly(int fd, std::string &into, std::size_t count, bool bounded, Clock::time_point deadline) {
    const std::size_t want = into.size() + count;
    while (into.size() < want) {
        const Read read = readSome(fd, into, want - into.size(), bounded, deadline);
        if (read != Read::data)
            return read;
    }
    return Read::data;
}

// Closes every inherited descriptor but the standard three and `keep`,
// which becomes descriptor 3: a long-lived child must not hold the
// parent's listening socket or its connections open.
int keepOnly(int keep) {
    if (keep != 3) {
        if (dup2(keep, 3) < 0)
            _exit(127);
        keep = 3;
    }
    close_range(4, ~0U, 0);
    return keep;
}

[[noreturn]] void serve(const Worker::Handler &handler, int fd, char *markPage) {
    fd = keepOnly(fd);
    Child child(fd, markPage);
    for (;;) {
        std::string request;
        if (readExactly(fd, request, headerBytes, false, {}) != Read::data)
            break;
        const std::uint32_t n = frameLength(request);
        request.clear();
        if (n == 0 || readExactly(fd, request, n, false, {}) != Read::data)
            break;
        request.erase(0, 1); // the kind: the parent sends requests only
        std::string reply;
        char kind = 'R';
        try {
            child.mark("");
            reply = handler(request, child);
        } catch (const std::exception &e) {
            kind = 'E';
            reply = e.what();
        } catch (...) {
            kind = 'E';
            reply = "an exception of an unknown type";
        }
        if (!writeAll(fd, frame(kind, reply)))
            break;
    }
    std::fflush(nullptr);
    _exit(0);
}

} // namespace

Worker::Worker(Handler handler, std::size_t maxReplyBytes)
    : page_(std::make_unique<Page>()), maxReplyBytes_(maxReplyBytes) {
    int fds[2];
    socketPair(fds);
    const pid_t owner = getpid();
    try {
        pid_ = forkChild();
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    if (pid_ == 0) {
        // The worker ends with the process that started it, however that
        // ends (even by SIGKILL, mid-request): the kernel kills it when the
        // thread that started it is gone, and it ends at once when that
        // happened before it could ask.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != owner)
            _exit(0);
        close(fds[0]);
        serve(handler, fds[1], page_->shared.mark());
    }
    close(fds[1]);
    fd_ = fds[0];
}

Worker::~Worker() {
    if (fd_ >= 0)
        close(fd_);
    if (pid_ > 0)
        reap(pid_, true);
}

Ending Worker::ended(Ending::How how, std::string message, bool kill) {
    Ending ending;
    close(fd_);
    fd_ = -1;
    // A child whose socket ended is ending: it is given a moment to be
    // gone before it is killed, so that its own death is the one named.
    bool slow = false;
    const int status = kill ? reap(pid_, true) : reapBy(pid_, true, Clock::now() + std::chrono::seconds(2), slow);
    pid_ = -1;
    ending.how = how;
    ending.message = how == Ending::How::crashed && message.empty() ? deathOf(status) : std::move(message);
    ending.mark = page_->shared.markText();
    death_ = ending.message;
    return ending;
}

Ending Worker::ask(const std::string &request, unsigned timeoutSeconds) {
    if (!alive()) {
        Ending ending;
        ending.message = "the worker has ended: " + death_;
        return ending;
    }
    const bool bounded = timeoutSeconds > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);

    // Bytes waiting before a request is sent were sent unasked. Reading
    // with a deadline already past only takes what is there.
    std::string unasked;
    const Read early = readSome(fd_, unasked, 1, true, Clock::now());
    if (early == Read::data)
        return ended(Ending::How::untrusted, "it sent bytes no request asked for", true);
    if (early == Read::end || early == Read::failed)
        return ended(Ending::How::crashed, "", false);

    if (!writeAll(fd_, frame('Q', request)))
        return ended(Ending::How::crashed, "", false);

    std::string header;
    Read read = readExactly(fd_, header, headerBytes, bounded, deadline);
    if (read == Read::timedOut)
        return ended(Ending::How::timedOut, noEndAfter(timeoutSeconds), true);
    if (read != Read::data)
        return ended(Ending::How::crashed, "", false);
    const std::uint32_t n = frameLength(header);
    if (n == 0 || n - 1 > maxReplyBytes_)
        return ended(Ending::How::untrusted,
                     "it sent a frame of " + std::to_string(n) + " bytes; at most " +
                         std::to_string(maxReplyBytes_ + 1) + " are allowed",
                     true);
    std::string body;
    read = readExactly(fd_, body, n, bounded, deadline);
    if (read == Read::timedOut)
        return ended(Ending::How::timedOut, noEndAfter(timeoutSeconds), true);
    if (read != Read::data)
        return ended(Ending::How::crashed, "", false);
    if (body[0] != 'R' && body[0] != 'E')
        return ended(Ending::How::untrusted, "it sent a frame of an unknown kind", true);

    Ending ending;
    ending.how = body[0] == 'R' ? Ending::How::returned : Ending::How::threw;
    (body[0] == 'R' ? ending.payload : ending.message) = body.substr(1);
    ending.mark = page_->shared.markText();
    return ending;
}

} // namespace process
