// live_client.h: a WebSocket client of the studio's live socket for its
// bench, on Boost.Beast: connects, sends text messages and reads them back,
// one at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace testhttp {

class LiveClient {
public:
    // Opens ws://127.0.0.1:PORT`target`; throws std::runtime_error when the
    // upgrade is refused or the connection fails.
    LiveClient(int port, const std::string &target);
    ~LiveClient();
    LiveClient(const LiveClient &) = delete;
    LiveClient &operator=(const LiveClient &) = delete;

    void send(const std::string &text);
    // The next message, or nothing once the socket is closed.
    std::optional<std::string> receive();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testhttp
