// http_client.cpp: each request's connect, write and read run on the
// client's own io_context with the stream's expiry as the timeout.
#include "http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <strings.h>

namespace testhttp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Fields are checked in the order the parser gave them, so a repeated header answers with its
// first value; a header that is present but empty also gives "".
std::string Response::get_header_value(const std::string &name) const {
    for (const auto &[field, value] : headers)
        if (strcasecmp(field.c_str(), name.c_str()) == 0)
            return value;
    return "";
}

// One io_context serves every request; each call runs it until its handlers finish. While a kept
// connection is open, `stream` holds it and `buffer` holds any bytes read past the last response.
struct Client::Impl {
    std::string host;
    int port;
    std::chrono::milliseconds timeout{20000};
    bool keepAlive = false;
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;

    // Replaces any earlier stream with a new one. `host` must be a literal IP address, since
    // make_address throws on a name. Clearing `buffer` drops bytes that belonged to the old
    // connection.
    bool connect() {
        stream.emplace(io);
        buffer.clear();
        boost::system::error_code failed;
        stream->expires_after(timeout);
        stream->async_connect(tcp::endpoint(asio::ip::make_address(host), static_cast<unsigned short>(port)),
                              [&](boost::system::error_code ec) { failed = ec; });
        // An io_context whose run() has returned stays stopped; without restart the second
        // request's run() would return at once and never call its handler.
        io.restart();
        io.run();
        return !failed;
    }

    // The read is started from inside the write's handler, so a single run() drives both. The one
    // expiry set here bounds the write and the read together, and `failed` keeps the first error
    // from either.
    Result exchange(http::request<http::string_body> &request) {
        boost::system::error_code failed;
        http::response_parser<http::string_body> parser;
        // Raises the parser's default body cap to 2^32 bytes, 4 GiB.
        parser.body_limit(std::uint64_t(1) << 32);
        stream->expires_after(timeout);
        http::async_write(*stream, request, [&](boost::system::error_code ec, std::size_t) {
            if (ec) {
                failed = ec;
                return;
            }
            http::async_read(*stream, buffer, parser, [&](boost::system::error_code read, std::size_t) { failed = read; });
        });
        io.restart();
        io.run();
        if (failed)
            return std::nullopt;
        Response response;
        response.status = static_cast<int>(parser.get().result_int());
        for (const auto &field : parser.get())
            response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        response.body = std::move(parser.get().body());
        // The connection is kept only when both sides want it: the client asked for keep-alive and
        // the response did not say close. Otherwise the next send connects again.
        if (!keepAlive || !parser.get().keep_alive())
            stream.reset();
        return response;
    }

    Result send(http::verb method, const std::string &target, const std::string *body, const std::string &type,
                const Headers &headers) {
        // 11 is HTTP/1.1. Host is set before the caller's headers, so a caller's Host or
        // Content-Length replaces the one set here.
        http::request<http::string_body> request(method, target, 11);
        request.set(http::field::host, host + ":" + std::to_string(port));
        request.keep_alive(keepAlive);
        if (body) {
            request.set(http::field::content_type, type);
            request.body() = *body;
            request.prepare_payload();
        }
        for (const auto &[name, value] : headers)
            request.set(name, value);
        // A kept connection the server has since closed gets one more try
        // on a new one.
        const bool reused = stream.has_value();
        if (!stream && !connect())
            return std::nullopt;
        if (Result answer = exchange(request))
            return answer;
        // Drops the failed connection so the next call starts a new one. A connection opened by
        // this call gets no second try.
        stream.reset();
        if (reused && connect())
            return exchange(request);
        return std::nullopt;
    }
};

Client::Client(std::string host, int port) : impl_(std::make_unique<Impl>()) {
    impl_->host = std::move(host);
    impl_->port = port;
}

Client::~Client() = default;

void Client::set_read_timeout(int seconds, int microseconds) {
    // Microseconds are truncated to whole milliseconds: (2, 1500) gives 2001 ms, and (0, 999)
    // gives 0 ms.
    impl_->timeout = std::chrono::milliseconds(seconds * 1000 + microseconds / 1000);
}

// With false, an open kept connection is dropped after the next response.
void Client::set_keep_alive(bool keep) { impl_->keepAlive = keep; }

Result Client::Get(const std::string &target, const Headers &headers) {
    return impl_->send(http::verb::get, target, nullptr, "", headers);
}

Result Client::Post(const std::string &target, const std::string &body, const std::string &type,
                    const Headers &headers) {
    return impl_->send(http::verb::post, target, &body, type, headers);
}

// Sends no body and no extra headers.
Result Client::Delete(const std::string &target) { return impl_->send(http::verb::delete_, target, nullptr, "", {}); }

} // namespace testhttp
