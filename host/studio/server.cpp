// server.cpp: the connections, on Boost.Beast over Asio, the one place the
// program includes them. One thread answers every connection: reading a
// request, checking it (request_checks.h) and writing its answer never
// wait on the session. The session's requests are played on a thread of
// their own, one at a time, and their answers handed back; the page's
// files are answered at once. The live socket's messages (live.h) are
// played on that same thread, in turn with the requests.
//
// The limits are the libraries' own settings: the header's bytes are the
// read buffer's largest size, the body's the parser's body limit, the
// deadlines the stream's expiry, the live socket's message size and idle
// time its own options. Only the cap on open connections is kept here.
#include "studio/server.h"

#include "studio/live.h"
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
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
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
namespace websocket = beast::websocket;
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

    // The live sockets by the page that opened them, and the number of the
    // last message taken from each page: a page that opens its socket again
    // sends again what it was not answered, and what was taken is not
    // played twice. Some pages' numbers are kept; the page that took
    // nothing for longest goes first.
    std::map<std::string, std::weak_ptr<Open>> livePages;
    struct Taken {
        long long n = 0;
        std::list<std::string>::iterator place; // in takenOrder
    };
    std::map<std::string, Taken> taken;
    std::list<std::string> takenOrder; // least recently taken first
    static constexpr std::size_t pagesKept = 64;
    long long takenBy(const std::string &page) const;
    void take(const std::string &page, long long n);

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

long long Server::Impl::takenBy(const std::string &page) const {
    const auto found = taken.find(page);
    return found == taken.end() ? 0 : found->second.n;
}

void Server::Impl::take(const std::string &page, long long n) {
    if (page.empty())
        return;
    if (const auto found = taken.find(page); found != taken.end()) {
        found->second.n = n;
        takenOrder.splice(takenOrder.end(), takenOrder, found->second.place);
        return;
    }
    taken.emplace(page, Taken{n, takenOrder.insert(takenOrder.end(), page)});
    if (takenOrder.size() > pagesKept) {
        taken.erase(takenOrder.front());
        takenOrder.pop_front();
    }
}

namespace {

template <class Stream> constexpr bool isSocket = std::is_same_v<Stream, beast::tcp_stream>;

// A page names itself on the live socket with up to 64 letters, digits,
// '-' and '_'.
bool isPageName(const std::string &name) {
    return name.size() <= 64 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '-' || c == '_';
           });
}

// A session request played safely: a failure is an error reply, never an
// exception on the session's thread.
template <class Job> Reply playSafely(Job &job, Studio &studio) {
    try {
        return job(studio);
    } catch (const std::exception &e) {
        try {
            return {500, {{"error", std::string("the studio failed: ") + e.what()}}};
        } catch (...) {
        }
    } catch (...) {
    }
    return {500, nlohmann::json::object()};
}

std::string jsonText(const nlohmann::json &value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The live socket (live.h): its page's messages read as they come, played
// in turn on the session's thread, and the newest state sent back after
// each: while one is being written, a newer one waits in its place. Opened
// from a request that passed every check; `handshake` is that request's
// bytes and whatever came after them.
template <class Stream>
class LiveConnection : public Server::Impl::Open, public std::enable_shared_from_this<LiveConnection<Stream>> {
public:
    LiveConnection(Stream stream, Server::Impl &server, std::string handshake, std::string page,
                   std::optional<long> since)
        : ws_(std::move(stream)), server_(server), limits_(server.limits), handshake_(std::move(handshake)),
          page_(std::move(page)), since_(since) {
        trusted = true;
    }

    // Takes the place of the connection it was upgraded from in the cap's list.
    void enlist(std::list<std::weak_ptr<Server::Impl::Open>>::iterator place) {
        place_ = place;
        *place_ = this->shared_from_this();
        enlisted_ = true;
    }

    void start() {
        if constexpr (isSocket<Stream>) {
            beast::get_lowest_layer(ws_).expires_never(); // the socket's own timeouts from here on
            websocket::stream_base::timeout timeout{};
            timeout.handshake_timeout = limits_.writeTime;
            timeout.idle_timeout = limits_.liveIdle;
            timeout.keep_alive_pings = true;
            ws_.set_option(timeout);
        }
        ws_.read_message_max(limits_.bodyBytes);
        ws_.auto_fragment(false); // a state goes out as one frame
        ws_.async_accept(asio::buffer(handshake_), [self = this->shared_from_this()](error_code ec) {
            if (ec)
                return self->end();
            self->opened();
        });
    }

    void evict() override { end(); }

private:
    using Job = std::function<Reply(Studio &)>;

    // A page's earlier socket is closed: its messages are this one's now.
    void opened() {
        if (!page_.empty()) {
            if (const std::shared_ptr<Server::Impl::Open> earlier = server_.livePages[page_].lock())
                earlier->evict();
            for (auto at = server_.livePages.begin(); at != server_.livePages.end();)
                at = at->second.expired() ? server_.livePages.erase(at) : std::next(at);
            server_.livePages[page_] = this->shared_from_this();
            taken_ = server_.takenBy(page_);
        }
        seen_ = taken_;
        const std::optional<long> since = since_;
        play([since](Studio &studio) { return studio.current(since); });
        read();
    }

    void read() {
        if (reading_ || ended_ || closing_ || queue_.size() >= limits_.liveWaiting)
            return;
        reading_ = true;
        ws_.async_read(in_, [self = this->shared_from_this()](error_code ec, std::size_t) {
            self->reading_ = false;
            if (ec)
                return self->end();
            self->onMessage();
        });
    }

    void onMessage() {
        if (!ws_.got_text())
            return closeWith(websocket::close_code::unknown_data, "the studio takes its steps as JSON text");
        const std::string text = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        std::variant<LiveMessage, std::string> message = readLiveMessage(text);
        if (const std::string *why = std::get_if<std::string>(&message))
            return closeWith(websocket::close_code::policy_error, *why);
        LiveMessage &read = std::get<LiveMessage>(message);
        if (read.n > seen_) {
            seen_ = read.n;
            queue_.push(std::move(read));
            playNext();
        } else if (!inFlight_ && queue_.empty()) {
            push(jsonText({{"n", taken_}})); // taken already: answered as it is
        }
        this->read();
    }

    void playNext() {
        if (inFlight_ || ended_ || closing_ || queue_.empty())
            return;
        const LiveMessage message = queue_.take();
        setTaken(message.n);
        const std::optional<long> since = pushed_;
        switch (message.kind) {
        case LiveMessage::Kind::step:
            play([step = message.step, since](Studio &studio) { return studio.step(step, since); });
            break;
        case LiveMessage::Kind::undo:
            play([since](Studio &studio) { return studio.undo(since); });
            break;
        case LiveMessage::Kind::redo:
            play([since](Studio &studio) { return studio.redo(since); });
            break;
        }
    }

    void play(Job job) {
        inFlight_ = true;
        auto back = [self = this->shared_from_this(), n = taken_](Reply reply) {
            asio::post(self->ws_.get_executor(), [self, n, reply = std::move(reply)]() mutable {
                try {
                    self->played(std::move(reply), n);
                } catch (...) {
                    self->end(); // out of memory, or the like: this socket ends, not the server
                }
            });
        };
        if constexpr (isSocket<Stream>) {
            asio::post(server_.session, [job = std::move(job), back, &studio = server_.studio]() mutable {
                back(playSafely(job, studio));
            });
        } else {
            back(playSafely(job, server_.studio));
        }
    }

    // A refusal is answered at once, and what waited behind it is dropped;
    // a state is sent once the one before it has gone.
    void played(Reply reply, long long n) {
        inFlight_ = false;
        if (ended_)
            return;
        if (reply.status >= 400) {
            setTaken(queue_.dropAll(taken_));
            nlohmann::json refusal = {{"n", taken_}, {"refused", n}, {"status", reply.status}};
            const bool said = reply.body.is_object() && reply.body.contains("error");
            refusal["error"] = said ? reply.body["error"] : nlohmann::json("the studio refused the step");
            push(jsonText(refusal));
        } else {
            // Its steps are those since the last state sent, so it takes the
            // place of one not sent yet. A state is an object; anything else
            // goes out inside one, under "state", so that it can carry its number.
            if (!reply.body.is_object())
                reply.body = nlohmann::json{{"state", std::move(reply.body)}};
            reply.body["n"] = taken_;
            newest_ = jsonText(reply.body);
            newestRevision_ = reply.body.contains("revision") && reply.body["revision"].is_number_integer()
                                  ? std::optional<long>(reply.body["revision"].get<long>())
                                  : std::nullopt;
            write();
        }
        playNext();
        read(); // room in the queue again
    }

    void setTaken(long long n) {
        taken_ = n;
        server_.take(page_, n);
    }

    void push(std::string text) {
        if (ended_ || closing_)
            return;
        if (unsent_.size() >= limits_.liveUnsent)
            return closeWith(websocket::close_code::policy_error, "the page does not take the studio's answers");
        unsent_.push_back(std::move(text));
        write();
    }

    void write() {
        if (writing_ || ended_)
            return;
        if (unsent_.empty() && newest_ && !closing_) {
            pushed_ = newestRevision_;
            unsent_.push_back(std::move(*newest_));
            newest_.reset();
        }
        if (unsent_.empty()) {
            if (closing_)
                close();
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(unsent_.front()), [self = this->shared_from_this()](error_code ec, std::size_t) {
            self->writing_ = false;
            self->unsent_.pop_front();
            if (ec)
                return self->end();
            self->write();
        });
    }

    // Closes with a reason the page can read, once what is being written
    // has gone; nothing more is read or played.
    void closeWith(websocket::close_code code, const std::string &why) {
        if (closing_ || ended_)
            return;
        closing_ = true;
        reason_ = websocket::close_reason(code, why.substr(0, 120));
        queue_.dropAll(0);
        if (!writing_) {
            unsent_.clear();
            close();
        } else {
            unsent_.resize(1); // the one being written
        }
    }

    void close() {
        if (closeStarted_)
            return;
        closeStarted_ = true;
        ws_.async_close(reason_, [self = this->shared_from_this()](error_code) { self->end(); });
    }

    void end() {
        if (ended_)
            return;
        ended_ = true;
        queue_.dropAll(0);
        if (enlisted_)
            server_.open.erase(place_);
        enlisted_ = false;
        if constexpr (isSocket<Stream>) {
            error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
        } else {
            beast::get_lowest_layer(ws_).close();
        }
    }

    websocket::stream<Stream> ws_;
    Server::Impl &server_;
    ServerLimits limits_;
    std::string handshake_;
    std::string page_;
    std::optional<long> since_;  // the revision the page held as it opened the socket
    std::optional<long> pushed_; // the revision of the last state sent
    beast::flat_buffer in_;
    LiveQueue queue_;
    std::deque<std::string> unsent_;
    std::optional<std::string> newest_; // the newest state, until what is being written has gone
    std::optional<long> newestRevision_;
    websocket::close_reason reason_;
    long long seen_ = 0;  // the highest number come in
    long long taken_ = 0; // the highest number taken to play, merged or dropped
    bool inFlight_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closeStarted_ = false;
    bool ended_ = false;
    bool enlisted_ = false;
    std::list<std::weak_ptr<Server::Impl::Open>>::iterator place_;
};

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
        if (request_.path == "/api/live")
            return upgrade(header);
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

    // The live socket: a WebSocket upgrade of a GET that passed the checks,
    // handed on with the bytes that came after it.
    void upgrade(const std::string &header) {
        if (!websocket::is_upgrade(parser_->get())) {
            Answer answer = errorAnswer(426, "the live socket is a WebSocket: ask for an upgrade");
            answer.headers.emplace_back("Upgrade", "websocket");
            return write(answer, false);
        }
        const std::string page = request_.param("page");
        if (!isPageName(page))
            return refuse({400, "a page names itself by up to 64 letters, digits, '-' and '_'"});
        trusted = true;
        std::string handshake = header;
        handshake.append(static_cast<const char *>(buffer_.data().data()), buffer_.size());
        buffer_.consume(buffer_.size());
        auto live = std::make_shared<LiveConnection<Stream>>(std::move(stream_), server_, std::move(handshake), page,
                                                             sinceOf(request_));
        if (enlisted_) {
            enlisted_ = false;
            live->enlist(place_);
        }
        live->start();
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
    // A handler that throws leaves run(); the others are still waiting,
    // so answering goes on. Only stop() ends it.
    while (impl_->running) {
        try {
            impl_->io.run();
            break;
        } catch (...) {
        }
    }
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
