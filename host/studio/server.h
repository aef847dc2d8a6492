// server.h: the studio's web server: the page and its requests, on the
// loopback address only, each request carrying the session's token and
// addressed to a loopback name. Every connection has a deadline for each
// request and a budget of bytes, and only so many are open at once, so no
// client, however slow or malformed, ends the server or keeps it from the
// others.
#pragma once

#include "studio/studio.h"

#include <cstddef>
#include <memory>
#include <string>

namespace studio {

// 32 random hexadecimal digits from the system's random source.
std::string newToken();

class Server {
public:
    // The largest request body taken; a larger one is refused with 413.
    static constexpr std::size_t maxBodyBytes = 64 * 1024;
    // The connections answered at once; one more is answered 503 and
    // closed.
    static constexpr int maxOpenConnections = 128;

    Server(Studio &studio, std::string token);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds 127.0.0.1 at `port`, or at a free port for 0, and gives the
    // port. Throws std::runtime_error when it cannot.
    int bind(int port);
    // Answers requests until stop() is called; returns at once when it
    // already was.
    void run();
    // Safe from any thread, before run() or during it; returns once run()
    // has returned or when it never began.
    void stop();

    // http://127.0.0.1:PORT/?token=TOKEN
    std::string address() const;

    // Answers `requests`, the bytes a client sent on one connection, as the
    // server answers a socket, and gives the bytes it would send back. For
    // the fuzz target and tests: no socket, the same handling.
    std::string respondTo(const std::string &requests);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace studio
