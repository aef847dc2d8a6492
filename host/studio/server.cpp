// server.cpp: the routes. Every request is checked before it reaches a
// route: a missing or wrong token answers 403 and nothing else happens.
// Every error answer is JSON {"error": "..."} with a 4xx status, so the
// page (or a person with curl) reads what went wrong.
#include "server.h"

#include "page.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

namespace studio {

using nlohmann::json;

namespace {

const char *loopback = "127.0.0.1";

// Compares in time that does not depend on where the texts differ.
bool sameToken(const std::string &given, const std::string &token) {
    if (given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

void answer(httplib::Response &res, const Reply &reply) {
    res.status = reply.status;
    res.set_content(reply.body.dump(), "application/json");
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
    default: return "the request was refused";
    }
}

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
    httplib::Server http;
    int port = 0;
    std::atomic<bool> running{false};  // run() has begun and not yet returned
    std::atomic<bool> stopping{false}; // stop() was called

    Impl(Studio &s, std::string t) : studio(s), token(std::move(t)) {
        http.set_payload_max_length(maxBodyBytes);
        // An idle page's connection is let go within a second, so that
        // stopping waits no longer than that.
        http.set_keep_alive_timeout(1);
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
            if (!req.has_param("token") || !sameToken(req.get_param_value("token"), token)) {
                refuse(res, 403, "a wrong or missing token: open the address toolhost studio printed");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Errors httplib answers itself (no route, a body too large, a
        // request it cannot read) get a message too.
        http.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
            if (res.body.empty())
                refuse(res, res.status,
                       std::string(statusMeaning(res.status)) + ": " + req.method + " " + req.path);
        });
        http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
            std::string what = "an exception of an unknown type";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            refuse(res, 500, "the studio failed: " + what);
        });

        http.Get("/", [this](const httplib::Request &, httplib::Response &res) {
            std::string html(pageFile("index.html"));
            const std::string mark = "@TOKEN@";
            for (std::size_t at = html.find(mark); at != std::string::npos; at = html.find(mark, at))
                html.replace(at, mark.size(), token);
            res.set_content(html, "text/html; charset=utf-8");
        });
        http.Get("/studio.js", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(pageFile("studio.js")), "text/javascript; charset=utf-8");
        });
        http.Get("/studio.css", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(pageFile("studio.css")), "text/css; charset=utf-8");
        });
        http.Get("/api/state", [this](const httplib::Request &, httplib::Response &res) {
            answer(res, studio.current());
        });
        http.Post("/api/step", [this](const httplib::Request &req, httplib::Response &res) {
            answer(res, studio.step(req.body));
        });
        http.Post("/api/undo", [this](const httplib::Request &, httplib::Response &res) {
            answer(res, studio.undo());
        });
        http.Get("/api/scenario", [this](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Disposition", "attachment; filename=\"studio-scenario.json\"");
            res.set_content(studio.scenarioFile(), "application/json");
        });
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

std::string Server::address() const {
    return "http://" + std::string(loopback) + ":" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

} // namespace studio
