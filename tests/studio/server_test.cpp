// The studio's server as a browser, or anything else on the machine, meets
// it: every request needs the token, a bad request gets a 4xx and a
// message, and nothing a client sends ends the server.
#include "server_fixture.h"

#include "gltf/scene_file.h"
#include "replay/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using nlohmann::json;

TEST_F(StudioServer, EveryRequestNeedsTheToken) {
    const std::string wrong[] = {"", "?token=", "?token=0123456789abcdef0123456789abcdee",
                                 "?token=0123456789abcdef0123456789abcdef0", "?token=0123456789abcdef",
                                 "?t=0123456789abcdef0123456789abcdef"};
    for (const char *path : {"/", "/studio.js", "/framing.js", "/studio.css", "/api/state", "/api/scenario", "/api/scene.glb", "/nothing"})
        for (const std::string &query : wrong) {
            const auto res = client->Get((path + query).c_str());
            ASSERT_TRUE(res) << path << query;
            EXPECT_EQ(res->status, 403) << path << query;
            EXPECT_NE(errorOf(res).find("token"), std::string::npos) << path << query;
        }
    // The page's scripts may carry the token as the first step of their
    // path; only the right one, and only for the page's own files.
    const struct {
        std::string path;
        int status;
    } inPath[] = {
        {"/0123456789abcdef0123456789abcdee/studio.js", 403},
        {"//studio.js", 403},
        {"/studio.js/" + token, 403},
        {"/" + token + "/studio.js?token=", 403},
        {"/" + token + "/", 404},
        {"/" + token + "/api/state", 404},
        {"/" + token + "/" + token + "/studio.js", 404},
    };
    for (const auto &c : inPath) {
        const auto res = client->Get(c.path.c_str());
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
    }
    const auto postInPath = client->Post(("/" + token + "/api/step").c_str(), R"({"do": "done"})", "application/json");
    ASSERT_TRUE(postInPath);
    EXPECT_EQ(postInPath->status, 403) << "a POST carries its token in the query";
    const auto step = client->Post("/api/step?token=nope", R"({"do": "done"})", "application/json");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->status, 403);
    EXPECT_EQ(session->current().body["steps"].size(), 1u) << "a step without the token does nothing";
}

TEST_F(StudioServer, ServesThePageAndItsRequestsWithTheToken) {
    const auto page = client->Get(withToken("/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script type=\"module\" src=\"" + token + "/studio.js\">"), std::string::npos)
        << "the page loads its scripts under the token";
    EXPECT_NE(page->body.find("studio.css?token=" + token), std::string::npos);
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
    for (const std::string file : {"/studio.js", "/framing.js", "/timeline.js", "/studio.css"}) {
        const bool script = file != "/studio.css";
        for (const std::string &path : {withToken(file), "/" + token + file}) {
            const auto res = client->Get(path.c_str());
            ASSERT_TRUE(res) << path;
            EXPECT_EQ(res->status, 200) << path;
            EXPECT_GT(res->body.size(), 1000u) << path;
            // A module script is run only when it is served as JavaScript.
            EXPECT_EQ(res->get_header_value("Content-Type").rfind(script ? "text/javascript" : "text/css", 0), 0u)
                << path;
        }
    }
    const auto step = client->Post(withToken("/api/step").c_str(),
                                   R"({"do": "choose", "control": "Origin", "entry": "Custom"})", "application/json");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->status, 200) << step->body;
    const auto saved = client->Get(withToken("/api/scenario").c_str());
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
    EXPECT_EQ(replay::parseScenario(saved->body, "saved", ".").steps.size(), 2u);

    // Save glTF: the scene with the session's keys, as a .glb to download.
    const auto scene = client->Get(withToken("/api/scene.glb").c_str());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->status, 200) << scene->body;
    EXPECT_EQ(scene->get_header_value("Content-Type"), "model/gltf-binary");
    EXPECT_NE(scene->get_header_value("Content-Disposition").find("studio-scene.glb"), std::string::npos);
    const gltf::SceneItems items = gltf::readSceneBytes(scene->body, "studio-scene.glb", ".");
    EXPECT_FALSE(items.items.empty());
}

// A page of another site may send a POST with the token it somehow learnt;
// its browser names the page's origin, and the step is not taken. Scripts
// send no Origin at all.
TEST_F(StudioServer, APostFromAPageOfAnotherOriginTakesNoStep) {
    const std::string p = std::to_string(port);
    const std::string step = R"({"do": "choose", "control": "Origin", "entry": "Custom"})";
    const struct {
        std::string origin;
        int status;
    } cases[] = {
        {"http://evil.example", 403},
        {"null", 403},
        {"http://127.0.0.1:" + p + "1", 403},
        {"https://127.0.0.1:" + p, 403},
        {"http://127.0.0.1:" + p + ".evil.example", 403},
        {"http://127.0.0.1:" + p, 200},
        {"HTTP://127.0.0.1:" + p, 200},
    };
    std::size_t steps = session->current().body["steps"].size();
    for (const auto &c : cases) {
        const auto res = client->Post(withToken("/api/step"), step, "application/json", {{"Origin", c.origin}});
        ASSERT_TRUE(res) << c.origin;
        EXPECT_EQ(res->status, c.status) << c.origin << ": " << res->body;
        if (c.status == 403)
            EXPECT_NE(errorOf(res).find("another site"), std::string::npos) << c.origin;
        else
            ++steps;
        EXPECT_EQ(session->current().body["steps"].size(), steps) << c.origin;
    }
    const auto plain = client->Post(withToken("/api/step"), step, "application/json");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200) << "a script sends no Origin";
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

// A body of exactly the largest size is read (and refused only for what it
// says); one byte more is refused for its size.
TEST_F(StudioServer, ARequestBodyIsTakenUpToTheLimitAndRefusedOnePast) {
    const std::string atLimit(studio::Server::maxBodyBytes, ' ');
    const auto read = client->Post(withToken("/api/step").c_str(), atLimit, "application/json");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 400) << read->body;
    EXPECT_EQ(errorOf(read).find("too large"), std::string::npos) << read->body;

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
        const int earlyPort = early.bind(0);
        early.stop();
        early.run(); // returns at once
        EXPECT_LT(connectTo(earlyPort), 0) << "a stopped server takes no more connections";
    }
    for (int i = 0; i < 50; ++i) {
        studio::Server racing(*session, token);
        const int racingPort = racing.bind(0);
        std::thread answering([&racing] { racing.run(); });
        racing.stop();
        answering.join();
        EXPECT_LT(connectTo(racingPort), 0) << "run " << i;
    }
}

TEST(StudioToken, IsLongRandomAndHex) {
    const std::string a = studio::newToken(), b = studio::newToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}
