// A written scenario reads back to the same scene and steps, and replays
// to the same keys and panel: what the studio saves is what `run` plays.
#include "replay/session.h"
#include "replay/report.h"
#include "replay/scenario_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace replay;

namespace {

// Reads a whole example file from EXAMPLES_DIR into a string by streaming its buffer.
std::string readExample(const std::string &name) {
    std::ifstream in(std::string(EXAMPLES_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every kind of step and every scene field away from its default.
const char *everything = R"({
  "module": "tamsery", "time": 1.5,
  "items": [
    {"name": "a", "position": [1, -0.0, 0.25], "rotation": [0.5, 0, -1e-300]},
    {"name": "b", "keys": {"Position.X": [[0, 1], [1.5, 2.75]], "Rotation.H": [[3, 0.1]]}, "missing": ["Scale.Y"]},
    {"name": "c", "position": [3, 3, 3]}
  ],
  "selection": ["b", "a"],
  "viewports": [{"view": "top", "grid": 0.25, "scale": 80, "center": [100.5, 90], "size": [800, 600]}, {"view": "front"}],
  "steps": [
    {"do": "activate"},
    {"do": "choose", "control": "Method", "entry": 1},
    {"do": "choose", "control": "Origin", "entry": "Custom"},
    {"do": "type", "control": "X", "value": 0.125},
    {"do": "nudge", "control": "H", "positions": [0, 3, -2]},
    {"do": "pick", "item": "c"},
    {"do": "pick", "item": null},
    {"do": "down", "viewport": 1, "at": [1, 2, 3], "modifier": true},
    {"do": "move", "by": [10, -5]},
    {"do": "move", "pixel": [400, 250], "fine": true},
    {"do": "up"},
    {"do": "drag", "viewport": "top", "pixel": [10, 20], "by": [30, 0], "modifier": true},
    {"do": "down", "pixel": [5, 5]},
    {"do": "up", "at": [0, 0, 1]},
    {"do": "type", "control": "H", "value": 45},
    {"do": "press", "control": "Apply"},
    {"do": "time", "value": 2},
    {"do": "select", "items": ["c"]},
    {"do": "frame", "viewport": "front", "scale": 62.5, "center": [-0.0, 1e-7]},
    {"do": "frame", "scale": 1000000, "center": [320, 240]},
    {"do": "frame", "viewport": 1, "scale": 20, "center": [150, 110], "size": [300, 220]},
    {"do": "close"},
    {"do": "activate"},
    {"do": "done"}
  ]
})";

// A control named by its place among those with its label.
const char *second = R"({"module": "pellwyn", "items": [{"name": "a", "position": [1, 2, 3]}],
  "steps": [{"do": "activate"}, {"do": "type", "control": "X", "nth": 2, "value": 0.5},
            {"do": "nudge", "control": "Y", "nth": 2, "positions": [0, 4]},
            {"do": "drag", "pixel": [500, 400], "by": [25, 0]}]})";

} // namespace

// Each case is read, written with scenarioText, and read again, and the second writing must equal
// the first. The writer must reach a fixed point, though it need not reproduce the source text,
// which may hold defaults or the old name "fine".
TEST(ScenarioWriter, ReadsBackToTheSameStepsAndReplaysToTheSameKeys) {
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"every field and step", everything},
        {"the second control of a label", second},
        {"pellwyn-scale.json", readExample("pellwyn-scale.json")},
        {"tamsery-rotate.json", readExample("tamsery-rotate.json")},
        {"vestral-offset.json", readExample("vestral-offset.json")},
    };
    for (const auto &c : cases) {
        const Scenario original = parseScenario(c.text, c.name, EXAMPLES_DIR);
        const std::string written = scenarioText(original);
        const Scenario reread = parseScenario(written, "written", EXAMPLES_DIR);
        EXPECT_EQ(scenarioText(reread), written) << c.name << ": what is written reads back to itself\n" << written;
        // A differing step count stops the case here, before anything is played.
        ASSERT_EQ(reread.steps.size(), original.steps.size()) << c.name;

        // Both scenarios are played and reported. The "scenario" entry is removed from each
        // report, and everything else in the two must match exactly.
        nlohmann::json before = jsonReport(play(original)), after = jsonReport(play(reread));
        before.erase("scenario");
        after.erase("scenario");
        EXPECT_EQ(after, before) << c.name << ": the written scenario replays to other keys\n" << written;
    }
}

// What a person opening the file sees: a step a line, defaults left out,
// whole numbers without a fraction and the sign of -0 kept.
TEST(ScenarioWriter, WritesOneStepALineWithoutDefaults) {
    // The expected lines show what the writer changes. The move's "fine" becomes "modifier", and
    // the drag's "viewport": "top" is dropped because top is viewport 0 here. "front" becomes 1,
    // 1e-7 is written 1e-07, and 1000000 has no fraction.
    const std::string written = scenarioText(parseScenario(everything, "s.json", EXAMPLES_DIR));
    // Each line must be followed by a line break, so it stands alone; front, the last viewport,
    // has no comma after it.
    for (const char *line : {
             R"(    {"do": "drag", "pixel": [10, 20], "by": [30, 0], "modifier": true},)",
             R"(    {"do": "down", "viewport": 1, "at": [1, 2, 3], "modifier": true},)",
             R"(    {"do": "move", "pixel": [400, 250], "modifier": true},)",
             R"(    {"do": "pick", "item": null},)",
             R"(    {"do": "up"},)",
             R"(    {"do": "frame", "viewport": 1, "scale": 62.5, "center": [-0.0, 1e-07]},)",
             R"(    {"do": "frame", "scale": 1000000, "center": [320, 240]},)",
             R"(    {"do": "frame", "viewport": 1, "scale": 20, "center": [150, 110], "size": [300, 220]},)",
             R"(    {"name": "a", "position": [1, -0.0, 0.25], "rotation": [0.5, 0, -1e-300]},)",
             R"(    {"view": "front"})",
             R"(    {"view": "top", "grid": 0.25, "scale": 80, "center": [100.5, 90], "size": [800, 600]},)",
         })
        EXPECT_NE(written.find(std::string(line) + "\n"), std::string::npos) << line << "\nnot in\n" << written;
    EXPECT_EQ(written.find("\"fine\""), std::string::npos) << "the modifier's old name is read, never written\n"
                                                             << written;
}
