// studio_timing.h: the timed loop of the studio benchmarks. Each iteration
// sends one event and waits for its answer; the counters give the median
// event and the 10th and 90th percentiles, in ms, and the bytes of an answer.
#pragma once

#include "studio/studio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace studiobench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

inline void report(benchmark::State &state, const std::vector<double> &ms, std::size_t bytes) {
    if (ms.empty())
        return;
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p10_ms"] = quantile(ms, 0.1);
    state.counters["p90_ms"] = quantile(ms, 0.9);
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

// Times `event()` once an iteration: it sends one event and gives the bytes
// of its answer, or nothing when the answer is not the one expected, which
// ends the run with `failure`.
template <class Event>
void timeEach(benchmark::State &state, const char *failure, Event event) {
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::optional<std::size_t> answered = event();
        if (!answered) {
            state.SkipWithError(failure);
            break;
        }
        ms.push_back(msSince(start));
        bytes = *answered;
    }
    report(state, ms, bytes);
}

// Times steps on the Studio object itself, from `revision` on: `body(i)`
// is the i-th step sent, each answered 200.
template <class Body>
void timeSteps(benchmark::State &state, studio::Studio &session, long revision, const char *failure, Body body) {
    int i = 0;
    timeEach(state, failure, [&]() -> std::optional<std::size_t> {
        const studio::Reply reply = session.step(body(i++), revision);
        if (reply.status != 200)
            return std::nullopt;
        revision = reply.body["revision"].get<long>();
        return reply.body.dump().size();
    });
}

} // namespace studiobench
