// server.cpp: the connections, on Boost.Beast over Asio, the one place the
// program includes them. One thread answers every connection: reading a
// request, checking it (request_checks.h) and writing its answer never
// wait on the session. The session's requests are played on a thread of
// their own, one at a time, and their answers handed back; the page's
// files are answered at once.
//
// The limits are the libraries' own settings: the header's bytes are the
// read buffer's largest size, the body's the parser's body limit, the
// deadlines the stream's expiry. Only the cap on open connections is kept
// here.
#include "studio/server.h"

#include "studio/request.h"
#include "studio/request_checks.h"
#include "studio/routes.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace studio {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

const char *loopback = "127.0.0.1";

// Every answer says these.
const std::pair<const char *, const char *> everyAnswer[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'"},
};

// A request whose header the parser refused: the status it gets.
Refusal malformed(const error_code &ec, std::string_view header, std::size_t bodyBytes) {
    if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding)
        return framingRefusal(header);
    if (ec == http::error::body_limit)
        return {413, "the request is too large: a body may hold " + std::to_string(bodyBytes) + " bytes"};
    return {400, "the request is malformed: " + ec.message()};
}

Request requestOf(const http::request<http::string_body> &message) {
    Request req;
    req.method = std::string(message.method_string());
    req.target = std::string(message.target());
    for (const auto &field : message)
        req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return req;
}

// The process may open a descriptor for each connection, and a client in
// the same process one more: room for both beside the rest.
void makeRoomForDescriptors(int connections) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    const rlim_t wanted = static_cast<rlim_t>(connections) * 2 + 256;
    if (files.rlim_cur >= wanted || files.rlim_cur == RLIM_INFINITY)
        return;
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
}

} // namespace

struct Server::Impl {
    Studio &studio;
    std::string token;
    ServerLimits limits;
    int port = 0;

    struct Open; // a socket connection, as the cap sees it
    std::list<std::weak_ptr<Open>> open; // oldest first; only the answering thread touches it

    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};
    // The session's requests, one at a time, off the answering thread. Gone
    // before `io`, so that none hands an answer to a context that is gone.
    asio::thread_pool session{1};

    std::function<void()> pageServed; // run once, before the page is first answered

    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    bool stopping = false;

    Impl(Studio &s, std::string t, ServerLimits l) : studio(s), token(std::move(t)), limits(l) {}

    void accept();
    void admit(tcp::socket socket);
};

// What the cap needs of a socket connection.
struct Server::Impl::Open {
    virtual ~Open() = default;
    virtual void evict() = 0;
    bool trusted = false; // it sent a whole request with the token
};

namespace {

template <class Stream> constexpr bool isSocket = std::is_same_v<Stream, beast::tcp_stream>;

// One connection's requests, in turn: wait for the first byte, read the
// header, check it, read the body, answer, and again, until the client
// closes, a limit is reached, or an error answer ends it.
template <class Stream>
class Connection : public Server::Impl::Open, public std::enable_shared_from_this<Connection<Stream>> {
public:
    Connection(Stream stream, Server::Impl &server)
        : stream_(std::move(stream)), server_(server), limits_(server.limits), buffer_(server.limits.headerBytes) {}

    void start() { waitForRequest(); }

    // Registered with the cap: `place` is its entry in the server's list.
    void enlist(std::list<std::weak_ptr<Server::Impl::Open>>::iterator place) {
        place_ = place;
        enlisted_ = true;
    }

    void evict() override {
        delist();
        if constexpr (isSocket<Stream>) {
            error_code ignored;
            stream_.socket().close(ignored);
        }
    }

    // There is no room: 503 at once, whatever the client sent.
    void refuseBusy() {
        Answer busy = errorAnswer(503, "the studio has too many connections open: try again");
        busy.headers.emplace_back("Retry-After", "1");
        write(busy, false);
    }

private:
    void delist() {
        if (enlisted_)
            server_.open.erase(place_);
        enlisted_ = false;
    }

    void expireAfter(std::chrono::milliseconds wait) {
        if constexpr (isSocket<Stream>)
            stream_.expires_after(wait);
    }

    void end() {
        delist();
        if constexpr (isSocket<Stream>) {
            error_code ignored;
            stream_.socket().close(ignored);
        } else {
            stream_.close();
        }
    }

    void waitForRequest() {
        if (served_ >= limits_.requestsPerConnection)
            return end();
        if (buffer_.size() > 0)
            return readHeader();
        expireAfter(limits_.idleWait);
        stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(4096, buffer_.max_size())),
                                [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                    if (ec || n == 0)
                                        return self->end();
                                    self->buffer_.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        expireAfter(limits_.requestTime);
        scanned_ = 0;
        findHeaderEnd();
    }

    // Reads until the blank line that ends the header, within the buffer's
    // largest size.
    void findHeaderEnd() {
        const std::string_view data(static_cast<const char *>(buffer_.data().data()), buffer_.size());
        const std::size_t end = data.find("\r\n\r\n", scanned_ > 3 ? scanned_ - 3 : 0);
        if (end != std::string_view::npos)
            return onHeader(end + 4);
        scanned_ = data.size();
        if (buffer_.size() >= buffer_.max_size())
            return refuse({431, "the request's header is too large: it may hold " +
                                    std::to_string(limits_.headerBytes) + " bytes"});
        stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(4096, buffer_.max_size() - buffer_.size())),
                                [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                    if (ec)
                                        return self->end();
                                    self->buffer_.commit(n);
                                    self->findHeaderEnd();
                                });
    }

    void onHeader(std::size_t n) {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
        parser_->body_limit(limits_.bodyBytes);
        const std::string header(static_cast<const char *>(buffer_.data().data()), n);
        buffer_.consume(n);
        error_code parsed;
        parser_->put(asio::buffer(header), parsed);
        if (!parsed && !parser_->is_header_done())
            parsed = http::error::partial_message;
        if (parsed)
            return refuse(malformed(parsed, header, limits_.bodyBytes));

        request_ = requestOf(parser_->get());
        if (request_.target.size() > limits_.targetBytes)
            return refuse({414, "the address is too long"});
        if (!readTarget(request_.target, request_))
            return refuse({400, "the request is malformed: its address is not UTF-8 or has a broken escape"});
        if (const std::optional<Refusal> refusal = refusalOf(request_, server_.token, limits_.bodyBytes))
            return refuse(*refusal);
        if (parser_->is_done())
            return answer();
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code ec, std::size_t) {
            if (ec == http::error::body_limit)
                return self->refuse({413, "the request is too large"});
            if (ec)
                return self->end();
            self->answer();
        });
    }

    void answer() {
        request_.body = std::move(parser_->get().body());
        trusted = true;
        keepAlive_ = parser_->get().keep_alive();
        if (std::optional<Answer> page = pageAnswer(request_, server_.token)) {
            if (request_.path == "/" && server_.pageServed)
                std::exchange(server_.pageServed, nullptr)();
            return write(*page, keepAlive_);
        }
        if constexpr (isSocket<Stream>) {
            asio::post(server_.session, [self = this->shared_from_this()] {
                Answer answer = sessionAnswer(self->server_.studio, self->request_);
                asio::post(self->stream_.get_executor(), [self, answer = std::move(answer)] {
                    self->write(answer, self->keepAlive_);
                });
            });
        } else {
            write(sessionAnswer(server_.studio, request_), keepAlive_);
        }
    }

    // An error answer ends its connection: a body it leaves unread would
    // otherwise be read as the next request.
    void refuse(const Refusal &refusal) { write(errorAnswer(refusal.status, refusal.message), false); }

    void write(const Answer &answer, bool keepAlive) {
        ++served_;
        keepAlive = keepAlive && answer.status < 400 && served_ < limits_.requestsPerConnection;
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(answer.status));
        for (const auto &[name, value] : everyAnswer)
            response_.set(name, value);
        for (const auto &[name, value] : answer.headers)
            response_.set(name, value);
        if (!answer.contentType.empty())
            response_.set(http::field::content_type, answer.contentType);
        response_.body() = answer.body;
        response_.keep_alive(keepAlive);
        response_.prepare_payload();
        if (request_.method == "HEAD")
            response_.body().clear();
        expireAfter(limits_.writeTime);
        http::async_write(stream_, response_,
                          [self = this->shared_from_this(), keepAlive](error_code ec, std::size_t) {
                              if (ec)
                                  return self->end();
                              if (keepAlive)
                                  return self->waitForRequest();
                              self->closeGently();
                          });
    }

    // Ends the connection so that the answer reaches the client: no more
    // writing, then whatever the client still sends is read and dropped for
    // a short while (closing with unread bytes would reset the connection
    // and could lose the answer), then it is closed.
    void closeGently() {
        if constexpr (isSocket<Stream>) {
            error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            buffer_.clear();
            expireAfter(std::chrono::milliseconds(500));
            drain(1024 * 1024);
        } else {
            end();
        }
    }

    void drain(std::size_t left) {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(4096, buffer_.max_size())),
                                [self = this->shared_from_this(), left](error_code ec, std::size_t n) {
                                    if (ec || n >= left)
                                        return self->end();
                                    self->drain(left - n);
                                });
    }

    Stream stream_;
    Server::Impl &server_;
    ServerLimits limits_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    http::response<http::string_body> response_;
    std::size_t scanned_ = 0; // the bytes of the buffer searched for the header's end
    int served_ = 0;
    bool keepAlive_ = false;
    bool enlisted_ = false;
    std::list<std::weak_ptr<Server::Impl::Open>>::iterator place_;
};

using SocketConnection = Connection<beast::tcp_stream>;
using MemoryConnection = Connection<beast::test::stream>;

} // namespace

void Server::Impl::accept() {
    acceptor.async_accept(io, [this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors, or the like: try again shortly, as
            // connections end.
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this](error_code waited) {
                if (!waited)
                    accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void Server::Impl::admit(tcp::socket socket) {
    // An answer goes out in more than one write (headers, then body): with
    // Nagle's algorithm the second would wait for the client's delayed
    // acknowledgement, some 40 ms, on every request after a connection's
    // first.
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<SocketConnection>(beast::tcp_stream(std::move(socket)), *this);
    if (open.size() >= static_cast<std::size_t>(limits.openConnections)) {
        std::shared_ptr<Open> stranger;
        for (const std::weak_ptr<Open> &entry : open)
            if (const std::shared_ptr<Open> candidate = entry.lock(); candidate && !candidate->trusted) {
                stranger = candidate;
                break;
            }
        if (!stranger)
            return connection->refuseBusy();
        stranger->evict();
    }
    connection->enlist(open.insert(open.end(), connection));
    connection->start();
}

std::string newToken() {
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token;
    for (int i = 0; i < 32; ++i)
        token += "0123456789abcdef"[digit(source)];
    return token;
}

Server::Server(Studio &studio, std::string token, ServerLimits limits)
    : impl_(std::make_unique<Impl>(studio, std::move(token), limits)) {}

Server::~Server() = default;

int Server::bind(int port) {
    makeRoomForDescriptors(impl_->limits.openConnections);
    tcp::acceptor &acceptor = impl_->acceptor;
    error_code ec;
    const tcp::endpoint at(asio::ip::make_address(loopback), static_cast<unsigned short>(port));
    acceptor.open(at.protocol(), ec);
    // SO_REUSEADDR alone: a port shared with another process
    // (SO_REUSEPORT) would hand it some of the page's requests.
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(at, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        acceptor.close(ignored);
        throw std::runtime_error("cannot listen on " + std::string(loopback) + ":" + std::to_string(port) +
                                 " (is another program using that port?)");
    }
    impl_->port = acceptor.local_endpoint().port();
    return impl_->port;
}

void Server::run() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->stopping) {
            impl_->running = true;
            impl_->accept();
        }
    }
    if (impl_->running)
        impl_->io.run();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->running = false;
    impl_->ended.notify_all();
}

void Server::stop() {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->io.stop();
    impl_->ended.wait(lock, [this] { return !impl_->running; });
}

std::string Server::respondTo(const std::string &requests) {
    asio::io_context io;
    beast::test::stream server(io), client(io);
    server.connect(client);
    server.append(requests);
    server.close_remote();
    std::make_shared<MemoryConnection>(std::move(server), *impl_)->start();
    io.run();
    return std::string(client.str());
}

void Server::whenPageServed(std::function<void()> served) { impl_->pageServed = std::move(served); }

std::string Server::address() const {
    return "http://" + std::string(loopback) + ":" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

} // namespace studio
