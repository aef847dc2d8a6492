// child.h: running a function in a forked child process, so that a crash
// or a hang in it ends the child and is reported, not the caller.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace process {

// How a child, or one request to a worker, ended.
struct Ending {
    enum class How {
        returned,  // the function returned
        threw,     // the function threw; `message` is the exception's text
        crashed,   // the child died: a signal, or an exit of its own
        timedOut,  // the child took longer than it was given and was killed
        untrusted, // the child sent bytes the parent will not take, and was killed
    };
    How how = How::crashed;
    // threw: what the exception said; crashed: "signal 11 (Segmentation
    // fault)" or "exit status 1"; timedOut: "no end after 2 s"; untrusted:
    // what was wrong with the bytes.
    std::string message;
    std::string mark;    // the last mark the child set; empty when it set none
    std::string payload; // what the child sent: all of it for runInChild, the reply for Worker::ask
};

// "returned", "threw", "crashed", "timed out", "untrusted".
const char *howWord(Ending::How how);

// What a function running in a child is given: a place to say where it is,
// kept where the parent reads it even after the child died without a word,
// and a way to send bytes back.
class Child {
public:
    Child(int fd, char *markPage) : fd_(fd), markPage_(markPage) {}
    // Where the child is now ("step 3 (move)"); a longer text is cut.
    void mark(std::string_view where);
    // Appends to what the parent receives. Returns false when the parent is
    // gone.
    bool send(std::string_view bytes);

private:
    int fd_;
    char *markPage_;
};

// The most text a mark keeps.
constexpr std::size_t markRoom = 1023;

struct Limits {
    unsigned timeoutSeconds = 0;             // 0: no limit
    std::size_t maxPayloadBytes = 16 << 20;  // more than this, and the child is not trusted
};

// Forks, runs `body` in the child with a fresh copy of this process, and
// waits for it. What the child sent before it died is kept. Throws
// std::runtime_error only when the child cannot be started.
Ending runInChild(const std::function<void(Child &)> &body, const Limits &limits);

} // namespace process
