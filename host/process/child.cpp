// child.cpp: fork, collect what the child sends until it ends, reap.
//
// The child's mark and how its function ended live in a page shared with
// the parent, so that both can be read even when the child dies without a
// word; what it sends comes through a socket.
#include "process/child.h"

#include "process/internal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace process {

using namespace internal;

const char *howWord(Ending::How how) {
    switch (how) {
    case Ending::How::returned: return "returned";
    case Ending::How::threw: return "threw";
    case Ending::How::crashed: return "crashed";
    case Ending::How::timedOut: return "timed out";
    case Ending::How::untrusted: return "untrusted";
    }
    return "?";
}

void Child::mark(std::string_view where) {
    const std::size_t n = std::min(where.size(), markRoom);
    std::memcpy(markPage_, where.data(), n);
    markPage_[n] = '\0';
}

bool Child::send(std::string_view bytes) { return writeAll(fd_, bytes); }

Ending runInChild(const std::function<void(Child &)> &body, const Limits &limits) {
    SharedPage page;
    int fds[2];
    socketPair(fds);
    pid_t pid = 0;
    try {
        pid = forkChild();
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    if (pid == 0) {
        close(fds[0]);
        Child child(fds[1], page.mark());
        try {
            body(child);
            page.setEnd('R', "");
        } catch (const std::exception &e) {
            page.setEnd('T', e.what());
        } catch (...) {
            page.setEnd('T', "an exception of an unknown type");
        }
        std::fflush(nullptr);
        _exit(0); // not exit(): the parent's atexit handlers and destructors are not the child's to run
    }
    close(fds[1]);

    Ending ending;
    const bool bounded = limits.timeoutSeconds > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.timeoutSeconds);
    Read read = Read::data;
    bool tooMuch = false;
    while (read == Read::data && !tooMuch) {
        const std::size_t room = limits.maxPayloadBytes - std::min(limits.maxPayloadBytes, ending.payload.size());
        read = readSome(fds[0], ending.payload, room + 1, bounded, deadline);
        tooMuch = ending.payload.size() > limits.maxPayloadBytes;
    }
    close(fds[0]);
    bool timedOut = read == Read::timedOut;
    const int status = read == Read::end ? reapBy(pid, bounded, deadline, timedOut) : reap(pid, true);

    ending.mark = page.markText();
    if (tooMuch) {
        ending.payload.resize(limits.maxPayloadBytes);
        ending.how = Ending::How::untrusted;
        ending.message = "sent more than the " + std::to_string(limits.maxPayloadBytes) + " bytes allowed";
    } else if (timedOut) {
        ending.how = Ending::How::timedOut;
        ending.message = noEndAfter(limits.timeoutSeconds);
    } else if (page.end() == 'R') {
        ending.how = Ending::How::returned;
    } else if (page.end() == 'T') {
        ending.how = Ending::How::threw;
        ending.message = page.endMessage();
    } else {
        ending.how = Ending::How::crashed;
        ending.message = read == Read::failed ? "its socket failed: " + deathOf(status) : deathOf(status);
    }
    return ending;
}

} // namespace process
