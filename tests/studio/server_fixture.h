// server_fixture.h: a studio server on a free loopback port with a small
// scene, a client for it, and raw sockets for what no client library sends.
#pragma once

#include "studio/server.h"

#include "replay/scenario.h"

#include "http_client.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

// A pellwyn studio with one item and a server for it on a free loopback
// port, under the limits the test gives; stopped when the test ends.
class ServedStudio : public ::testing::Test {
protected:
    void start(studio::ServerLimits limits = {}) {
        session = std::make_unique<studio::Studio>(
            replay::parseScenario(R"({"module": ")" + std::string(PELLWYN_MODULE) + R"(",
              "items": [{"name": "ball", "position": [2, 0, 0]}], "steps": [{"do": "activate"}]})",
                                  "s.json", "."),
            studio::Options{});
        server = std::make_unique<studio::Server>(*session, token, limits);
        port = server->bind(0);
        serving = std::thread([this] { server->run(); });
    }
    void TearDown() override {
        if (!server)
            return;
        server->stop();
        serving.join();
    }

    const std::string token = "0123456789abcdef0123456789abcdef";
    std::unique_ptr<studio::Studio> session;
    std::unique_ptr<studio::Server> server;
    std::thread serving;
    int port = 0;
};

// The studio served on the default limits from the start, with a client.
class StudioServer : public ServedStudio {
protected:
    void SetUp() override {
        start();
        client = std::make_unique<testhttp::Client>("127.0.0.1", port);
        client->set_read_timeout(20, 0);
    }

    std::string withToken(const std::string &path) const { return path + "?token=" + token; }

    // The server still answers a proper request.
    void expectStillServing() {
        const auto res = client->Get(withToken("/api/state").c_str());
        ASSERT_TRUE(res) << "no answer";
        EXPECT_EQ(res->status, 200);
    }

    std::unique_ptr<testhttp::Client> client;
};

inline std::string errorOf(const testhttp::Result &res) {
    const nlohmann::json body = nlohmann::json::parse(res->body, nullptr, false);
    return body.is_object() ? body.value("error", "") : "(not JSON: " + res->body + ")";
}

// A new connection to the server, or -1. Reads on it wait at most
// `patience` seconds.
inline int connectTo(int port, int patience = 10) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    timeval wait{patience, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// Sends raw bytes on a fresh connection and gives all the server sends
// back until it closes the connection (or 10 s pass without a byte).
inline std::string rawExchange(int port, const std::string &bytes) {
    const int fd = connectTo(port);
    if (fd < 0)
        return "no connection";
    if (bytes.empty())
        shutdown(fd, SHUT_WR);
    else
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return answer;
}

// The status line of the answer to raw bytes, or nothing when the server
// closed the connection unanswered.
inline std::string rawRequest(int port, const std::string &bytes) {
    const std::string answer = rawExchange(port, bytes);
    return answer.substr(0, answer.find("\r\n"));
}
