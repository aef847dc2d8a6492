// toolhost names the release it belongs to: the project's one version.
#include "toolhost_process.h"

using namespace toolhost_test;

TEST(Version, ToolhostPrintsTheProjectVersion) {
    const Ran run = toolhost({"--version"}, freshFolder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("toolhost ") + KELZU_VERSION + "\n");
}
