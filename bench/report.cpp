// report.cpp: the results file, the medians over processes, the table and
// the goals.
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

// The item counts every case runs at, in the order the table and summarizeResults walk them; a
// smoke run keeps only 1 and 100, so it never holds the larger N that the flatness and frame goals
// need.
const std::size_t itemCounts[4] = {1, 100, 10000, 100000};

namespace {

// The goals.
constexpr double moveRatioGoal = 1.15;        // a drag step against its floor, N >= 100
// Judged only where addInstructionRatios found both a tool and a floor count, which happens only
// for results at countedItems.
constexpr double moveInstructionGoal = 1.10;  // the same in instructions, N = 100
constexpr double snapshotRatioGoal = 1.20;    // press and Apply against their floors, N >= 100
// The slowest of N = 100, 10000 and 100000 over the fastest, minus one: 40, 44 and 50 ns per item
// give 0.25, which still meets the goal because the test below is strict.
constexpr double flatnessGoal = 0.25;         // press and Apply per item, N = 100 to 100,000

// The layout order of the summary and the flatness check, matching registerCases.
const Layout layouts[] = {Layout::compact, Layout::scattered};

// Averages the two middle values when the count is even: 1.1, 1.3, 1.2 and 1.4 give 1.25. No
// values give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

std::string caseLabel(const Case &c) { return std::string(toolName(c.kind)) + " " + stepName(c.step); }

std::string resultLabel(const Result &r) {
    return caseLabel(*r.c) + " " + layoutName(r.layout) + " N=" + std::to_string(r.n);
}

// Only results that ran count, so a skipped case reads as missing and the flatness check passes
// over its layout.
const Result *find(const std::vector<Result> &results, const Case &c, Layout layout, std::size_t n) {
    for (const Result &r : results)
        if (r.ran && r.c == &c && r.layout == layout && r.n == n) return &r;
    return nullptr;
}

// Every pattern is given three doubles, and printf ignores those it does not use; text beyond 199
// characters is cut off.
std::string format(const char *pattern, double a, double b = 0, double c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// One goal: its line, whether anything judged it, and its misses.
struct Goal {
    explicit Goal(const char *line) : text(line) {}
    const char *text;
    // Stays false when no result reached this goal, and the goal then prints as not measured
    // rather than met.
    bool seen = false;
    std::string misses;

    // Each miss is a line of its own, indented under the goal's verdict line.
    void miss(const std::string &what) { misses += "    " + what + "\n"; }
    void print() const {
        const char *verdict = !seen ? "not measured" : misses.empty() ? "met" : "NOT met";
        std::printf("goal: %-58s %s\n%s", text, verdict, misses.c_str());
    }
};

} // namespace

std::string instructionLabel(const Case &c, Layout layout, const char *side) {
    return caseLabel(c) + " " + layoutName(layout) + " " + side;
}

// Reads every file in the folder as a callgrind dump. The trigger line carries the label passed to
// CALLGRIND_DUMP_STATS_AT, and the totals line carries the count; a file with no label is skipped.
// Only a folder that cannot be opened returns false.
bool readInstructionCounts(const std::string &folder, std::vector<InstructionCount> &counts) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator files(folder, error);
    if (error) return false;
    const std::string trigger = "desc: Trigger: Client Request: ";
    for (const fs::directory_entry &file : files) {
        std::ifstream in(file.path());
        InstructionCount count;
        std::string line;
        while (std::getline(in, line)) {
            // rfind at position 0 tests whether the line starts with the text. A later matching
            // line overwrites an earlier one.
            if (line.rfind(trigger, 0) == 0) count.label = line.substr(trigger.size());
            if (line.rfind("totals: ", 0) == 0) count.instructions = std::stod(line.substr(8));
        }
        if (!count.label.empty()) counts.push_back(count);
    }
    return true;
}

// Appends, so each process adds its own lines, which summarizeResults then groups. The fields go
// in the order it reads them, and results that did not run are left out.
bool recordResults(const std::string &path, const std::vector<Result> &results) {
    std::ofstream out(path, std::ios::app);
    for (const Result &r : results)
        if (r.ran)
            out << toolName(r.c->kind) << ' ' << stepName(r.c->step) << ' ' << layoutName(r.layout) << ' ' << r.n
                << ' ' << r.toolNs << ' ' << r.floorNs << ' ' << r.ratio << ' ' << r.allocsPerStep << ' '
                << r.bytesPerStep << '\n';
    return static_cast<bool>(out);
}

// A single line that fails to parse fails the whole summary. Output follows the current cases in
// case, layout and itemCounts order, so recorded lines that match no case are dropped.
bool summarizeResults(const std::string &path, std::vector<Result> &results) {
    std::ifstream in(path);
    if (!in) return false;
    using Key = std::tuple<std::string, std::string, std::string, std::size_t>;
    std::map<Key, std::vector<Result>> recorded;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tool, step, layout;
        Result r;
        if (!(fields >> tool >> step >> layout >> r.n >> r.toolNs >> r.floorNs >> r.ratio >> r.allocsPerStep >>
              r.bytesPerStep))
            return false;
        // Lines from several processes with the same tool, step, layout and N collect under one
        // key.
        recorded[{tool, step, layout, r.n}].push_back(r);
    }
    for (const Case &c : allCases())
        for (Layout layout : layouts)
            for (std::size_t n : itemCounts) {
                const auto found = recorded.find({toolName(c.kind), stepName(c.step), layoutName(layout), n});
                if (found == recorded.end()) continue;
                const std::vector<Result> &runs = found->second;
                auto valuesOf = [&runs](double Result::*field) {
                    std::vector<double> values;
                    for (const Result &r : runs) values.push_back(r.*field);
                    return values;
                };
                Result &r = results.emplace_back();
                r.c = &c;
                r.layout = layout;
                r.n = n;
                r.ran = true;
                // printTable shows the lo - hi column only when some result has more than one
                // process.
                r.processes = static_cast<int>(runs.size());
                r.toolNs = median(valuesOf(&Result::toolNs));
                r.floorNs = median(valuesOf(&Result::floorNs));
                const std::vector<double> ratios = valuesOf(&Result::ratio);
                r.ratio = median(ratios);
                // Each group holds at least one run, so min_element and max_element never see an
                // empty range.
                r.ratioLow = *std::min_element(ratios.begin(), ratios.end());
                r.ratioHigh = *std::max_element(ratios.begin(), ratios.end());
                const std::vector<double> allocations = valuesOf(&Result::allocsPerStep);
                // A single process that allocated is enough to make the allocation goal miss.
                r.allocsPerStep = *std::max_element(allocations.begin(), allocations.end()); // any run's shows
                r.bytesPerStep = median(valuesOf(&Result::bytesPerStep));
            }
    return true;
}

// An absent label counts as zero, and the ratio is then left unset, so such a result shows an
// empty instr cell and is not judged.
void addInstructionRatios(const std::vector<InstructionCount> &counts, std::vector<Result> &results) {
    auto countOf = [&counts](const std::string &label) {
        for (const InstructionCount &count : counts)
            if (count.label == label) return count.instructions;
        return 0.0;
    };
    for (Result &r : results) {
        if (!r.ran || r.n != countedItems) continue;
        const double tool = countOf(instructionLabel(*r.c, r.layout, "tool"));
        const double floor = countOf(instructionLabel(*r.c, r.layout, "floor"));
        if (tool > 0 && floor > 0) r.instructionRatio = tool / floor;
    }
}

// The optional columns appear only when at least one result fills them, so a single timed run
// prints no lo - hi column and no instr column.
void printTable(const std::vector<Result> &results) {
    bool spreads = false, instructions = false;
    for (const Result &r : results) {
        spreads = spreads || r.processes > 1;
        instructions = instructions || r.instructionRatio > 0;
    }
    std::printf("%-21s %-9s %6s %9s %9s %6s", "case", "layout", "N", "tool ns", "floor ns", "ratio");
    if (spreads) std::printf(" %11s", "lo - hi");
    if (instructions) std::printf(" %6s", "instr");
    std::printf(" %11s %7s\n", "items/frame", "allocs");
    for (const Result &r : results) {
        if (!r.ran) continue;
        std::printf("%-21s %-9s %6zu %9.1f %9.1f %6.2f", caseLabel(*r.c).c_str(), layoutName(r.layout), r.n, r.toolNs,
                    r.floorNs, r.ratio);
        if (spreads) std::printf("  %4.2f-%4.2f", r.ratioLow, r.ratioHigh);
        if (instructions) {
            if (r.instructionRatio > 0)
                std::printf(" %6.3f", r.instructionRatio);
            else
                std::printf(" %6s", "");
        }
        // Items per frame is frameNs divided by the tool's nanoseconds per item and step.
        std::printf(" %11.0f %7.2f\n", frameNs / r.toolNs, r.allocsPerStep);
    }
    std::printf("\nns are per item and step; ratio is tool / floor");
    if (spreads) std::printf(", the median of the processes, with the lowest and highest beside it");
    if (instructions)
        std::printf(";\ninstr is tool / floor in instructions executed (callgrind) at N = %zu", countedItems);
    std::printf("\n");
}

// Only allocation misses decide the return value, and with it the exit status. The timing goals
// are printed as met or not met but never fail the run.
bool printGoals(const std::vector<Result> &results, bool smoke) {
    Goal moveRatio{"drag step within 1.15 x its floor, N >= 100"};
    Goal moveInstructions{"drag step within 1.10 x its floor's instructions"};
    Goal snapshotRatio{"press and Apply within 1.20 x their floors, N >= 100"};
    Goal flatness{"press and Apply ns/item flat within 25 %, N = 100..100000"};
    Goal allocation{"a drag step allocates nothing"};
    Goal frame{"a drag step over 100000 items within 16.7 ms"};

    for (const Result &r : results) {
        if (!r.ran) continue;
        // Press and Apply steps are judged only against their floors, and only from N = 100 up.
        if (!isMove(r.c->step)) {
            if (r.n < 100) continue;
            snapshotRatio.seen = true;
            if (r.ratio > snapshotRatioGoal)
                snapshotRatio.miss(resultLabel(r) +
                                   format(": ratio %.2f, %.2f over", r.ratio, r.ratio - snapshotRatioGoal));
            continue;
        }
        // Allocation is judged at every N, including 1, unlike the ratio goals.
        allocation.seen = true;
        if (r.allocsPerStep != 0)
            allocation.miss(resultLabel(r) + format(": %.2f allocations a step", r.allocsPerStep));
        if (r.n >= 100) {
            moveRatio.seen = true;
            if (r.ratio > moveRatioGoal)
                moveRatio.miss(resultLabel(r) + format(": ratio %.2f, %.2f over", r.ratio, r.ratio - moveRatioGoal));
        }
        if (r.instructionRatio > 0) {
            moveInstructions.seen = true;
            if (r.instructionRatio > moveInstructionGoal)
                moveInstructions.miss(resultLabel(r) + format(": %.3f, %.3f over", r.instructionRatio,
                                                              r.instructionRatio - moveInstructionGoal));
        }
        if (r.n == 100000) {
            frame.seen = true;
            // Per-item time times 100000 items: 150 ns per item gives 15 ms.
            if (r.toolNs * 100000 > frameNs)
                frame.miss(resultLabel(r) + format(": %.1f ms", r.toolNs * 100000 / 1e6));
        }
    }
    for (const Case &c : allCases()) {
        if (isMove(c.step)) continue;
        for (Layout layout : layouts) {
            const Result *rs[] = {find(results, c, layout, 100), find(results, c, layout, 10000),
                                  find(results, c, layout, 100000)};
            // All three N must have run on this layout. A smoke run never reaches 10000, so
            // flatness stays not measured.
            if (!rs[0] || !rs[1] || !rs[2]) continue;
            flatness.seen = true;
            // How much the slowest N takes per item over the fastest.
            auto spread = [&rs](double (*of)(const Result &)) {
                double lo = of(*rs[0]), hi = lo;
                for (const Result *r : rs) lo = std::min(lo, of(*r)), hi = std::max(hi, of(*r));
                return hi / lo - 1;
            };
            const double tool = spread([](const Result &r) { return r.toolNs; });
            if (tool > flatnessGoal) {
                // The floor's spread and that of what the tool adds to it tell
                // the host's growth (the scene leaving the caches) from the tool's.
                const double floor = spread([](const Result &r) { return r.floorNs; });
                // If the tool's own share stays flat while the floor's spread grows, the growth
                // comes from the host's scene rather than from the tool.
                const double own = spread([](const Result &r) { return r.toolNs - r.floorNs; });
                flatness.miss(caseLabel(c) + " " + layoutName(layout) +
                              format(": varies by %.0f %% (floor %.0f %%, tool minus floor %.0f %%)", tool * 100,
                                     floor * 100, own * 100));
            }
        }
    }

    std::printf("\n");
    // With a smoke run only the allocation goal is printed, and the others are judged but never
    // shown.
    if (smoke) {
        // A smoke run is too short, and too small, to judge timings by.
        allocation.print();
        return allocation.misses.empty();
    }
    moveRatio.print();
    moveInstructions.print();
    frame.print();
    allocation.print();
    snapshotRatio.print();
    flatness.print();
    // Same rule as the smoke branch: the timing goals above do not change the result.
    return allocation.misses.empty();
}
