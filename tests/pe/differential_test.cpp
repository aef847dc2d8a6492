// Each example and each demo scene replayed with a tool's Windows plug-in
// and with this system's build of the same source: the keys, poses, panel
// values and origins must be the same. Exactly, except for Tamsery, whose
// sines and cosines come from each target's own maths library: there they
// may differ by 1e-12 of the value (or of 1, for values below 1).
#include "replay/demo_scenes.h"
#include "replay/session.h"
#include "replay/report.h"
#include "replay/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

std::string windowsPlugin(const std::string &tool) {
    return std::string(WINDOWS_BUILD) + "/" + tool + "/" + tool + ".p";
}

std::string linuxModule(const std::string &tool) {
    return tool == "pellwyn" ? PELLWYN_MODULE : tool == "tamsery" ? TAMSERY_MODULE : VESTRAL_MODULE;
}

// Walks both reports side by side; every difference is one failure naming
// where it is.
void compare(const nlohmann::json &windows, const nlohmann::json &native, const std::string &where, bool trig) {
    if (windows.is_number() && native.is_number()) {
        const double a = windows.get<double>(), b = native.get<double>();
        const double allowed = trig ? 1e-12 * std::max({std::fabs(a), std::fabs(b), 1.0}) : 0.0;
        EXPECT_LE(std::fabs(a - b), allowed) << where << ": " << a << " (Windows) against " << b << " (this system)";
        return;
    }
    ASSERT_EQ(windows.type(), native.type()) << where;
    if (windows.is_object()) {
        for (auto it = native.begin(); it != native.end(); ++it) {
            ASSERT_TRUE(windows.contains(it.key())) << where << "." << it.key();
            if (it.key() != "module") // the files' paths
                compare(windows[it.key()], it.value(), where + "." + it.key(), trig);
        }
        EXPECT_EQ(windows.size(), native.size()) << where;
    } else if (windows.is_array()) {
        ASSERT_EQ(windows.size(), native.size()) << where;
        for (std::size_t i = 0; i < windows.size(); ++i)
            compare(windows[i], native[i], where + "[" + std::to_string(i) + "]", trig);
    } else {
        EXPECT_EQ(windows, native) << where;
    }
}

void replayBoth(replay::Scenario scenario, const std::string &name) {
    SCOPED_TRACE(name);
    const std::string tool = scenario.module;
    scenario.module = windowsPlugin(tool);
    const replay::Outcome windows = replay::play(scenario);
    scenario.module = linuxModule(tool);
    const replay::Outcome native = replay::play(scenario);
    EXPECT_FALSE(windows.channels.empty());
    compare(replay::jsonReport(windows), replay::jsonReport(native), name, tool == "tamsery");
}

TEST(WindowsPluginsAgree, OnEachExample) {
    for (const char *example : {"pellwyn-scale.json", "tamsery-rotate.json", "vestral-offset.json"})
        replayBoth(replay::loadScenario(std::string(EXAMPLES_DIR) + "/" + example), example);
}

TEST(WindowsPluginsAgree, OnTheDemoScene) {
    for (const replay::DemoScene &demo : replay::demoScenes())
        replayBoth(demo.scenario, demo.title);
}

} // namespace
