// windows64_bench: the drag step of each tool through its 64-bit Windows
// plug-in (run natively by the x86-64 host, through the Windows x64 gate
// and the host's ms_abi entry points) beside the native module of the same
// source: the same scene of 100 selected items, the same press and moves,
// in the same process. Google Benchmark repeats each case (5 times unless
// told otherwise) with the cases interleaved, and the summary prints, per
// tool, the median time of a move of each kind, their ratio and its spread
// (the lowest and highest ratio of one repetition's pair).
//
//   windows64_bench WINDOWS64_BUILD [Google Benchmark options]
#include "host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string windowsBuild;

const char *const tools[] = {"pellwyn", "tamsery", "vestral"};

std::string nativeModule(const std::string &tool) {
    return tool == "pellwyn" ? PELLWYN_MODULE : tool == "tamsery" ? TAMSERY_MODULE : VESTRAL_MODULE;
}

// A move of the drag step, ns, per repetition: by tool, then "native" or "windows64".
std::map<std::string, std::map<std::string, std::vector<double>>> moves;

void dragStep(benchmark::State &state, std::string tool, bool windows) {
    host::Host host;
    std::vector<host::Item *> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(&host.scene.addItem("item" + std::to_string(i), {i * 0.5, i % 7 - 3.0, i % 11 * 0.25}));
    host.scene.select(items);
    std::string error;
    const std::string path = windows ? windowsBuild + "/" + tool + "/" + tool + ".p" : nativeModule(tool);
    auto module = host::Module::open(path, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    host::Tool active(host, *module);
    if (active.result() != 0) {
        state.SkipWithError(host::activationResultText(active.result()).c_str());
        return;
    }
    const double x = 500, y = 400;
    active.down(host.eventAtPixel(0, x, y));
    std::vector<ToolEvent> steps;
    for (int dx = 10; dx < 74; ++dx)
        steps.push_back(host.eventAtPixel(0, x + dx, y, dx, 0));
    std::size_t i = 0;
    for (auto _ : state) {
        active.move(steps[i]);
        i = (i + 1) % steps.size();
    }
    active.up(steps[i]);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100);
}

// Keeps each repetition's time per move beside Google Benchmark's report.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name; // "drag/TOOL/KIND"
            const std::size_t a = name.find('/'), b = name.rfind('/');
            moves[name.substr(a + 1, b - a - 1)][name.substr(b + 1)].push_back(run.GetAdjustedRealTime()); // ns
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: windows64_bench WINDOWS64_BUILD [Google Benchmark options]\n");
        return 2;
    }
    windowsBuild = argv[1];
    std::vector<char *> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=5", interleaving = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions.data());
    args.push_back(interleaving.data());
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    for (const char *tool : tools)
        for (bool windows : {false, true})
            benchmark::RegisterBenchmark((std::string("drag/") + tool + (windows ? "/windows64" : "/native")).c_str(),
                                         dragStep, std::string(tool), windows)
                ->Unit(benchmark::kNanosecond);
    benchmark::Initialize(&count, args.data());
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    std::printf("\nthe drag step, 100 items, ns per move: median of each kind's repetitions\n");
    std::printf("%-8s %10s %10s %8s  %s\n", "tool", "native", "64-bit", "ratio", "ratio per repetition, lowest to highest");
    bool complete = true;
    for (const char *tool : tools) {
        const auto &native = moves[tool]["native"], &windows = moves[tool]["windows64"];
        if (native.empty() || windows.empty() || native.size() != windows.size()) {
            std::printf("%-8s not measured\n", tool);
            complete = false;
            continue;
        }
        std::vector<double> ratios;
        for (std::size_t i = 0; i < native.size(); ++i)
            ratios.push_back(windows[i] / native[i]);
        std::printf("%-8s %10.1f %10.1f %8.3f  %.3f to %.3f (%zu repetitions)\n", tool, median(native),
                    median(windows), median(windows) / median(native),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                    ratios.size());
    }
    std::printf("goal: the 64-bit plug-in's drag step within 5 %% of the native module's (ratio <= 1.05)\n");
    return complete ? 0 : 1;
}
