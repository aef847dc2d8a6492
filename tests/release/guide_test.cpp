// The user guide against the tools as they are now: every figure its text
// states must be what replaying its scenarios gives.
#include "guide.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string templatePath = std::string(DOCS_DIR) + "/user-guide.html";

std::vector<std::string> scenarioFiles() {
    std::vector<std::string> names;
    if (DIR *dir = opendir((std::string(DOCS_DIR) + "/scenarios").c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
                names.push_back(name.substr(0, name.size() - 5));
        }
        closedir(dir);
    }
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
