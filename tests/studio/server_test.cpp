// The studio's server as a browser, or anything else on the machine, meets
// it: every request needs the token, a bad request gets a 4xx and a
// message, and nothing a client sends ends the server.
#include "server.h"

#include "scenario.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace {

class StudioServer : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<studio::Studio>(
            toolhost::parseScenario(R"({"module": ")" + std::string(PELLWYN_MODULE) + R"(",
              "items": [{"name": "ball", "position": [2, 0, 0]}], "steps": [{"do": "activate"}]})",
                                    "s.json", "."),
            studio::Options{});
        server = std::make_unique<studio::Server>(*session, token);
        port = server->bind(0);
        serving = std::thread([this] { server->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(20, 0);
    }
    void TearDown() override {
        server->stop();
        serving.join();
    }

    std::string withToken(const std::string &path) const { return path + "?token=" + token; }

    // The server still answers a proper request.
    void expectStillServing() {
        const auto res = client->Get(withToken("/api/state").c_str());
        ASSERT_TRUE(res) << "no answer";
        EXPECT_EQ(res->status, 200);
    }

    const std::string token = "0123456789abcdef0123456789abcdef";
    std::unique_ptr<studio::Studio> session;
    std::unique_ptr<studio::Server> server;
    std::thread serving;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
};

std::string errorOf(const httplib::Result &res) {
    const json body = json::parse(res->body, nullptr, false);
    return body.is_object() ? body.value("error", "") : "(not JSON: " + res->body + ")";
}

// Sends raw bytes on a fresh connection and gives the status line of the
// answer, or nothing when the server closed the connection unanswered.
std::string rawRequest(int port, const std::string &bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        return "no connection";
    }
    // The server gives up on a request it cannot read after its read
    // timeout (5 s); ours waits longer. A client that sends nothing leaves.
    timeval patience{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (bytes.empty())
        shutdown(fd, SHUT_WR);
    else
        (void)!write(fd, bytes.data(), bytes.size());
    std::string answer;
    char buffer[4096];
    for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

} // namespace

TEST_F(StudioServer, EveryRequestNeedsTheToken) {
    const std::string wrong[] = {"", "?token=", "?token=0123456789abcdef0123456789abcdee",
                                 "?token=0123456789abcdef0123456789abcdef0", "?token=0123456789abcdef",
                                 "?t=0123456789abcdef0123456789abcdef"};
    for (const char *path : {"/", "/studio.js", "/studio.css", "/api/state", "/api/scenario", "/nothing"})
        for (const std::string &query : wrong) {
            const auto res = client->Get((path + query).c_str());
            ASSERT_TRUE(res) << path << query;
            EXPECT_EQ(res->status, 403) << path << query;
            EXPECT_NE(errorOf(res).find("token"), std::string::npos) << path << query;
        }
    const auto step = client->Post("/api/step?token=nope", R"({"do": "done"})", "application/json");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->status, 403);
    EXPECT_EQ(session->current().body["steps"].size(), 1u) << "a step without the token does nothing";
}

TEST_F(StudioServer, ServesThePageAndItsRequestsWithTheToken) {
    const auto page = client->Get(withToken("/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("studio.js?token=" + token), std::string::npos) << "the page asks with the token";
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
    for (const char *file : {"/studio.js", "/studio.css"}) {
        const auto res = client->Get(withToken(file).c_str());
        ASSERT_TRUE(res) << file;
        EXPECT_EQ(res->status, 200) << file;
        EXPECT_GT(res->body.size(), 1000u) << file;
    }
    const auto step = client->Post(withToken("/api/step").c_str(),
                                   R"({"do": "choose", "control": "Origin", "entry": "Custom"})", "application/json");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->status, 200) << step->body;
    const auto saved = client->Get(withToken("/api/scenario").c_str());
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
    EXPECT_EQ(toolhost::parseScenario(saved->body, "saved", ".").steps.size(), 2u);
}

TEST_F(StudioServer, BadRequestsGetA4xxWithAMessage) {
    const struct {
        const char *method, *path, *body;
        int status;
        const char *message;
    } cases[] = {
        {"POST", "/api/step", "{not json", 400, "malformed JSON"},
        {"POST", "/api/step", R"({"do": "teleport"})", 400, "no step"},
        {"POST", "/api/step", R"({"do": "up"})", 409, "not down"},
        {"GET", "/api/step", "", 404, "no such page"},
        {"GET", "/nothing", "", 404, "no such page"},
        {"POST", "/api/state", "", 404, "no such page"},
        {"DELETE", "/api/state", "", 404, "no such page"},
    };
    for (const auto &c : cases) {
        const std::string path = withToken(c.path);
        const auto res = std::string(c.method) == "GET"    ? client->Get(path.c_str())
                         : std::string(c.method) == "POST" ? client->Post(path.c_str(), c.body, "application/json")
                                                           : client->Delete(path.c_str());
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << " " << c.body;
        EXPECT_NE(errorOf(res).find(c.message), std::string::npos) << c.method << " " << c.path << ": " << res->body;
    }
    expectStillServing();
}

TEST_F(StudioServer, ARequestTooLargeIsRefused) {
    const std::string big(studio::Server::maxBodyBytes + 1, ' ');
    const auto res = client->Post(withToken("/api/step").c_str(), big, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_NE(errorOf(res).find("too large"), std::string::npos) << res->body;
    expectStillServing();
}

// What no browser sends: the server answers with a 4xx, or closes a
// connection that sent nothing, and goes on.
TEST_F(StudioServer, MalformedHttpDoesNotEndTheServer) {
    const std::string query = withToken("/api/state");
    const struct {
        std::string bytes, statusLine;
    } cases[] = {
        {"NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET " + query + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {std::string("\0\xff\xfe GET\r\n\r\n", 11), "HTTP/1.1 400 Bad Request"},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
        {"", ""},
    };
    for (const auto &c : cases) {
        const std::string status = rawRequest(port, c.bytes);
        EXPECT_EQ(status, c.statusLine) << c.bytes.substr(0, 60);
        expectStillServing();
    }
}

// The listening socket is bound to 127.0.0.1, so no other machine can
// reach it: /proc/net/tcp lists it as 0100007F:PORT in state 0A (listen).
TEST_F(StudioServer, ListensOnTheLoopbackAddressOnly) {
    std::ifstream table("/proc/net/tcp");
    if (!table)
        GTEST_SKIP() << "no /proc/net/tcp here";
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, "%04X", port);
    std::string line, listening;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == portHex)
            listening += local + " ";
    }
    EXPECT_EQ(listening, "0100007F:" + std::string(portHex) + " ");
}

// A stop that comes before the server has begun listening, or as it
// begins, still ends it; before this was kept, such a stop was lost and
// run() never returned.
TEST_F(StudioServer, StopsWhenStoppedBeforeOrAsItStarts) {
    {
        studio::Server early(*session, token);
        early.bind(0);
        early.stop();
        early.run(); // returns at once
    }
    for (int i = 0; i < 50; ++i) {
        studio::Server racing(*session, token);
        racing.bind(0);
        std::thread answering([&racing] { racing.run(); });
        racing.stop();
        answering.join();
    }
}

TEST(StudioToken, IsLongRandomAndHex) {
    const std::string a = studio::newToken(), b = studio::newToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}
