// The live socket: the page's messages read and merged, the upgrade checked
// as every request is, steps played in the order sent, a page that opens
// its socket again losing nothing and playing nothing twice, and hostile
// frames closing only their own socket.
#include "server_fixture.h"

#include "studio/live.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

TEST(LiveMessages, ReadsNumberedStepsAndRequestsAndRefusesTheRest) {
    const struct {
        const char *text;
        bool read;
        const char *why; // a word of the reason
    } cases[] = {
        {R"({"n": 1, "step": {"do": "move", "pixel": [1, 2]}})", true, ""},
        {R"({"n": 9007199254740993, "request": "undo"})", true, ""},
        {R"({"n": 2, "request": "redo"})", true, ""},
        {R"({"n": 0, "request": "undo"})", false, "numbered"},
        {R"({"n": -3, "request": "undo"})", false, "numbered"},
        {R"({"n": 1.5, "request": "undo"})", false, "numbered"},
        {R"({"n": "1", "request": "undo"})", false, "numbered"},
        {R"({"request": "undo"})", false, "numbered"},
        {R"({"n": 1})", false, "either"},
        {R"({"n": 1, "step": {"do": "done"}, "request": "undo"})", false, "either"},
        {R"({"n": 1, "step": [1]})", false, "step object"},
        {R"({"n": 1, "request": "save"})", false, "undo"},
        {R"([1, 2])", false, "object"},
        {"not json", false, "object"},
        {"", false, "object"},
    };
    for (const auto &c : cases) {
        const auto read = studio::readLiveMessage(c.text);
        EXPECT_EQ(std::holds_alternative<studio::LiveMessage>(read), c.read) << c.text;
        if (const std::string *why = std::get_if<std::string>(&read)) {
            EXPECT_NE(why->find(c.why), std::string::npos) << c.text << ": " << *why;
        }
    }
    const auto move = std::get<studio::LiveMessage>(studio::readLiveMessage(R"({"n": 4, "step": {"do": "move"}})"));
    EXPECT_EQ(move.n, 4);
    EXPECT_TRUE(move.move);
    EXPECT_EQ(json::parse(move.step), json({{"do", "move"}}));
    const auto undo = std::get<studio::LiveMessage>(studio::readLiveMessage(R"({"n": 5, "request": "undo"})"));
    EXPECT_EQ(undo.kind, studio::LiveMessage::Kind::undo);
    EXPECT_FALSE(undo.move);
}

// A move waiting right behind another takes its place; every other message
// keeps its place in line, moves on either side of it too.
TEST(LiveMessages, AMoveWaitingBehindAMoveTakesItsPlaceAndTheRestKeepTheirOrder) {
    const auto message = [](long long n, const char *action) {
        return std::get<studio::LiveMessage>(studio::readLiveMessage(
            json{{"n", n}, {"step", {{"do", action}}}}.dump()));
    };
    studio::LiveQueue queue;
    const char *sent[] = {"move", "move", "down", "move", "move", "move", "up", "move", "nudge", "nudge"};
    long long n = 0;
    for (const char *action : sent)
        queue.push(message(++n, action));
    std::vector<std::pair<long long, std::string>> taken;
    while (!queue.empty()) {
        const studio::LiveMessage m = queue.take();
        taken.emplace_back(m.n, json::parse(m.step).at("do"));
    }
    const std::vector<std::pair<long long, std::string>> expected = {
        {2, "move"}, {3, "down"}, {6, "move"}, {7, "up"}, {8, "move"}, {9, "nudge"}, {10, "nudge"}};
    EXPECT_EQ(taken, expected);

    queue.push(message(11, "move"));
    queue.push(message(12, "time"));
    EXPECT_EQ(queue.dropAll(10), 12);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.dropAll(10), 10) << "nothing waiting: the number given";
}

namespace {

// A WebSocket frame as a client sends it: masked, unless told otherwise.
std::string frameOf(int opcode, const std::string &payload, bool masked = true) {
    std::string frame(1, static_cast<char>(0x80 | opcode));
    const char mask = masked ? static_cast<char>(0x80) : 0;
    if (payload.size() < 126) {
        frame += static_cast<char>(mask | static_cast<char>(payload.size()));
    } else if (payload.size() < 65536) {
        frame += static_cast<char>(mask | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(mask | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((payload.size() >> shift) & 0xff);
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked)
        frame.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return frame;
}

// A WebSocket client on a raw socket: frames masked as a browser's are, or
// whatever a hostile client sends.
class RawSocket {
public:
    struct Frame {
        int opcode = -1; // -1: the connection ended, or nothing came in time
        std::string payload;
        bool final = true;
        int closeCode() const {
            return opcode == 8 && payload.size() >= 2
                       ? (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1])
                       : -1;
        }
    };

    explicit RawSocket(int port) : port_(port), fd_(connectTo(port, 20)) {}
    ~RawSocket() {
        if (fd_ >= 0)
            close(fd_);
    }
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    // Sends the upgrade request and gives the answer's status line; on
    // "HTTP/1.1 101 ..." the socket is open. `extra` are header lines.
    std::string upgrade(const std::string &target, const std::string &extra = "", const std::string &host = "") {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " +
                                    (host.empty() ? "127.0.0.1:" + std::to_string(port_) : host) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                                    extra + "\r\n";
        sendRaw(request);
        std::string header;
        char c = 0;
        while (header.find("\r\n\r\n") == std::string::npos && read(fd_, &c, 1) == 1)
            header += c;
        return header.substr(0, header.find("\r\n"));
    }

    void sendRaw(const std::string &bytes) { (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void sendFrame(int opcode, const std::string &payload, bool masked = true) {
        sendRaw(frameOf(opcode, payload, masked));
    }

    void sendJson(const json &message) { sendFrame(1, message.dump()); }

    Frame readFrame() {
        Frame frame;
        std::string head;
        if (!readExactly(2, head))
            return frame;
        std::size_t length = static_cast<unsigned char>(head[1]) & 0x7f;
        std::string more;
        if (length >= 126) {
            if (!readExactly(length == 126 ? 2 : 8, more))
                return frame;
            length = 0;
            for (const char c : more)
                length = (length << 8) | static_cast<unsigned char>(c);
        }
        if (!readExactly(length, frame.payload))
            return frame;
        frame.opcode = static_cast<unsigned char>(head[0]) & 0x0f;
        frame.final = (static_cast<unsigned char>(head[0]) & 0x80) != 0;
        return frame;
    }

    // The next text message as JSON, past pings; null when the socket ends
    // or closes, with the close frame kept in `closed`.
    json readJson() {
        std::string message; // a text message's frames so far
        for (;;) {
            const Frame frame = readFrame();
            if (frame.opcode == 1 || (frame.opcode == 0 && !message.empty())) {
                message += frame.payload;
                if (frame.final)
                    return json::parse(message, nullptr, false);
                continue;
            }
            if (frame.opcode == 9 || frame.opcode == 10)
                continue;
            closed = frame;
            return nullptr;
        }
    }

    // Reads messages until one answers message `n` (its "n" reaches it).
    json readUntilAnswered(long long n) {
        for (json message = readJson();; message = readJson())
            if (message.is_null() || message.value("n", 0LL) >= n)
                return message;
    }

    Frame closed;

private:
    bool readExactly(std::size_t n, std::string &into) {
        into.clear();
        char buffer[4096];
        while (into.size() < n) {
            const ssize_t got = read(fd_, buffer, std::min(sizeof buffer, n - into.size()));
            if (got <= 0)
                return false;
            into.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    int port_;
    int fd_;
};

json step(long long n, const json &step) { return {{"n", n}, {"step", step}}; }

// The served studio, with the live socket's address.
class LiveSocket : public ServedStudio {
protected:
    std::string live(const std::string &more = "") const { return "/api/live?token=" + token + more; }

    void expectStillServing() {
        EXPECT_EQ(rawRequest(port, "GET /api/state?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Connection: close\r\n\r\n"),
                  "HTTP/1.1 200 OK");
    }

    std::size_t recorded() const { return session->current().body["steps"].size(); }
};

} // namespace

// A WebSocket is not held to the browser's cross-site rules: the upgrade is
// where a page of another site, a wrong token or a name that is not the
// loopback is stopped, with the answers a request gets.
TEST_F(LiveSocket, TheUpgradeIsCheckedAsEveryRequestIs) {
    start();
    const std::string p = std::to_string(port);
    const struct {
        std::string target, extra, host, status;
    } cases[] = {
        {live(), "", "", "HTTP/1.1 101 Switching Protocols"},
        {live("&page=tab-1_A&since=0"), "Origin: http://127.0.0.1:" + p + "\r\n", "", "HTTP/1.1 101 Switching Protocols"},
        {live(), "Origin: http://localhost:" + p + "\r\n", "localhost:" + p, "HTTP/1.1 101 Switching Protocols"},
        {live(), "Origin: http://evil.example\r\n", "", "HTTP/1.1 403 Forbidden"},
        {live(), "Origin: null\r\n", "", "HTTP/1.1 403 Forbidden"},
        {live(), "Origin: http://127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p + "\r\n", "", "HTTP/1.1 403 Forbidden"},
        {live(), "Origin: https://127.0.0.1:" + p + "\r\n", "", "HTTP/1.1 403 Forbidden"},
        {"/api/live", "", "", "HTTP/1.1 403 Forbidden"},
        {"/api/live?token=0123456789abcdef0123456789abcdee", "", "", "HTTP/1.1 403 Forbidden"},
        {"/" + token + "/api/live", "", "", "HTTP/1.1 404 Not Found"},
        {live(), "", "evil.example:" + p, "HTTP/1.1 403 Forbidden"},
        {live(), "", "127.0.0.1.evil.example", "HTTP/1.1 403 Forbidden"},
        {live("&page=a/b"), "", "", "HTTP/1.1 400 Bad Request"},
        {live("&page=" + std::string(64, 'a')), "", "", "HTTP/1.1 101 Switching Protocols"},
        {live("&page=" + std::string(65, 'a')), "", "", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto &c : cases) {
        RawSocket socket(port);
        EXPECT_EQ(socket.upgrade(c.target, c.extra, c.host), c.status) << c.target << " " << c.extra << c.host;
        if (c.status.find("101") != std::string::npos) {
            const json first = socket.readJson();
            EXPECT_TRUE(first.contains("state")) << "the page gets the state first: " << first;
            EXPECT_EQ(first.value("n", -1), 0);
        }
    }
    // A GET of the address without the upgrade is told what it is.
    EXPECT_EQ(rawRequest(port, "GET " + live() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
              "HTTP/1.1 426 Upgrade Required");
    EXPECT_EQ(recorded(), 1u) << "no check let a step through";
}

// The page sends a whole drag without waiting: the studio plays it in the
// order sent, the last move where the mouse last was, and answers with the
// state after all of it.
TEST_F(LiveSocket, MovesSentWithoutWaitingArePlayedInOrder) {
    start();
    RawSocket socket(port);
    ASSERT_EQ(socket.upgrade(live()), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(socket.readJson().contains("state"));
    long long n = 0;
    socket.sendJson(step(++n, {{"do", "down"}, {"viewport", 0}, {"pixel", {360, 300}}}));
    for (int i = 1; i <= 100; ++i)
        socket.sendJson(step(++n, {{"do", "move"}, {"pixel", {360 + i, 300}}}));
    socket.sendJson(step(++n, {{"do", "up"}, {"pixel", {460, 300}}}));
    const json answer = socket.readUntilAnswered(n);
    ASSERT_TRUE(answer.is_object()) << "the socket closed";
    EXPECT_FALSE(answer.contains("error")) << answer;
    EXPECT_EQ(answer["n"], n);

    std::vector<std::string> actions;
    int lastX = 360;
    const json steps = session->current().body["steps"];
    for (const json &line : steps) {
        const json s = json::parse(line.get<std::string>());
        actions.push_back(s["do"]);
        if (s["do"] == "move") {
            EXPECT_GT(s["pixel"][0].get<int>(), lastX) << "moves in the order sent";
            lastX = s["pixel"][0];
        }
    }
    ASSERT_GE(actions.size(), 4u);
    EXPECT_EQ(actions[1], "down");
    EXPECT_EQ(actions.back(), "up");
    EXPECT_EQ(lastX, 460) << "the last move is played, whatever was merged before it";
    std::cout << "100 moves sent without waiting were played as " << actions.size() - 3 << "\n";
    // The state sent is the session's.
    EXPECT_EQ(answer["state"], session->current().body["state"]);
    EXPECT_EQ(answer["revision"], session->current().body["revision"]);
}

TEST_F(LiveSocket, UndoAndRedoGoInTurnWithTheSteps) {
    start();
    RawSocket socket(port);
    ASSERT_EQ(socket.upgrade(live()), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(socket.readJson().contains("state"));
    socket.sendJson(step(1, {{"do", "time"}, {"value", 1}}));
    socket.sendJson(step(2, {{"do", "time"}, {"value", 2}}));
    socket.sendJson({{"n", 3}, {"request", "undo"}});
    socket.sendJson(step(4, {{"do", "time"}, {"value", 3}}));
    socket.sendJson({{"n", 5}, {"request", "undo"}});
    socket.sendJson({{"n", 6}, {"request", "redo"}});
    const json answer = socket.readUntilAnswered(6);
    ASSERT_TRUE(answer.is_object());
    EXPECT_FALSE(answer.contains("error")) << answer;
    EXPECT_EQ(answer["state"]["time"], 3);
    const json steps = session->current().body["steps"];
    ASSERT_EQ(steps.size(), 3u) << steps;
    EXPECT_EQ(json::parse(steps[1].get<std::string>())["value"], 1);
    EXPECT_EQ(json::parse(steps[2].get<std::string>())["value"], 3);
}

// A refused step is answered with its number and the studio's words; the
// socket goes on.
TEST_F(LiveSocket, ARefusedStepIsAnsweredAndTheSocketGoesOn) {
    start();
    RawSocket socket(port);
    ASSERT_EQ(socket.upgrade(live()), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(socket.readJson().contains("state"));
    const struct {
        json step;
        int status;
    } refused[] = {
        {{{"do", "move"}, {"pixel", {1, 2}}}, 409},
        {{{"do", "fly"}}, 400},
        {{{"do", "time"}, {"value", 1}, {"pad", std::string(100, 'x')}}, 400},
    };
    long long n = 0;
    for (const auto &r : refused) {
        socket.sendJson(step(++n, r.step));
        const json answer = socket.readUntilAnswered(n);
        ASSERT_TRUE(answer.is_object()) << r.step;
        EXPECT_EQ(answer["refused"], n) << answer;
        EXPECT_EQ(answer["status"], r.status) << answer;
        EXPECT_FALSE(answer["error"].get<std::string>().empty());
    }
    socket.sendJson(step(++n, {{"do", "time"}, {"value", 1}}));
    const json answer = socket.readUntilAnswered(n);
    EXPECT_EQ(answer["state"]["time"], 1) << answer;
    EXPECT_EQ(recorded(), 2u);
}

// A page that loses its socket opens another under the same name, and
// sends again what it was not answered: what the studio took already is
// not played twice, and the rest is played. The first answer on the new
// socket carries the steps since the revision the page held.
TEST_F(LiveSocket, APageThatOpensItsSocketAgainLosesNoStepAndPlaysNoneTwice) {
    start();
    long long revision = 0;
    {
        RawSocket socket(port);
        ASSERT_EQ(socket.upgrade(live("&page=tab")), "HTTP/1.1 101 Switching Protocols");
        revision = socket.readJson()["revision"];
        socket.sendJson(step(1, {{"do", "time"}, {"value", 1}}));
        socket.sendJson(step(2, {{"do", "time"}, {"value", 2}}));
        ASSERT_EQ(socket.readUntilAnswered(2)["n"], 2);
    } // lost without a close
    RawSocket again(port);
    ASSERT_EQ(again.upgrade(live("&page=tab&since=" + std::to_string(revision))), "HTTP/1.1 101 Switching Protocols");
    const json first = again.readJson();
    EXPECT_EQ(first["n"], 2) << "the studio took messages 1 and 2 from this page";
    EXPECT_EQ(first["steps"].size(), 2u) << "the steps since the revision the page held: " << first;
    again.sendJson(step(2, {{"do", "time"}, {"value", 2}})); // sent again: taken already
    again.sendJson(step(3, {{"do", "time"}, {"value", 3}}));
    EXPECT_EQ(again.readUntilAnswered(3)["state"]["time"], 3);
    EXPECT_EQ(recorded(), 4u) << "activate, then 1, 2 and 3 once each";

    // Another page is another count.
    RawSocket other(port);
    ASSERT_EQ(other.upgrade(live("&page=other")), "HTTP/1.1 101 Switching Protocols");
    EXPECT_EQ(other.readJson()["n"], 0);
}

// The studio keeps what 64 pages took: a 65th page forgets the one that
// took nothing for longest, not the busy one that came first.
TEST_F(LiveSocket, ThePagesRememberedAreThoseThatTookAStepLast) {
    start();
    const auto takeStep = [&](const std::string &page, int n) {
        RawSocket socket(port);
        ASSERT_EQ(socket.upgrade(live("&page=" + page)), "HTTP/1.1 101 Switching Protocols");
        ASSERT_TRUE(socket.readJson().contains("state"));
        socket.sendJson(step(n, {{"do", "time"}, {"value", n}}));
        ASSERT_EQ(socket.readUntilAnswered(n)["n"], n);
    };
    const auto takenBy = [&](const std::string &page) -> long long {
        RawSocket socket(port);
        EXPECT_EQ(socket.upgrade(live("&page=" + page)), "HTTP/1.1 101 Switching Protocols");
        return socket.readJson().value("n", -1LL);
    };
    takeStep("busy", 1);
    for (int i = 1; i < 64; ++i)
        takeStep("page" + std::to_string(i), 1);
    takeStep("busy", 2);
    EXPECT_EQ(takenBy("page1"), 1) << "64 pages are all remembered";
    takeStep("page64", 1);
    EXPECT_EQ(takenBy("busy"), 2) << "the busy page took a step last but one";
    EXPECT_EQ(takenBy("page1"), 0) << "the page idle longest is forgotten";
    EXPECT_EQ(takenBy("page2"), 1);
    EXPECT_EQ(takenBy("page64"), 1);
}

// A page's newer socket takes over: the older one is closed.
TEST_F(LiveSocket, APagesNewerSocketClosesTheOlder) {
    start();
    RawSocket older(port);
    ASSERT_EQ(older.upgrade(live("&page=tab")), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(older.readJson().contains("state"));
    RawSocket newer(port);
    ASSERT_EQ(newer.upgrade(live("&page=tab")), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(newer.readJson().contains("state"));
    EXPECT_TRUE(older.readJson().is_null());
}

// What no page sends closes its own socket, with a reason, at once; the
// server and every other socket go on. A message as large as a request's
// body is read; one byte more is refused.
TEST_F(LiveSocket, HostileFramesCloseOnlyTheirOwnSocket) {
    start();
    const std::size_t limit = studio::ServerLimits{}.bodyBytes;
    const auto padded = [](std::size_t size) {
        const std::string start = R"({"n": 1, "step": {"do": "time", "value": 1, "pad": ")";
        return start + std::string(size - start.size() - 3, 'x') + "\"}}";
    };
    ASSERT_EQ(padded(limit).size(), limit);
    RawSocket bystander(port);
    ASSERT_EQ(bystander.upgrade(live()), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(bystander.readJson().contains("state"));
    const struct {
        const char *what;
        int opcode;
        std::string payload;
        bool masked;
        int closeCode; // 0: stays open
    } cases[] = {
        {"a message one byte past the limit", 1, padded(limit + 1), true, 1009},
        {"a message at the limit", 1, padded(limit), true, 0},
        {"binary bytes", 2, std::string("\x00\xff\xfe garbage", 11), true, 1003},
        {"text that is not JSON", 1, "{{{{", true, 1008},
        {"a message with no number", 1, R"({"step": {"do": "done"}})", true, 1008},
        {"text that is not UTF-8", 1, "{\"n\": 1, \"request\": \"\xff\"}", true, 1007},
        {"an unmasked frame", 1, R"({"n": 1, "request": "undo"})", false, 1002},
        {"a frame of no known kind", 3, "x", true, 1002},
    };
    for (const auto &c : cases) {
        RawSocket socket(port);
        ASSERT_EQ(socket.upgrade(live()), "HTTP/1.1 101 Switching Protocols") << c.what;
        ASSERT_TRUE(socket.readJson().contains("state")) << c.what;
        socket.sendFrame(c.opcode, c.payload, c.masked);
        const json answer = socket.readJson();
        if (c.closeCode == 0) {
            EXPECT_EQ(answer.value("status", 0), 400) << c.what << ": read, and refused for its unknown field";
        } else {
            EXPECT_TRUE(answer.is_null()) << c.what << ": " << answer;
            EXPECT_EQ(socket.closed.closeCode(), c.closeCode) << c.what;
        }
    }
    // Right behind a step still being played: closed once, when it is done.
    RawSocket busy(port);
    ASSERT_EQ(busy.upgrade(live()), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(busy.readJson().contains("state"));
    busy.sendRaw(frameOf(1, step(1, {{"do", "time"}, {"value", 2}}).dump()) + frameOf(2, "garbage"));
    while (!busy.readJson().is_null()) {
    }
    EXPECT_EQ(busy.closed.closeCode(), 1003);
    expectStillServing();
    bystander.sendJson(step(1, {{"do", "time"}, {"value", 1}}));
    EXPECT_EQ(bystander.readUntilAnswered(1)["state"]["time"], 1) << "the other socket goes on";
}

// A socket whose page says nothing, not even answering pings, is closed
// after the idle time.
TEST_F(LiveSocket, ASocketThatHearsNothingIsClosed) {
    studio::ServerLimits limits;
    limits.liveIdle = std::chrono::milliseconds(400);
    start(limits);
    RawSocket silent(port);
    ASSERT_EQ(silent.upgrade(live()), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(silent.readJson().contains("state"));
    EXPECT_TRUE(silent.readJson().is_null()) << "closed once idle";
    expectStillServing();
}

// A live socket counts in the connection cap, and one (it sent the token)
// is never closed to make room.
TEST_F(LiveSocket, OpenSocketsCountInTheCap) {
    studio::ServerLimits limits;
    limits.openConnections = 3;
    start(limits);
    std::vector<std::unique_ptr<RawSocket>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<RawSocket>(port));
        ASSERT_EQ(open.back()->upgrade(live()), "HTTP/1.1 101 Switching Protocols") << i;
        ASSERT_TRUE(open.back()->readJson().contains("state")) << i;
    }
    EXPECT_EQ(rawRequest(port, "GET /api/state?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
              "HTTP/1.1 503 Service Unavailable");
    open.front()->sendJson(step(1, {{"do", "time"}, {"value", 1}}));
    EXPECT_EQ(open.front()->readUntilAnswered(1)["state"]["time"], 1) << "the sockets at the cap go on";
}

// The fuzz target's way in: a whole connection's bytes answered from
// memory, the upgrade and the frames after it, as a socket would be.
TEST_F(LiveSocket, AWholeConnectionIsAnsweredFromMemoryToo) {
    start();
    const std::string upgrade = "GET " + live("&page=memory") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const std::string answer = server->respondTo(upgrade + frameOf(1, step(1, {{"do", "time"}, {"value", 1}}).dump()) +
                                                 frameOf(2, "garbage"));
    EXPECT_EQ(answer.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"revision\""), std::string::npos) << "the first state goes out";
    EXPECT_EQ(server->respondTo(upgrade.substr(0, upgrade.size() - 2) + "Origin: null\r\n\r\n").rfind("HTTP/1.1 403", 0), 0u);
}

// A page that sends faster than the studio plays: past the messages that
// may wait the socket is not read, and is read again as they are played,
// so every message is played in turn and answered.
TEST_F(LiveSocket, MessagesPastThoseThatMayWaitAreReadAsTheOthersArePlayed) {
    studio::ServerLimits limits;
    limits.liveWaiting = 3;
    start(limits);
    RawSocket socket(port);
    ASSERT_EQ(socket.upgrade(live()), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(socket.readJson().contains("state"));
    const int sent = 40;
    for (int i = 1; i <= sent; ++i)
        socket.sendJson(step(i, {{"do", "time"}, {"value", i}}));
    const json answer = socket.readUntilAnswered(sent);
    ASSERT_TRUE(answer.is_object()) << "the socket closed";
    EXPECT_EQ(answer["state"]["time"], sent);
    EXPECT_EQ(recorded(), 1u + sent) << "every time step played";
}
