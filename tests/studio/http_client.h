// http_client.h: a small HTTP client for the studio's tests and bench, on
// Boost.Beast: one request at a time, a connection kept between requests
// when asked, and a read timeout.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testhttp {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
    int status = 0;
    std::string body;
    Headers headers;
    // The first field of that name (any case), or "".
    std::string get_header_value(const std::string &name) const;
};

// Nothing when no answer came (refused, closed, timed out).
using Result = std::optional<Response>;

class Client {
public:
    Client(std::string host, int port);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    void set_read_timeout(int seconds, int microseconds);
    // Keep the connection for the next request (default: one a request).
    void set_keep_alive(bool keep);

    // `headers` are sent as given, in place of the client's own (Host).
    Result Get(const std::string &target, const Headers &headers = {});
    Result Post(const std::string &target, const std::string &body, const std::string &type,
                const Headers &headers = {});
    Result Delete(const std::string &target);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testhttp
