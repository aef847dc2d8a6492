// The cap on the server's open connections: every connection is kept up to
// the cap; past it, the oldest one that has not yet sent a whole request
// with the token makes room, so strangers that connect and send nothing, or
// half a request, cannot lock the page out. Only when every connection has
// sent the token is a newcomer answered 503.
#include "server_fixture.h"

#include <poll.h>

#include <atomic>
#include <vector>

namespace {

// A server whose connections wait long for their first byte, so that only
// the cap closes them while a test runs.
class ConnectionCap : public ServedStudio {
protected:
    void TearDown() override {
        for (const int fd : open)
            close(fd);
        ServedStudio::TearDown();
    }

    std::string get(const std::string &path) const {
        return "GET " + path + "?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    }

    // Sends a request on `fd` and reads its whole answer; gives the status
    // line, or "" when the connection ended first.
    static std::string ask(int fd, const std::string &request) {
        (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer;
        char buffer[4096];
        for (;;) {
            const std::size_t head = answer.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t at = answer.find("Content-Length: ");
                const std::size_t length = at < head ? std::stoul(answer.substr(at + 16)) : 0;
                if (answer.size() >= head + 4 + length)
                    return answer.substr(0, answer.find("\r\n"));
            }
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return "";
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // True when the server has closed `fd` (it reads the end; it waits up
    // to the connection's patience for it).
    static bool closedByServer(int fd) {
        char byte;
        return read(fd, &byte, 1) == 0;
    }

    // The connections among `fds` with something to read (an end) now.
    static int readableNow(const std::vector<int> &fds) {
        std::vector<pollfd> polled;
        for (const int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        return poll(polled.data(), polled.size(), 0);
    }

    std::vector<int> open;
};

studio::ServerLimits patient() {
    studio::ServerLimits limits;
    limits.idleWait = std::chrono::minutes(2);
    limits.requestTime = std::chrono::minutes(2);
    return limits;
}

} // namespace

TEST_F(ConnectionCap, BeastServerKeepsEveryConnectionToTheCapAndClosesTheOldestStrangerOnePast) {
    const int cap = studio::Server::maxOpenConnections;
    ASSERT_GT(cap, 128);
    start(patient());
    for (int i = 0; i + 1 < cap; ++i) {
        open.push_back(connectTo(port));
        ASSERT_GE(open.back(), 0) << i;
    }
    // The cap's last connection is answered: the server has taken them all.
    const int last = connectTo(port);
    ASSERT_EQ(ask(last, get("/studio.css")), "HTTP/1.1 200 OK");
    EXPECT_EQ(readableNow(open), 0) << "a connection was closed below the cap";

    const int past = connectTo(port);
    EXPECT_EQ(ask(past, get("/api/state")), "HTTP/1.1 200 OK") << "one past the cap";
    EXPECT_TRUE(closedByServer(open.front())) << "the oldest stranger made room";
    EXPECT_EQ(readableNow(std::vector<int>(open.begin() + 1, open.end())), 0) << "only the oldest was closed";
    EXPECT_EQ(ask(last, get("/studio.css")), "HTTP/1.1 200 OK") << "a connection that sent the token is kept";
    open.push_back(last);
    open.push_back(past);
}

TEST_F(ConnectionCap, BeastServerAnswers503OnlyWhenEveryOpenConnectionHasSentTheToken) {
    const int cap = studio::Server::maxOpenConnections;
    start(patient());
    for (int i = 0; i < cap; ++i) {
        open.push_back(connectTo(port));
        ASSERT_EQ(ask(open.back(), get("/studio.css")), "HTTP/1.1 200 OK") << i;
    }
    const int past = connectTo(port);
    EXPECT_EQ(ask(past, get("/studio.css")), "HTTP/1.1 503 Service Unavailable");
    close(past);
    EXPECT_EQ(ask(open.front(), get("/studio.css")), "HTTP/1.1 200 OK") << "the connections at the cap go on";
}

// 200 strangers that connect, send half a request and connect again as soon
// as they are closed, against a cap of 100: the page still loads and takes
// steps.
TEST_F(ConnectionCap, BeastServerServesThePageWhile200SlowStrangersHoldConnections) {
    studio::ServerLimits limits = patient();
    limits.openConnections = 100;
    start(limits);
    std::atomic<bool> testing{true};
    std::atomic<int> reconnected{0};
    std::thread strangers([&] {
        const std::string half = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        std::vector<pollfd> fds;
        for (int i = 0; i < 200; ++i) {
            const int fd = connectTo(port);
            (void)!send(fd, half.data(), half.size(), MSG_NOSIGNAL);
            fds.push_back({fd, POLLIN, 0});
        }
        while (testing) {
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            for (pollfd &p : fds)
                if (p.revents != 0) {
                    close(p.fd);
                    p.fd = connectTo(port);
                    (void)!send(p.fd, half.data(), half.size(), MSG_NOSIGNAL);
                    p.revents = 0;
                    ++reconnected;
                }
        }
        for (const pollfd &p : fds)
            close(p.fd);
    });
    testhttp::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    for (int i = 0; i < 20; ++i) {
        const auto page = client.Get("/?token=" + token);
        ASSERT_TRUE(page) << i;
        EXPECT_EQ(page->status, 200) << i;
        const auto step = client.Post("/api/step?token=" + token,
                                      R"({"do": "drag", "viewport": "front", "pixel": [320, 240], "by": [2, 0]})",
                                      "application/json");
        ASSERT_TRUE(step) << i;
        EXPECT_EQ(step->status, 200) << i << ": " << step->body;
    }
    testing = false;
    strangers.join();
    EXPECT_GT(reconnected, 0) << "the strangers were at the cap";
}
