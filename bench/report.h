// report.h: the results of the cases, kept per process in a file, summed up
// over processes, and printed as the table and the goals.
#pragma once

#include "cases.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr double frameNs = 16.7e6; // one frame at 60 Hz

// The item counts every case runs at, and the one instructions are counted at.
extern const std::size_t itemCounts[4];
constexpr std::size_t countedItems = 100;

// One case on one layout at one N.
struct Result {
    const Case *c = nullptr;
    Layout layout = Layout::compact;
    std::size_t n = 0;
    bool ran = false;
    double toolNs = 0, floorNs = 0, ratio = 0; // per item per step; medians over the batch pairs
    double allocsPerStep = 0, bytesPerStep = 0;
    // Over processes, once summarized: how many, and the lowest and highest
    // of their ratios.
    int processes = 1;
    double ratioLow = 0, ratioHigh = 0;
    // Instructions executed, tool / floor, as callgrind counted them; 0 when
    // they were not counted.
    double instructionRatio = 0;
};

// An instruction count of one side of a case, as a callgrind dump gives it.
struct InstructionCount {
    std::string label; // instructionLabel()
    double instructions = 0;
};

// The label of a case's side ("tool" or "floor") in the dumps.
std::string instructionLabel(const Case &c, Layout layout, const char *side);

// The counts in every callgrind dump file of `folder`; false when it cannot
// be read.
bool readInstructionCounts(const std::string &folder, std::vector<InstructionCount> &counts);

// Appends each result that ran to `path`, a line each.
bool recordResults(const std::string &path, const std::vector<Result> &results);

// The medians, per case, layout and N, of the results recorded in `path`,
// with each case's lowest and highest process, in the order of the cases.
bool summarizeResults(const std::string &path, std::vector<Result> &results);

// Puts the tool / floor ratio of the counts into the results at N = countedItems.
void addInstructionRatios(const std::vector<InstructionCount> &counts, std::vector<Result> &results);

void printTable(const std::vector<Result> &results);

// Prints whether each goal holds, and by how much each miss misses. Returns
// false when a drag step allocated: the one goal no noise excuses. A smoke
// run judges only that one.
bool printGoals(const std::vector<Result> &results, bool smoke);
