// worker.h: a long-lived child process that answers requests, one at a
// time, so that state built once in the child (a scene, a loaded module)
// serves many requests, and a crash or hang in it still ends only the
// child.
//
// Requests and replies travel over a socket as frames: a 4-byte length
// (little-endian), then a kind byte ('R' a reply, 'E' the text of an
// exception the handler threw) and the bytes. The parent takes nothing
// from the child on trust: a frame longer than allowed, of an unknown kind,
// or bytes sent with no request waiting end the worker as untrusted.
#pragma once

#include "process/child.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace process {

class Worker {
public:
    // Runs in the child for each request; what it returns is the reply. An
    // exception is sent back as the request's failure, and the worker goes
    // on serving. Its captures are the child's own copy, taken at the fork:
    // state kept in them lives on in the child between requests.
    using Handler = std::function<std::string(const std::string &request, Child &child)>;

    // Forks the worker; it waits for the first request. Throws
    // std::runtime_error when it cannot be started. The worker ends with the
    // thread that started it, whatever ends that (SIGKILL of the process
    // too), so start it from a thread that lives as long as it is needed.
    explicit Worker(Handler handler, std::size_t maxReplyBytes = 64 << 20);
    // Ends the child: it is killed if it is still there.
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Sends `request` and waits for the reply, at most `timeoutSeconds` (0:
    // no limit). Returned: `payload` is the reply. Threw: the handler threw;
    // the worker serves on. Crashed, timed out or untrusted: the worker has
    // ended (and was killed if need be); `mark` is where it was. Asking an
    // ended worker answers crashed at once.
    Ending ask(const std::string &request, unsigned timeoutSeconds);

    bool alive() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    struct Page;
    std::unique_ptr<Page> page_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::size_t maxReplyBytes_;
    std::string death_; // how it ended, once it has

    Ending ended(Ending::How how, std::string message, bool kill);
};

} // namespace process
