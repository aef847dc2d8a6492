// studio_scale_bench.cpp: the studio at scale, in studio_bench beside the
// moves against the recording's length.
//
//   BM_MoveInLargeScene/N   a mouse move of a drag in a scene of N items, all
//                           selected and all moving along the time bar, on
//                           the Studio object. Goal: well under a second,
//                           and answers under 1 MB, at 10,000 items.
//   BM_HeldDragButton/N     one more event of a drag button already held for
//                           N events (each joins the nudge before it), with
//                           a record file. Goal: the same at 10 and at
//                           10,000 events.
//
// Each repetition builds its studio, and holds the button, untimed; the
// counters give the median event and the 10th and 90th percentiles, in ms,
// and the bytes of an answer. Wall time: the step crosses processes.
#include "studio/studio.h"
#include "studio_timing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// `count` items on a grid in sight of every view, all selected, each keyed
// at two times, with Pellwyn's drag pressed in the front view.
replay::Scenario crowd(int count) {
    std::string text = R"({"module": ")" PELLWYN_MODULE R"(", "items": [)";
    for (int i = 0; i < count; ++i)
        text += std::string(i ? "," : "") + R"({"name": "item )" + std::to_string(i) + R"(", "position": [)" +
                std::to_string(i % 100 * 0.05 - 2.5) + ", " + std::to_string(i / 100 % 100 * 0.05 - 2.5) +
                R"(, 0], "keys": {"Position.Z": [[0, 0], [1, 1]]}})";
    text += R"(], "steps": [{"do": "activate"}, {"do": "choose", "control": "Origin", "entry": "Custom"},
        {"do": "down", "viewport": 0, "pixel": [500, 400]}]})";
    return replay::parseScenario(text, "crowd.json", ".");
}

void BM_MoveInLargeScene(benchmark::State &state) {
    studio::Studio session(crowd(static_cast<int>(state.range(0))), {});
    studiobench::timeSteps(state, session, session.current().body["revision"].get<long>(),
                           "a move was not answered 200", [](int i) {
                               return R"({"do": "move", "pixel": [)" + std::to_string(510 + i % 60) + ", 400]}";
                           });
}

std::string nudge(int event) {
    return R"({"do": "nudge", "control": "X", "positions": [)" + std::to_string(event % 40 - 20) + "]}";
}

void BM_HeldDragButton(benchmark::State &state) {
    const char *recordPath = "studio_bench_held_button.json";
    studio::Options options;
    options.recordPath = recordPath;
    {
        studio::Studio session(replay::parseScenario(R"({"module": ")" PELLWYN_MODULE R"(", "items": [
            {"name": "ball", "position": [2, 0, 0]}, {"name": "crate", "position": [0, 1.5, -1]}],
            "steps": [{"do": "activate"}]})",
                                                     "held.json", "."),
                               options);
        long revision = session.current().body["revision"].get<long>();
        int event = 0;
        for (; event < state.range(0); ++event)
            revision = session.step(nudge(event), revision).body["revision"].get<long>();
        studiobench::timeSteps(state, session, revision, "an event was not answered 200",
                               [&](int i) { return nudge(event + i); });
    }
    std::remove(recordPath);
}

} // namespace

BENCHMARK(BM_MoveInLargeScene)->Arg(1000)->Arg(10000)->Iterations(20)->Repetitions(3)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldDragButton)->Arg(10)->Arg(10000)->Iterations(100)->Repetitions(3)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
