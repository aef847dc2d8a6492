// The user guide against the tools as they are now: every figure its text
// states must be what replaying its scenarios gives.
#include "guide/guide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string templatePath = std::string(DOCS_DIR) + "/user-guide.html";

std::vector<std::string> scenarioFiles() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(std::string(DOCS_DIR) + "/scenarios"))
        if (entry.path().extension() == ".json")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(UserGuide, EveryFigureTheTextStatesHolds) {
    const guide::Guide built = guide::buildGuide(templatePath, "0.0");
    for (const std::string &mismatch : built.mismatches)
        ADD_FAILURE() << mismatch;
    EXPECT_GT(built.pictures, 0);
}

// A scenario file the guide no longer names would drift unseen.
TEST(UserGuide, EveryScenarioFileIsReplayed) {
    std::vector<std::string> replayed = guide::buildGuide(templatePath, "0.0").scenarios;
    std::sort(replayed.begin(), replayed.end());
    EXPECT_EQ(replayed, scenarioFiles());
}
