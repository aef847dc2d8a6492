// What an attacker on this machine, or a web page open in its browser, can
// send the studio: bytes that are not UTF-8, bodies framed so as to slip
// past the size limit, slow and idle connections, another site's name,
// ranges that multiply an answer. None ends the server, none reaches a
// route, and the requests of the page go on being answered.
#include "server_fixture.h"

#include "studio/opening_page.h"
#include "studio/request_checks.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

std::string hostLine(int port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

// The body of a whole answer, parsed; null when it is not JSON.
json bodyOf(const std::string &answer) {
    const std::size_t start = answer.find("\r\n\r\n");
    return start == std::string::npos ? json() : json::parse(answer.substr(start + 4), nullptr, false);
}

int countOf(const std::string &text, const std::string &part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// A request line holding bytes that are not UTF-8 once ended the server
// (its error message could not be written as JSON). Each now gets a 400
// whose message is JSON, and the server goes on.
TEST_F(StudioServer, RequestLinesThatAreNotUtf8AreAnsweredAndTheServerGoesOn) {
    const std::string lines[] = {
        "GET /%ff?a?b HTTP/1.1",
        "GET /\xff?a?b HTTP/1.1",
        "G\xff\xfeT /?a?b HTTP/1.1",
        "GET /%c3%28%ed%a0%80?token=%ff?x HTTP/1.1",
    };
    for (const std::string &line : lines) {
        const std::string answer = rawExchange(port, line + "\r\n" + hostLine(port) + "\r\n");
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 400 Bad Request") << line;
        EXPECT_TRUE(bodyOf(answer).contains("error")) << line << ": " << answer;
        expectStillServing();
    }
}

// The size limit holds whatever the framing: a body in chunks, a
// compressed body (which would be inflated past the limit) and one with no
// length (read until the client closes) are refused before they are read,
// and the connection is closed, so that no byte of the body is taken for
// a request of its own.
TEST_F(StudioServer, BodiesWithoutAPlainLengthAreRefusedUnread) {
    const std::string smuggled = "GET " + withToken("/api/state") + " HTTP/1.1\r\n" + hostLine(port) + "\r\n";
    const std::string step = withToken("/api/step");
    const struct {
        std::string headers, body, statusLine;
    } cases[] = {
        {"Transfer-Encoding: chunked\r\n",
         "1e\r\n" + smuggled.substr(0, 30) + "\r\n" + "0\r\n\r\n" + smuggled, "HTTP/1.1 411 Length Required"},
        {"Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", "4\r\nabcd\r\n0\r\n\r\n" + smuggled,
         "HTTP/1.1 411 Length Required"},
        {"Content-Encoding: gzip\r\nContent-Length: 20\r\n",
         std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xab\xae\x05\x00\x43\xbf\xa6\xa3\x02\x00", 20) +
             smuggled,
         "HTTP/1.1 415 Unsupported Media Type"},
        {"Content-Encoding: deflate, gzip\r\nContent-Length: 2\r\n", "{}" + smuggled,
         "HTTP/1.1 415 Unsupported Media Type"},
        {"", smuggled, "HTTP/1.1 411 Length Required"},
        {"Content-Length: 1e3\r\n", smuggled, "HTTP/1.1 400 Bad Request"},
        {"Content-Length: 2\r\nContent-Length: 200\r\n", "{}" + smuggled, "HTTP/1.1 400 Bad Request"},
        {"Content-Length: 99999999999999999999999\r\n", smuggled, "HTTP/1.1 413 Payload Too Large"},
    };
    for (const auto &c : cases) {
        const std::string answer =
            rawExchange(port, "POST " + step + " HTTP/1.1\r\n" + hostLine(port) + c.headers + "\r\n" + c.body);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.statusLine) << c.headers;
        EXPECT_EQ(countOf(answer, "HTTP/1.1 "), 1) << "the body was read as a request: " << c.headers << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.headers;
        EXPECT_TRUE(bodyOf(answer).contains("error")) << c.headers << answer;
    }
    EXPECT_EQ(session->current().body["steps"].size(), 1u) << "no refused body became a step";
    expectStillServing();
}

// A GET may carry no body: one that claims a length would leave bytes the
// server would read as the next request.
TEST_F(StudioServer, AGetWithABodyIsRefusedAndItsConnectionClosed) {
    const std::string smuggled = "GET " + withToken("/api/state") + " HTTP/1.1\r\n" + hostLine(port) + "\r\n";
    const std::string answer = rawExchange(port, "GET " + withToken("/api/state") + " HTTP/1.1\r\n" + hostLine(port) +
                                                     "Content-Length: " + std::to_string(smuggled.size()) +
                                                     "\r\n\r\n" + smuggled);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(countOf(answer, "HTTP/1.1 "), 1) << answer;
}

// Pipelined requests on one connection are answered in turn, on a socket
// and through respondTo() alike, as long as each is whole and well framed.
TEST_F(StudioServer, AnswersPipelinedRequestsInTurn) {
    const std::string get = "GET " + withToken("/api/state") + " HTTP/1.1\r\n" + hostLine(port) + "\r\n";
    const std::string last = "GET " + withToken("/api/state") + " HTTP/1.1\r\n" + hostLine(port) + "Connection: close\r\n\r\n";
    EXPECT_EQ(countOf(rawExchange(port, get + get + last), "HTTP/1.1 200 OK"), 3);
    EXPECT_EQ(countOf(server->respondTo(get + get + last), "HTTP/1.1 200 OK"), 3);
    EXPECT_EQ(countOf(server->respondTo(get + get), "HTTP/1.1 200 OK"), 2);
}

// Slow clients cannot hold the server: 40 connections that send their
// headers a byte at a time leave the page's requests answered at once, and
// each is cut off when its request has taken its whole time, however
// steadily its bytes come.
TEST_F(StudioServer, SlowConnectionsNeitherStarveOthersNorLastForever) {
    constexpr int slow = 40;
    std::atomic<bool> testing{true};
    std::atomic<int> cutOff{0};
    std::vector<std::thread> trickling;
    const auto began = Clock::now();
    for (int i = 0; i < slow; ++i)
        trickling.emplace_back([&] {
            const int fd = connectTo(port);
            if (fd < 0)
                return;
            const std::string request = "GET " + withToken("/api/state") + " HTTP/1.1\r\n" + hostLine(port);
            std::string endless = request;
            while (testing && Clock::now() - began < std::chrono::seconds(30)) {
                for (std::size_t at = 0; testing && at < endless.size(); ++at) {
                    if (send(fd, &endless[at], 1, MSG_NOSIGNAL) != 1) {
                        ++cutOff;
                        close(fd);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                endless = "X-Slow: a\r\n";
            }
            close(fd);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < 5; ++i) {
        const auto asked = Clock::now();
        expectStillServing();
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
    }
    for (std::thread &t : trickling)
        t.join();
    EXPECT_EQ(cutOff, slow) << "a connection trickled for 30 s without being cut off";
}

// Idle connections beyond the server's limit are answered 503 at once, so
// a crowd of them delays nobody by more than their idle wait.
TEST_F(StudioServer, ACrowdOfIdleConnectionsDelaysNoOne) {
    std::vector<int> idle;
    for (int i = 0; i < studio::Server::maxOpenConnections + 72; ++i)
        if (const int fd = connectTo(port); fd >= 0)
            idle.push_back(fd);
    client->set_read_timeout(5, 0);
    const auto asked = Clock::now();
    const auto res = client->Get(withToken("/api/state").c_str());
    ASSERT_TRUE(res) << "no answer while " << idle.size() << " connections sat idle";
    EXPECT_TRUE(res->status == 200 || res->status == 503) << res->status;
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(4));
    for (const int fd : idle)
        close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    expectStillServing();
}

// A page from any other site can reach 127.0.0.1 through a name its own
// DNS points there; the Host it sends gives it away.
TEST_F(StudioServer, OnlyLoopbackHostNamesAreAnswered) {
    const std::string p = std::to_string(port);
    const struct {
        const char *name;
        std::string host;
        int status;
    } cases[] = {
        {"the address", "127.0.0.1:" + p, 200},
        {"localhost", "localhost:" + p, 200},
        {"any case", "LocalHost:" + p, 200},
        {"IPv6 loopback", "[::1]:" + p, 200},
        {"no port", "127.0.0.1", 200},
        {"another name", "attacker.example:" + p, 403},
        {"a name ending as an address", "127.0.0.1.attacker.example:" + p, 403},
        {"localhost under a domain", "localhost.attacker.example", 403},
        {"a port that is not one", "localhost:80x", 403},
        {"another address", "10.0.0.1:" + p, 403},
        {"nothing", "", 403},
    };
    for (const auto &c : cases) {
        const auto res = client->Get(withToken("/api/state").c_str(), {{"Host", c.host}});
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
        if (c.status == 403) {
            EXPECT_NE(errorOf(res).find("127.0.0.1"), std::string::npos) << c.name;
        }
    }
    const std::string get = "GET " + withToken("/api/state") + " HTTP/1.1\r\n";
    EXPECT_EQ(rawRequest(port, get + "\r\n"), "HTTP/1.1 403 Forbidden") << "no Host";
    EXPECT_EQ(rawRequest(port, get + hostLine(port) + "Host: attacker.example\r\n\r\n"), "HTTP/1.1 403 Forbidden")
        << "two Hosts";
}

// A Range header is ignored: 1000 ranges of a page once made an answer a
// thousand times its size.
TEST_F(StudioServer, RangesAreIgnored) {
    const auto whole = client->Get(withToken("/").c_str());
    ASSERT_TRUE(whole);
    std::string many = "bytes=0-0";
    for (int i = 1; i < 1000; ++i)
        many += "," + std::to_string(i) + "-" + std::to_string(i + 1);
    for (const std::string &range : {std::string("bytes=0-9"), std::string("bytes=-5"), many}) {
        const auto res = client->Get(withToken("/").c_str(), {{"Range", range}});
        ASSERT_TRUE(res) << range.substr(0, 20);
        EXPECT_EQ(res->status, 200) << range.substr(0, 20);
        EXPECT_EQ(res->body, whole->body) << range.substr(0, 20);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
}

// A step's body that is not UTF-8, or nests deeper than any step, is the
// client's error: 400 with a message, never 500.
TEST_F(StudioServer, StepBodiesThatAreNotUtf8OrNestTooDeepGet400) {
    const std::string bodies[] = {
        "{\"do\": \"\xff\"}",
        "{\"do\": \"choose\", \"control\": \"Origin\", \"entry\": \"Cust\xc3\x28om\"}",
        "{\"do\": \"choose\", \"control\": \"\xed\xa0\x80\", \"entry\": \"Custom\"}",
        "{\"d\xffo\": 1}",
        "\xef\xbb\xbf\xff",
        std::string(30000, '[') + std::string(30000, ']'),
        "{\"do\": \"choose\", \"control\": " + std::string(20000, '[') + "1" + std::string(20000, ']') + "}",
    };
    for (const std::string &body : bodies) {
        const auto res = client->Post(withToken("/api/step").c_str(), body, "application/json");
        ASSERT_TRUE(res) << body.substr(0, 40);
        EXPECT_EQ(res->status, 400) << body.substr(0, 40) << ": " << res->body.substr(0, 200);
        EXPECT_NE(errorOf(res), "") << body.substr(0, 40);
    }
    expectStillServing();
}

TEST(StudioHostCheck, NamesTheLoopbackOnly) {
    for (const char *yes : {"127.0.0.1", "127.0.0.1:1", "localhost:65535", "[::1]", "[::1]:8080", "LOCALHOST"})
        EXPECT_TRUE(studio::isLoopbackHost(yes)) << yes;
    for (const char *no : {"", "127.0.0.2", "127.0.0.1:", "127.0.0.1:1234567", "localhost:-1", "::1", "[::1]x",
                           "localhost.", "127.0.0.1\r\n", "localhost:80 "})
        EXPECT_FALSE(studio::isLoopbackHost(no)) << no;
}

// The browser is sent to the studio through a file only this user can
// read, so the token shows in no process's command line.
TEST(StudioOpeningPage, CarriesTheTokenInAPrivateFileNotInTheOpenersArguments) {
    const std::string address = "http://127.0.0.1:8123/?token=0123456789abcdef0123456789abcdef";
    const studio::OpeningPage page = studio::writeOpeningPage(address);
    const std::vector<std::string> arguments = studio::openerArguments(page);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], "xdg-open");
    EXPECT_EQ(arguments[1], page.file);
    for (const std::string &argument : arguments)
        EXPECT_EQ(argument.find("0123456789abcdef"), std::string::npos) << argument;

    struct stat file {}, folder {};
    ASSERT_EQ(stat(page.file.c_str(), &file), 0);
    ASSERT_EQ(stat(page.folder.c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(page.file.rfind(page.folder + "/", 0), 0u);
    std::ifstream in(page.file);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("url=" + address + "\""), std::string::npos) << html;

    const studio::OpeningPage second = studio::writeOpeningPage(address);
    EXPECT_NE(second.folder, page.folder) << "each studio gets a folder of its own";
    studio::removeOpeningPage(second);
    studio::removeOpeningPage(page);
    EXPECT_NE(stat(page.folder.c_str(), &folder), 0) << "the page and its folder are removed";
}
