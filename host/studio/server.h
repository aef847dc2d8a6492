// server.h: the studio's web server: the page and its requests, on the
// loopback address only, each request carrying the session's token and
// addressed to a loopback name; and the live socket, /api/live, on which
// the page sends its steps as it takes them and the studio sends back each
// newest state (studio/live.h). Every connection has a deadline for each
// request and a budget of bytes, and only so many are open at once, so no
// client, however slow or malformed, ends the server or keeps it from the
// others.
#pragma once

#include "studio/studio.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace studio {

// 32 random hexadecimal digits from the system's random source.
std::string newToken();

// How far the clients of one server may go.
struct ServerLimits {
    // The request line and header fields of one request; more is refused
    // with 431 (a target longer than `targetBytes` with 414).
    std::size_t headerBytes = 64 * 1024;
    std::size_t targetBytes = 8 * 1024;
    // A request's body; a larger one is refused with 413.
    std::size_t bodyBytes = 64 * 1024;
    // The wait for the first byte of a request, on a new connection or
    // between the requests of a kept-alive one.
    std::chrono::milliseconds idleWait{2000};
    // From its first byte, the time the whole request may take to arrive.
    std::chrono::milliseconds requestTime{10000};
    // The time one answer may take to be written.
    std::chrono::milliseconds writeTime{10000};
    // The requests one connection may carry.
    int requestsPerConnection = 100;
    // The connections open at once. When all are taken, the oldest one that
    // has not yet sent a whole request with the token is closed to make
    // room; when every one has, the newcomer is answered 503. A live socket
    // counts as one.
    int openConnections = 1024;
    // The live socket (/api/live): a message may hold `bodyBytes`, a larger
    // one closes the socket; one that hears nothing from its page for
    // `liveIdle` is closed (it is pinged after half that, and a browser
    // answers pings by itself); past `liveWaiting` messages waiting to be
    // played the socket is not read until some are; past `liveUnsent`
    // answers its page has not taken it is closed.
    std::chrono::milliseconds liveIdle{30000};
    std::size_t liveWaiting = 256;
    std::size_t liveUnsent = 16;
};

class Server {
public:
    // The largest request body taken; a larger one is refused with 413.
    static constexpr std::size_t maxBodyBytes = ServerLimits{}.bodyBytes;
    // The connections open at once.
    static constexpr int maxOpenConnections = ServerLimits{}.openConnections;

    Server(Studio &studio, std::string token, ServerLimits limits = {});
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds 127.0.0.1 at `port`, or at a free port for 0, and gives the
    // port. Throws std::runtime_error when it cannot.
    int bind(int port);
    // Answers requests until stop() is called; returns at once when it
    // already was. Once it returns, the port takes no more connections.
    void run();
    // Safe from any thread, before run() or during it; returns once run()
    // has returned or when it never began.
    void stop();

    // http://127.0.0.1:PORT/?token=TOKEN
    std::string address() const;

    // `served` runs once, on the server's thread, just before the page
    // itself is first answered (a GET of the address with the token). Set
    // it before run().
    void whenPageServed(std::function<void()> served);

    // Answers `requests`, the bytes a client sent on one connection, as the
    // server answers a socket, and gives the bytes it would send back. For
    // the fuzz target and tests: no socket, the same handling.
    std::string respondTo(const std::string &requests);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace studio
