// studio_bench.cpp: how long one mouse move takes in toolhost studio, as the
// page sees it: a message on the live socket to a studio Server on the
// loopback address, answered with the new state, at 10, 1,000 and 10,000
// steps already recorded; the same as a POST, as scripts send it. The same
// moves through the Studio object alone show what the round trip adds, and
// with a record file what keeping it costs. Goal: flat in the length of the recording,
// and under 5 ms.
//
//   studio_bench [Google Benchmark flags]
//
// Each repetition starts a new studio from a recording of the given length
// (untimed) and times `movesPerRepetition` moves of one drag; the counters
// give the median move and the 10th and 90th percentiles, in ms, and the
// bytes of each answer. Wall time: the move crosses processes.
#include "studio/server.h"
#include "studio/studio.h"

#include <benchmark/benchmark.h>
#include "http_client.h"
#include "live_client.h"
#include "studio_timing.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int movesPerRepetition = 100;

// Pellwyn with a drag held down: `steps` steps recorded, all but the first
// three of them moves.
replay::Scenario recording(int steps) {
    std::string text = R"({"module": ")" PELLWYN_MODULE R"(", "items": [
        {"name": "ball", "position": [2, 0, 0]}, {"name": "crate", "position": [0, 1.5, -1]},
        {"name": "lamp", "position": [-1, -1, 1]}], "steps": [{"do": "activate"},
        {"do": "choose", "control": "Origin", "entry": "Custom"},
        {"do": "down", "viewport": 0, "pixel": [300, 240]})";
    for (int i = 3; i < steps; ++i)
        text += R"(, {"do": "move", "pixel": [)" + std::to_string(300 + i % 200) + ", 240]}";
    text += "]}";
    return replay::parseScenario(text, "bench.json", ".");
}

std::string moveBody(int i) { return R"({"do": "move", "pixel": [)" + std::to_string(320 + i % 100) + ", 250]}"; }

void BM_MoveOverHttp(benchmark::State &state) {
    studio::Studio session(recording(static_cast<int>(state.range(0))), {});
    studio::Server server(session, "benchtoken");
    const int port = server.bind(0);
    std::thread serving([&] { server.run(); });
    testhttp::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    long revision = session.current().body["revision"].get<long>();
    int i = 0;
    studiobench::timeEach(state, "a move was not answered 200", [&]() -> std::optional<std::size_t> {
        const auto answer = client.Post("/api/step?token=benchtoken&since=" + std::to_string(revision),
                                        moveBody(i++), "application/json");
        if (!answer || answer->status != 200)
            return std::nullopt;
        revision = nlohmann::json::parse(answer->body)["revision"].get<long>();
        return answer->body.size();
    });
    server.stop();
    serving.join();
}

// One move at a time, each sent once the answer to the one before is in:
// the time from sending it to its state.
void BM_MoveOverLiveSocket(benchmark::State &state) {
    studio::Studio session(recording(static_cast<int>(state.range(0))), {});
    studio::Server server(session, "benchtoken");
    const int port = server.bind(0);
    std::thread serving([&] { server.run(); });
    {
        testhttp::LiveClient live(port, "/api/live?token=benchtoken&page=bench");
        const std::optional<std::string> first = live.receive(); // the state as the socket opens
        long long n = 0;
        studiobench::timeEach(state, "a move was not answered with a state", [&]() -> std::optional<std::size_t> {
            ++n;
            live.send(R"({"n": )" + std::to_string(n) + R"(, "step": )" + moveBody(static_cast<int>(n)) + "}");
            const std::optional<std::string> answer = live.receive();
            if (!first || !answer || answer->find("\"error\"") != std::string::npos)
                return std::nullopt;
            return answer->size();
        });
    }
    server.stop();
    serving.join();
}

void moveOnStudio(benchmark::State &state, const studio::Options &options) {
    studio::Studio session(recording(static_cast<int>(state.range(0))), options);
    studiobench::timeSteps(state, session, session.current().body["revision"].get<long>(),
                           "a move was not answered 200", moveBody);
}

void BM_MoveOnStudio(benchmark::State &state) { moveOnStudio(state, {}); }

// With --record: each move is added to the file, which costs the same
// however long the recording.
void BM_MoveOnStudioRecording(benchmark::State &state) {
    studio::Options options;
    options.recordPath = "studio_bench_recording.json";
    moveOnStudio(state, options);
    std::remove(options.recordPath.c_str());
}

} // namespace

BENCHMARK(BM_MoveOverLiveSocket)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(movesPerRepetition)->Repetitions(5)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveOverHttp)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(movesPerRepetition)->Repetitions(5)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveOnStudio)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(movesPerRepetition)->Repetitions(5)
    ->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MoveOnStudioRecording)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(movesPerRepetition)->Repetitions(5)
    ->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
