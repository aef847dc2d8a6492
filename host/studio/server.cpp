// server.cpp: the routes, and the connections they are answered on.
// Every request is checked before it reaches a route or its body is read
// (request_checks.h): a refused one answers 4xx and nothing else happens.
// Every error answer is JSON {"error": "..."} with a 4xx status, so the
// page (or a person with curl) reads what went wrong. Each connection has a
// thread of its own, up to maxOpenConnections, and its own loop of requests
// (Http::serve) with the limits of connection.h.
#include "studio/server.h"

#include "studio/connection.h"
#include "studio/page.h"
#include "studio/request_checks.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace studio {

using nlohmann::json;

namespace {

const char *loopback = "127.0.0.1";

// Request data may hold any bytes: what is not UTF-8 is replaced, never a
// reason to throw while answering.
std::string jsonText(const json &value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The revision a page already holds the steps of ("since"), when it says.
std::optional<long> since(const httplib::Request &req) {
    if (!req.has_param("since"))
        return std::nullopt;
    const std::string text = req.get_param_value("since");
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(text);
}

void answer(httplib::Response &res, const Reply &reply) {
    res.status = reply.status;
    res.set_content(jsonText(reply.body), "application/json");
}

void refuse(httplib::Response &res, int status, const std::string &message) {
    answer(res, {status, {{"error", message}}});
}

const char *statusMeaning(int status) {
    switch (status) {
    case 400: return "the request is malformed";
    case 404: return "there is no such page or request here";
    case 413: return "the request is too large";
    case 414: return "the address is too long";
    case 416: return "the range is malformed";
    default: return "the request was refused";
    }
}

// The last resort of an answer that failed to be built.
void failed(httplib::Response &res, int status) noexcept {
    try {
        res.status = status;
        res.set_content(R"({"error": "the studio failed to answer this request"})", "application/json");
    } catch (...) {
    }
}

// A route whose failure becomes a 500 with a message, never an exception
// leaving the handler.
httplib::Server::Handler guarded(httplib::Server::Handler route) {
    return [route = std::move(route)](const httplib::Request &req, httplib::Response &res) {
        try {
            route(req, res);
        } catch (const std::exception &e) {
            try {
                refuse(res, 500, std::string("the studio failed: ") + e.what());
            } catch (...) {
                failed(res, 500);
            }
        } catch (...) {
            failed(res, 500);
        }
    };
}

// Set while an answer is written that must end its connection: an error
// answer may leave a body unread, which would otherwise be read as the
// next request. Each connection is served on one thread.
thread_local bool closeAfterAnswer = false;
// Set while the accept loop hands over a connection there is no room for.
thread_local bool noRoom = false;

// Answers a connection there is no room for at once, without waiting on
// the client: the accept loop runs this.
void answerBusy(int fd) {
    static const std::string busy = [] {
        const std::string body = R"({"error": "the studio has too many connections open: try again"})";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body;
    }();
    (void)!send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(fd, SHUT_WR);
    // What the client already sent is dropped, so that closing does not
    // reset the connection before the answer is read.
    char sink[4096];
    for (int i = 0; i < 16 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    close(fd);
}

// A thread for each connection, up to `limit` at once. Beyond that, the
// connection is answered 503 by the accept loop itself.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(int limit) : limit_(limit) {}

    void enqueue(std::function<void()> serve) override {
        {
            std::lock_guard<std::mutex> lock(open_->mutex);
            if (open_->count < limit_) {
                ++open_->count;
                try {
                    std::thread([open = open_, serve = std::move(serve)]() mutable {
                        try {
                            serve();
                        } catch (...) {
                        }
                        serve = nullptr;
                        std::lock_guard<std::mutex> done(open->mutex);
                        --open->count;
                        open->ended.notify_all();
                    }).detach();
                    return;
                } catch (const std::system_error &) {
                    --open_->count;
                }
            }
        }
        noRoom = true;
        try {
            serve();
        } catch (...) {
        }
        noRoom = false;
    }

    // Waits for every connection to end; each ends soon once the server
    // stops.
    void shutdown() override {
        std::unique_lock<std::mutex> lock(open_->mutex);
        open_->ended.wait(lock, [this] { return open_->count == 0; });
    }

private:
    // Shared with the threads, which may still be leaving when this is gone.
    struct Open {
        std::mutex mutex;
        std::condition_variable ended;
        int count = 0;
    };
    std::shared_ptr<Open> open_ = std::make_shared<Open>();
    int limit_;
};

// httplib's server with its loop over a connection's requests replaced by
// this one: a deadline and a budget for each request, a bound on their
// number, and the end of the connection after any error answer.
class Http : public httplib::Server {
public:
    ConnectionLimits limits;
    const std::atomic<bool> *stopping = nullptr;

    // Answers the requests on `connection` until it ends, fails, or asks
    // to be closed.
    void serve(Connection &connection) {
        for (int served = 0; served < limits.requestsPerConnection && !*stopping; ++served) {
            if (!connection.waitForRequest())
                return;
            connection.beginRequest();
            closeAfterAnswer = false;
            bool closed = false;
            const bool last = served + 1 == limits.requestsPerConnection;
            bool answered = false;
            try {
                // A Range header is not honoured: every answer is whole.
                answered = process_request(connection, last, closed, [](httplib::Request &req) { req.ranges.clear(); });
            } catch (...) {
                return;
            }
            if (!answered || closed || closeAfterAnswer)
                return;
        }
    }

    // The library listens with room for only 5 connections not yet
    // accepted; a burst beyond that would wait for the client's second
    // try, a second or more later. Listening again only widens the queue.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    bool process_and_close_socket(socket_t sock) override {
        if (noRoom) {
            answerBusy(sock);
            return false;
        }
        // An answer goes out in more than one write (headers, then body):
        // with Nagle's algorithm the second would wait for the client's
        // delayed acknowledgement, some 40 ms, on every request after a
        // connection's first.
        int yes = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        SocketConnection connection(sock, limits);
        serve(connection);
        closeGently(sock);
        return true;
    }
};

} // namespace

std::string newToken() {
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token;
    for (int i = 0; i < 32; ++i)
        token += "0123456789abcdef"[digit(source)];
    return token;
}

struct Server::Impl {
    Studio &studio;
    std::string token;
    Http http;
    int port = 0;
    std::atomic<bool> running{false};  // run() has begun and not yet returned
    std::atomic<bool> stopping{false}; // stop() was called

    Impl(Studio &s, std::string t) : studio(s), token(std::move(t)) {
        http.stopping = &stopping;
        http.set_payload_max_length(maxBodyBytes);
        http.set_keep_alive_max_count(static_cast<std::size_t>(http.limits.requestsPerConnection));
        http.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(http.limits.idleWait).count());
        http.new_task_queue = [] { return new ConnectionThreads(maxOpenConnections); };
        // SO_REUSEADDR alone: a port shared with another process
        // (SO_REUSEPORT) would hand it some of the page's requests.
        http.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        http.set_default_headers({
            {"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'"},
        });
        http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
            try {
                if (const std::optional<Refusal> refusal = refusalOf(req, token, maxBodyBytes)) {
                    refuse(res, refusal->status, refusal->message);
                    return httplib::Server::HandlerResponse::Handled;
                }
            } catch (...) {
                failed(res, 400);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Errors httplib answers itself (no route, a body too large, a
        // request it cannot read) get a message too.
        http.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
            try {
                if (res.body.empty())
                    refuse(res, res.status,
                           std::string(statusMeaning(res.status)) + ": " + req.method + " " + req.path);
            } catch (...) {
                failed(res, res.status);
            }
        });
        http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
            try {
                std::string what = "an exception of an unknown type";
                try {
                    std::rethrow_exception(ep);
                } catch (const std::exception &e) {
                    what = e.what();
                } catch (...) {
                }
                refuse(res, 500, "the studio failed: " + what);
            } catch (...) {
                failed(res, 500);
            }
        });
        // An error answer ends its connection (see closeAfterAnswer), and
        // says so.
        http.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
            if (res.status < 400)
                return;
            closeAfterAnswer = true;
            try {
                res.headers.erase("Keep-Alive");
                if (res.get_header_value("Connection") != "close")
                    res.set_header("Connection", "close");
            } catch (...) {
            }
        });

        http.Get("/", guarded([this](const httplib::Request &, httplib::Response &res) {
            std::string html(pageFile("index.html"));
            const std::string mark = "@TOKEN@";
            for (std::size_t at = html.find(mark); at != std::string::npos; at = html.find(mark, at))
                html.replace(at, mark.size(), token);
            res.set_content(html, "text/html; charset=utf-8");
        }));
        http.Get("/studio.js", guarded([](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(pageFile("studio.js")), "text/javascript; charset=utf-8");
        }));
        http.Get("/framing.js", guarded([](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(pageFile("framing.js")), "text/javascript; charset=utf-8");
        }));
        http.Get("/timeline.js", guarded([](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(pageFile("timeline.js")), "text/javascript; charset=utf-8");
        }));
        http.Get("/studio.css", guarded([](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(pageFile("studio.css")), "text/css; charset=utf-8");
        }));
        http.Get("/api/state", guarded([this](const httplib::Request &req, httplib::Response &res) {
            answer(res, studio.current(since(req)));
        }));
        http.Post("/api/step", guarded([this](const httplib::Request &req, httplib::Response &res) {
            answer(res, studio.step(req.body, since(req)));
        }));
        http.Post("/api/undo", guarded([this](const httplib::Request &req, httplib::Response &res) {
            answer(res, studio.undo(since(req)));
        }));
        http.Get("/api/scenario", guarded([this](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Disposition", "attachment; filename=\"studio-scenario.json\"");
            res.set_content(studio.scenarioFile(), "application/json");
        }));
    }
};

Server::Server(Studio &studio, std::string token) : impl_(std::make_unique<Impl>(studio, std::move(token))) {}

Server::~Server() = default;

int Server::bind(int port) {
    int bound = 0;
    if (port == 0)
        bound = impl_->http.bind_to_any_port(loopback);
    else if (impl_->http.bind_to_port(loopback, port))
        bound = port;
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + std::string(loopback) + ":" + std::to_string(port) +
                                 " (is another program using that port?)");
    impl_->http.widenBacklog();
    impl_->port = bound;
    return bound;
}

void Server::run() {
    impl_->running = true;
    if (!impl_->stopping)
        impl_->http.listen_after_bind();
    impl_->running = false;
}

void Server::stop() {
    // The library forgets a stop that comes before its listening loop has
    // begun, and run() would then answer forever: repeat it until run() has
    // returned. Either run() sees `stopping` and never listens, or this
    // sees `running` and waits for it.
    impl_->stopping = true;
    while (impl_->running) {
        impl_->http.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string Server::respondTo(const std::string &requests) {
    MemoryConnection connection(requests, impl_->http.limits);
    impl_->http.serve(connection);
    return connection.output();
}

std::string Server::address() const {
    return "http://" + std::string(loopback) + ":" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

} // namespace studio
