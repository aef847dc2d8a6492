// studio_fuzzer.cpp: the libFuzzer target of the studio's web server. Each
// input is the bytes a client sends on one connection; the server answers
// them through Server::respondTo, the same request loop, checks and routes
// a socket gets, over memory instead.
//
// The studio behind it plays a module that dies as it loads, so it starts
// crashed: every step is parsed and checked, then refused (409) without a
// replay, and no input starts a child process. Only the first one does, as
// the studio starts.
//
// A finding: a crash or a sanitizer's report (libFuzzer catches them), or
// an answer that is not HTTP or is a 5xx, which a client's bytes must never
// cause.
#include "replay/scenario.h"
#include "studio/server.h"
#include "studio/studio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The token the seeds carry, so that inputs reach the routes.
const char *token = "0123456789abcdef0123456789abcdef";

std::unique_ptr<studio::Studio> session;
std::unique_ptr<studio::Server> server;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    session = std::make_unique<studio::Studio>(
        replay::parseScenario(std::string(R"({"module": ")") + DYING_MODULE + R"(",
            "items": [{"name": "ball", "position": [2, 0, 0]}], "steps": []})",
                                "fuzz.json", "."),
        studio::Options{});
    server = std::make_unique<studio::Server>(*session, token);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string answer = server->respondTo(std::string(reinterpret_cast<const char *>(data), size));
    if (answer.empty())
        return 0;
    if (answer.compare(0, 9, "HTTP/1.1 ") != 0 || answer.size() < 12 || answer[9] == '5') {
        std::fprintf(stderr, "\nan answer no client's bytes should get:\n%.300s\n", answer.c_str());
        std::abort();
    }
    return 0;
}
