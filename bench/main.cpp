// main.cpp: each case timed against its floor, in alternating batches of the
// same run, on both scene layouts; or counted in instructions under
// callgrind; or the table and the goals of results recorded earlier.
//
//   kelzu_bench [--smoke] [--record FILE] [Google Benchmark flags]
//   kelzu_bench --count-instructions          (under valgrind --tool=callgrind)
//   kelzu_bench --summarize FILE [--instructions FOLDER]
//
// Google Benchmark's own report goes to standard error; the table and the
// goals go to standard output. --smoke runs only N <= 100, briefly.
// --record also appends each case's result to FILE, a line each.
// --count-instructions runs every case at N = 100 once more, untimed, and
// has callgrind dump the instructions of the tool's steps and of the
// floor's, each labelled with its case; it must run under callgrind with
// --collect-atstart=no. --summarize runs nothing and prints the table and
// the goals of the medians of every result FILE holds for a case, with the
// lowest and highest, and the instruction ratios of the dumps in FOLDER.
// Where a process's code and data land moves a ratio from one process to
// the next, so scripts/bench takes the medians of five processes. The exit
// status is 1 when a drag step allocated or a case failed to run, 2 for bad
// arguments or a FILE or FOLDER that cannot be read or written.
#include "allocation_counter.h"
#include "cases.h"
#include "report.h"

#include <benchmark/benchmark.h>

#if KELZU_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<Result> results;
bool failed = false; // a case could not run

// The thread's processor time in seconds. Other builds share this machine:
// wall time would count the slices the scheduler gives them in the middle
// of a batch; processor time counts only this thread's work.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Steps per batch: a batch is short, so that tool and floor alternate often
// and a slow spell of the machine falls on both alike, but long enough
// that the clock's own cost (taken off, but not steady) hardly counts.
// Steps that create keys stay at 64 per batch, so every envelope they
// append to holds fewer than 64 keys whatever N is.
int batchSize(std::size_t n, Step step) {
    const std::size_t itemSteps = 2000;
    std::size_t b = std::max<std::size_t>(1, itemSteps / n);
    if (step == Step::moveCreated) b = std::min<std::size_t>(b, 64);
    return static_cast<int>(b);
}

// What reading the clock twice costs, taken off every batch.
double clockCost = 0;

void measureClockCost() {
    std::vector<double> costs;
    for (int i = 0; i < 1001; ++i) {
        const double start = cpuNow();
        costs.push_back(cpuNow() - start);
    }
    clockCost = median(costs);
}

using StepFunction = void (*)(Context &, Stage &, int);

// A case made ready to run: the tool in the case's state on n items, both
// sides warmed up, and checked to write the same: the same number of keys
// created and values set, and no call the host refuses. Null, with the
// reason, when they differ.
struct Prepared {
    Context *ctx = nullptr;
    Stage stage;
    int batch = 0;
    bool creates = false;

    // What a batch that creates keys starts from: no keys in the channels
    // the steps key, which are the snapshot's (the floor's copy of it).
    void clearKeys() {
        for (EnvelopeId envelope : stage.envelopes)
            if (envelope) static_cast<host::Envelope *>(envelope)->keys().clear();
    }

    // One batch of steps, untimed; a step that creates keys starts from
    // envelopes without keys and moves the clock on by a second each step.
    void steps(StepFunction step) {
        for (int b = 0; b < batch; ++b) {
            if (creates) ctx->host.scene.setTime(b);
            step(*ctx, stage, b);
        }
    }
};

bool prepare(const Case &c, Layout layout, std::size_t n, Prepared &p, std::string &why) {
    p.ctx = &Context::forTool(c.kind, layout);
    Context &ctx = *p.ctx;
    ctx.select(n);
    ctx.host.scene.setTime(0.0);
    c.setUp(ctx, p.stage);
    p.creates = c.step == Step::moveCreated;
    p.batch = batchSize(n, c.step);

    // Keys in place for the updated case, arrays at their size, the scene
    // in the caches as far as it fits.
    for (StepFunction step : {c.toolStep, c.floorStep}) {
        if (p.creates) p.clearKeys();
        p.steps(step);
    }

    host::Counters &counters = ctx.host.counters;
    host::Counters by[2];
    for (int side = 0; side < 2; ++side) {
        if (p.creates) p.clearKeys();
        counters.reset();
        p.steps(side == 0 ? c.toolStep : c.floorStep);
        by[side] = counters;
    }
    const host::Counters &tool = by[0], &floor = by[1];
    if (tool.keysCreated == floor.keysCreated && tool.keysReplaced == floor.keysReplaced &&
        tool.valuesWritten == floor.valuesWritten && tool.rejectedCalls == 0 && floor.rejectedCalls == 0)
        return true;
    why = "tool and floor differ: keys created " + std::to_string(tool.keysCreated) + " / " +
          std::to_string(floor.keysCreated) + ", values written " + std::to_string(tool.valuesWritten) + " / " +
          std::to_string(floor.valuesWritten) + ", refused calls " + std::to_string(tool.rejectedCalls) + " / " +
          std::to_string(floor.rejectedCalls);
    return false;
}

void run(benchmark::State &state, const Case &c, Layout layout, std::size_t n, Result &result) {
    Prepared p;
    std::string why;
    if (!prepare(c, layout, n, p, why)) {
        state.SkipWithError(why.c_str());
        failed = true;
        return;
    }
    AllocationCount toolAllocations;

    // One timed batch, its allocations counted for the tool's side.
    auto timeBatch = [&](StepFunction step, bool counted) {
        if (p.creates) p.clearKeys();
        const AllocationWindow window;
        const double start = cpuNow();
        p.steps(step);
        const double end = cpuNow();
        if (counted) {
            const AllocationCount a = window.since();
            toolAllocations.calls += a.calls;
            toolAllocations.bytes += a.bytes;
        }
        return std::max(end - start - clockCost, 1e-9);
    };

    std::vector<double> toolTimes, floorTimes, ratios;
    toolTimes.reserve(static_cast<std::size_t>(state.max_iterations));
    floorTimes.reserve(static_cast<std::size_t>(state.max_iterations));
    ratios.reserve(static_cast<std::size_t>(state.max_iterations));
    bool toolFirst = true;
    for (auto _ : state) {
        double toolTime, floorTime;
        // Alternating which side goes first cancels what one leaves in the
        // caches for the other.
        if (toolFirst) {
            toolTime = timeBatch(c.toolStep, true);
            floorTime = timeBatch(c.floorStep, false);
        } else {
            floorTime = timeBatch(c.floorStep, false);
            toolTime = timeBatch(c.toolStep, true);
        }
        toolFirst = !toolFirst;
        state.SetIterationTime(toolTime);
        toolTimes.push_back(toolTime);
        floorTimes.push_back(floorTime);
        ratios.push_back(toolTime / floorTime);
    }

    // Medians: a burst of load from elsewhere on the machine moves a few
    // batches, not the result. The ratio is the median of each pair's, so
    // that a slow spell, which lengthens both batches of a pair, cancels.
    const double perItem = 1e9 / (static_cast<double>(p.batch) * static_cast<double>(n));
    const double steps = static_cast<double>(state.iterations()) * p.batch;
    result.ran = true;
    result.toolNs = median(toolTimes) * perItem;
    result.floorNs = median(floorTimes) * perItem;
    result.ratio = median(ratios);
    result.allocsPerStep = static_cast<double>(toolAllocations.calls) / steps;
    result.bytesPerStep = static_cast<double>(toolAllocations.bytes) / steps;
    state.counters["tool_ns_per_item"] = result.toolNs;
    state.counters["floor_ns_per_item"] = result.floorNs;
    state.counters["ratio"] = result.ratio;
    state.counters["items_per_frame"] = frameNs / result.toolNs;
    state.counters["allocs_per_step"] = result.allocsPerStep;
    state.counters["bytes_per_step"] = result.bytesPerStep;
}

// Every case at N = countedItems on both layouts: a batch of the tool's
// steps and one of the floor's, each between callgrind's collection
// toggles and dumped under its label. Only the steps are collected: not
// the clearing of keys, nor the set-up.
int countInstructions() {
#if KELZU_HAVE_CALLGRIND
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "kelzu_bench: --count-instructions runs under valgrind --tool=callgrind "
                             "--collect-atstart=no\n");
        return 2;
    }
    for (ToolKind kind : {ToolKind::pellwyn, ToolKind::tamsery, ToolKind::vestral})
        for (Layout layout : {Layout::compact, Layout::scattered})
            for (const Case &c : allCases()) {
                if (c.kind != kind) continue;
                Prepared p;
                std::string why;
                if (!prepare(c, layout, countedItems, p, why)) {
                    std::fprintf(stderr, "%s: %s\n", instructionLabel(c, layout, "").c_str(), why.c_str());
                    failed = true;
                    continue;
                }
                for (const char *side : {"tool", "floor"}) {
                    const StepFunction step = std::strcmp(side, "tool") == 0 ? c.toolStep : c.floorStep;
                    if (p.creates) p.clearKeys();
                    CALLGRIND_TOGGLE_COLLECT;
                    p.steps(step);
                    CALLGRIND_TOGGLE_COLLECT;
                    const std::string label = instructionLabel(c, layout, side);
                    CALLGRIND_DUMP_STATS_AT(label.c_str());
                }
            }
    return failed ? 1 : 0;
#else
    std::fprintf(stderr, "kelzu_bench: built without valgrind/callgrind.h, so it cannot count instructions\n");
    return 2;
#endif
}


struct Options {
    bool smoke = false, count = false;
    std::string recordPath, summaryPath, instructionsFolder;
    std::vector<char *> benchmarkArgs; // what is left for Google Benchmark
};

Options readOptions(int argc, char **argv) {
    Options options;
    for (int i = 0; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--smoke") == 0)
            options.smoke = true;
        else if (std::strcmp(argv[i], "--count-instructions") == 0)
            options.count = true;
        else if (std::strcmp(argv[i], "--record") == 0 && hasValue)
            options.recordPath = argv[++i];
        else if (std::strcmp(argv[i], "--summarize") == 0 && hasValue)
            options.summaryPath = argv[++i];
        else if (std::strcmp(argv[i], "--instructions") == 0 && hasValue)
            options.instructionsFolder = argv[++i];
        else
            options.benchmarkArgs.push_back(argv[i]);
    }
    return options;
}

// --summarize: the medians of the runs recorded, with the instruction ratios
// when their counts are given, and the goals.
int summarize(const Options &options) {
    if (!summarizeResults(options.summaryPath, results)) {
        std::fprintf(stderr, "kelzu_bench: cannot read the results in %s\n", options.summaryPath.c_str());
        return 2;
    }
    if (!options.instructionsFolder.empty()) {
        std::vector<InstructionCount> counts;
        if (!readInstructionCounts(options.instructionsFolder, counts)) {
            std::fprintf(stderr, "kelzu_bench: cannot read the instruction counts in %s\n",
                         options.instructionsFolder.c_str());
            return 2;
        }
        addInstructionRatios(counts, results);
    }
    int processes = 0;
    for (const Result &r : results) processes = std::max(processes, r.processes);
    std::printf("medians of %d processes, recorded in %s\n\n", processes, options.summaryPath.c_str());
    printTable(results);
    return printGoals(results, false) ? 0 : 1;
}

// A benchmark for every case, layout and item count. A tool's scene is
// built once per layout: the cases of a tool and layout run together.
void registerCases(bool smoke) {
    const auto &cases = allCases();
    results.reserve(cases.size() * 2 * std::size(itemCounts));
    for (ToolKind kind : {ToolKind::pellwyn, ToolKind::tamsery, ToolKind::vestral})
        for (Layout layout : {Layout::compact, Layout::scattered})
            for (const Case &c : cases) {
                if (c.kind != kind) continue;
                for (std::size_t n : itemCounts) {
                    if (smoke && n > 100) continue;
                    Result &result = results.emplace_back();
                    result.c = &c;
                    result.layout = layout;
                    result.n = n;
                    const std::string name = std::string(toolName(c.kind)) + "/" + stepName(c.step) + "/" +
                                             layoutName(layout) + "/" + std::to_string(n);
                    benchmark::RegisterBenchmark(name.c_str(), [&c, layout, n, &result](benchmark::State &state) {
                        run(state, c, layout, n, result);
                    })
                        ->UseManualTime()
                        ->Unit(benchmark::kMicrosecond)
                        ->MinTime(smoke ? 0.01 : 0.5);
                }
            }
}

// The results in the order of the cases, as --summarize prints them.
std::vector<Result> inCaseOrder() {
    std::vector<Result> ordered;
    for (const Case &c : allCases())
        for (Layout layout : {Layout::compact, Layout::scattered})
            for (std::size_t n : itemCounts)
                for (const Result &r : results)
                    if (r.c == &c && r.layout == layout && r.n == n) ordered.push_back(r);
    return ordered;
}

} // namespace

int main(int argc, char **argv) {
    Options options = readOptions(argc, argv);
    if (options.count) return countInstructions();
    if (!options.summaryPath.empty()) return summarize(options);

    int argCount = static_cast<int>(options.benchmarkArgs.size());
    benchmark::Initialize(&argCount, options.benchmarkArgs.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, options.benchmarkArgs.data())) return 2;
    registerCases(options.smoke);
    measureClockCost();
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::vector<Result> ordered = inCaseOrder();
    printTable(ordered);
    std::printf("times are this thread's processor time; a clock reading pair (%.0f ns) is taken off each batch\n",
                clockCost * 1e9);
    std::printf("allocations counted in each module's first capture of 64 items (its item array grows):");
    const char *separator = " ";
    for (const CounterCheck &check : counterChecks()) {
        std::printf("%s%s %llu", separator, toolName(check.kind), static_cast<unsigned long long>(check.allocations));
        separator = ", ";
    }
    std::printf("\n");
    const bool allocationMet = printGoals(ordered, options.smoke);
    if (failed) std::printf("some cases failed to run: see the benchmark report above\n");
    if (!options.recordPath.empty() && !recordResults(options.recordPath, results)) {
        std::fprintf(stderr, "kelzu_bench: cannot write the results to %s\n", options.recordPath.c_str());
        return 2;
    }
    return allocationMet && !failed ? 0 : 1;
}
