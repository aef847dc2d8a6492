// live_client.cpp: the live socket's client, on Beast's synchronous
// WebSocket stream.
#include "live_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <stdexcept>

namespace testhttp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The stream's calls are synchronous, so `io` is never run. `buffer` is reused by every receive.
struct LiveClient::Impl {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;
};

// Connects only to the loopback. The handshake is tried only if the connect succeeded, so `ec`
// holds whichever step failed.
LiveClient::LiveClient(int port, const std::string &target) : impl_(std::make_unique<Impl>()) {
    boost::system::error_code ec;
    beast::get_lowest_layer(impl_->ws)
        .connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    if (!ec)
        impl_->ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
    if (ec)
        throw std::runtime_error("cannot open the live socket: " + ec.message());
    // Every write after this is sent as a text frame.
    impl_->ws.text(true);
}

LiveClient::~LiveClient() {
    boost::system::error_code ignored;
    // The close error is ignored, so a socket the server already closed doesn't make the
    // destructor fail.
    impl_->ws.close(websocket::close_code::normal, ignored);
}

// Without an error_code, a failed write throws boost::system::system_error.
void LiveClient::send(const std::string &text) { impl_->ws.write(asio::buffer(text)); }

std::optional<std::string> LiveClient::receive() {
    boost::system::error_code ec;
    // Clearing first makes each call return one whole message, since read gathers all of its
    // frames.
    impl_->buffer.clear();
    impl_->ws.read(impl_->buffer, ec);
    if (ec)
        return std::nullopt;
    return beast::buffers_to_string(impl_->buffer.data());
}

} // namespace testhttp
