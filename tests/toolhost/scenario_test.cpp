// Reading scenario files: every field into plain data, defaults filled, and
// each mistake reported with the file, the line and the step.
#include "replay/input_error.h"
#include "replay/located_json.h"
#include "replay/scenario.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

using namespace replay;

namespace {

// Returns the message of the InputError that parseScenario throws for the text, or "(no error)"
// when the text reads. Any other exception passes through. Every message begins with the name
// "s.json", as in "s.json:1:" for a file without "module".
std::string errorOf(const std::string &text) {
    try {
        parseScenario(text, "s.json", ".");
    } catch (const InputError &e) {
        return e.what();
    }
    return "(no error)";
}

// getrusage gives the peak resident set size of the whole process so far, which on Linux is in
// kilobytes. Being a peak it never falls, so the difference of two readings counts only growth
// above the highest point reached before.
long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(Scenario, ReadsEveryFieldAndFillsTheDefaults) {
    const Scenario s = parseScenario(R"({
      "module": "tamsery", "time": 2.5,
      "items": [{"name": "a", "position": [1, 2, 3], "rotation": [0.1, 0.2, 0.3],
                 "keys": {"Position.X": [[0, 1], [5, 2]]}, "missing": ["Scale.Z"]},
                {"name": "b"}],
      "viewports": [{"view": "top", "grid": 0.25, "scale": 80, "center": [10, 20]}],
      "steps": [
        {"do": "activate"},
        {"do": "down", "viewport": "top", "at": [1, 0, 2], "modifier": true},
        {"do": "move", "by": [5, -3]},
        {"do": "up"},
        {"do": "choose", "control": "Origin", "entry": 1},
        {"do": "nudge", "control": "X", "nth": 2, "positions": [0, 3]},
        {"do": "pick", "item": null},
        {"do": "select", "items": ["b"]}
      ]})",
                                     "s.json", "here");
    EXPECT_EQ(s.module, "tamsery");
    EXPECT_EQ(s.moduleLine, 2);
    EXPECT_EQ(s.time, 2.5);
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].position, (host::Vec3{1, 2, 3}));
    EXPECT_EQ(s.items[0].rotation, (host::Vec3{0.1, 0.2, 0.3}));
    ASSERT_EQ(s.items[0].keys.size(), 1u);
    EXPECT_EQ(s.items[0].keys[0].keys.size(), 2u);
    EXPECT_EQ(s.items[0].keys[0].keys[1].value, 2.0);
    EXPECT_EQ(s.items[0].missing, std::vector<std::string>{"Scale.Z"});
    EXPECT_EQ(s.selection, (std::vector<std::string>{"a", "b"})) << "every item is selected by default";
    ASSERT_EQ(s.viewports.size(), 1u);
    EXPECT_EQ(s.viewports[0].view, host::View::top);
    EXPECT_EQ(s.viewports[0].centerY, 20.0);

    ASSERT_EQ(s.steps.size(), 8u);
    // The place a mouse step names sets the cursor kind: "at" gives world, "by" gives offset, and
    // "up" with neither gives none.
    EXPECT_EQ(s.steps[1].at.kind, Cursor::Kind::world);
    EXPECT_TRUE(s.steps[1].modifier);
    EXPECT_EQ(s.steps[1].line, 9);
    EXPECT_EQ(s.steps[2].at.kind, Cursor::Kind::offset);
    EXPECT_EQ(s.steps[2].at.value[1], -3.0);
    EXPECT_EQ(s.steps[3].at.kind, Cursor::Kind::none);
    // A number given as "entry" is read into entryIndex.
    EXPECT_EQ(s.steps[4].entryIndex, 1);
    EXPECT_EQ(s.steps[5].nth, 2);
    EXPECT_EQ(s.steps[5].positions, (std::vector<int>{0, 3}));
    // A pick of null reads as an item that tests false.
    EXPECT_FALSE(s.steps[6].item);
    // Steps are numbered from 1, so the eighth step, "select", has number 8 while it sits at index
    // 7.
    EXPECT_EQ(s.steps[7].number, 8);

    // With no "items", "viewports", "selection" or "time", only the defaults fill the scene.
    const Scenario bare = parseScenario(R"({"module": "pellwyn", "steps": []})", "s.json", ".");
    EXPECT_EQ(bare.viewports.size(), 3u) << "front, top and side, as the host has them";
    // Index 2 is side because the defaults run front, top, side. The framing test relies on the
    // same order when "top" becomes viewport 1.
    EXPECT_EQ(bare.viewports[2].view, host::View::side);
}

TEST(Scenario, EachMistakeIsNamedWhereItIs) {
    const std::string tooDeep = "{\"module\": \"pellwyn\",\n\"steps\": " + std::string(70, '[');
    // Each case has a label for failure output, the input text, and the pieces every message must
    // contain: file and line, step number with its action, and wording.
    const struct {
        const char *what, *text;
        std::vector<std::string> mentions;
    } cases[] = {
        {"no module", R"({"steps": []})", {"s.json:1:", "\"module\" is missing"}},
        {"no steps", R"({"module": "pellwyn"})", {"\"steps\" is missing"}},
        {"a step without do", "{\"module\": \"pellwyn\",\n \"steps\": [\n  {\"control\": \"X\"}]}",
         {"s.json:3:", "step 1", "\"do\" is missing"}},
        {"a number given as text", "{\"module\": \"pellwyn\", \"steps\": [\n{\"do\": \"activate\"},\n{\"do\": \"type\", \"control\": \"X\", \"value\": \"2\"}]}",
         {"s.json:3:", "step 2 (type)", "\"value\" must be a number, not a string"}},
        {"a field of another step", R"({"module": "pellwyn", "steps": [{"do": "press", "control": "Apply", "value": 1}]})",
         {"step 1 (press)", "unknown field \"value\""}},
        {"two items of one name", "{\"module\": \"pellwyn\", \"items\": [{\"name\": \"a\"},\n {\"name\": \"a\"}], \"steps\": []}",
         {"s.json:2:", "items[1]", "\"a\" is the name of an earlier item too"}},
        {"keys on a missing channel",
         R"({"module": "pellwyn", "items": [{"name": "a", "missing": ["Position.X"], "keys": {"Position.X": [[0, 1]]}}], "steps": []})",
         {"items[0]", "\"Position.X\" is listed as missing"}},
        {"keys not in pairs", R"({"module": "pellwyn", "items": [{"name": "a", "keys": {"Position.X": [[0, 1, 2]]}}], "steps": []})",
         {"[time, value] pairs"}},
        {"no such channel", R"({"module": "pellwyn", "items": [{"name": "a", "missing": ["Position.W"]}], "steps": []})",
         {"\"Position.W\", which is not a channel"}},
        {"a viewport the scene lacks", R"({"module": "pellwyn", "steps": [{"do": "down", "viewport": 3, "pixel": [0, 0]}]})",
         {"step 1 (down)", "the scene has 3 viewports"}},
        {"two places at once", R"({"module": "pellwyn", "steps": [{"do": "down", "at": [0, 0, 0], "pixel": [0, 0]}]})",
         {"step 1 (down)", "not both"}},
        {"nowhere to press", R"({"module": "pellwyn", "steps": [{"do": "down"}]})", {"step 1 (down)", "say where"}},
        {"a point of two coordinates", R"({"module": "pellwyn", "steps": [{"do": "down", "at": [0, 0]}]})",
         {"\"at\" must be a list of 3 numbers"}},
        {"nth from 1", R"({"module": "pellwyn", "steps": [{"do": "press", "control": "Apply", "nth": 0}]})",
         {"\"nth\" is out of range"}},
        {"a fraction of a position", R"({"module": "pellwyn", "steps": [{"do": "nudge", "control": "X", "positions": [1.5]}]})",
         {"\"positions\" must be a whole number"}},
        {"selecting a stranger", R"({"module": "pellwyn", "items": [{"name": "a"}], "selection": ["zed"], "steps": []})",
         {"\"zed\", which is not an item"}},
        {"a stranger among many selected", R"({"module": "pellwyn", "items": [{"name": "a"}, {"name": "b"}],
          "steps": [{"do": "select", "items": ["a", "b", "a", "b", "zed", "a"]}]})",
         {"step 1 (select)", "\"zed\", which is not an item"}},
        {"a view Layout lacks", R"({"module": "pellwyn", "viewports": [{"view": "perspective"}], "steps": []})",
         {"viewports[0]", "\"front\", \"top\" or \"side\""}},
        {"a negative grid", R"({"module": "pellwyn", "viewports": [{"view": "top", "grid": -1}], "steps": []})",
         {"\"grid\" must not be negative"}},
        {"a viewport at no scale", R"({"module": "pellwyn", "viewports": [{"view": "top", "scale": 0}], "steps": []})",
         {"viewports[0]", "\"scale\" must be from 0.001 to 1000000 pixels per unit, not 0"}},
        {"a viewport's scale just over the most",
         R"({"module": "pellwyn", "viewports": [{"view": "top", "scale": 1000000.0000000001}], "steps": []})",
         {"viewports[0]", "\"scale\" must be from 0.001 to 1000000 pixels per unit"}},
        {"a viewport's origin just past the bound",
         R"({"module": "pellwyn", "viewports": [{"view": "top", "center": [0, 1000000000.0000001]}], "steps": []})",
         {"viewports[0]", "\"center\" must be window pixels no farther than 1000000000 from 0"}},
        {"a viewport's origin far away", R"({"module": "pellwyn", "viewports": [{"view": "top", "center": [1e300, 0]}], "steps": []})",
         {"viewports[0]", "\"center\" must be window pixels no farther than 1000000000 from 0"}},
        {"a field twice", "{\"module\": \"pellwyn\",\n\"module\": \"tamsery\", \"steps\": []}",
         {"s.json:2:", "\"module\" appears twice"}},
        {"the modifier under both its names",
         "{\"module\": \"pellwyn\", \"steps\": [\n{\"do\": \"drag\", \"pixel\": [0, 0], \"by\": [1, 0], \"modifier\": true, \"fine\": true}]}",
         {"s.json:2:", "step 1 (drag)", "give \"modifier\" only"}},
        {"not an object", "[1, 2]", {"must be an object"}},
        {"a field twice deep inside", "{\"module\": \"pellwyn\", \"items\": [{\"name\": \"a\",\n\"keys\": {\"Scale.X\": [], \"Scale.X\": []}}]}",
         {"s.json:2:", "\"Scale.X\" appears twice in items[0].keys"}},
        {"a channel name with a dot, on its own line",
         "{\"module\": \"pellwyn\", \"items\": [{\"name\": \"a\", \"keys\": {\n\"Scale.X\": [],\n\"Scale.Q\": []}}], \"steps\": []}",
         {"s.json:3:", "\"Scale.Q\" is not a channel"}},
        {"lists nested past the limit", tooDeep.c_str(),
         {"s.json:2:", "nest deeper than 64 levels"}},
    };
    // A case that reads without error yields "(no error)", which contains none of the mentions, so
    // it fails. The first check also holds every message to a single line.
    for (const auto &c : cases) {
        const std::string error = errorOf(c.text);
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line, not: " << error;
        for (const std::string &mention : c.mentions)
            EXPECT_NE(error.find(mention), std::string::npos) << c.what << ": wanted \"" << mention << "\" in: " << error;
    }
}

// Lists and objects nest up to the limit and no deeper: 64 levels are read,
// 65 are refused with the place where the 65th opens.
TEST(Scenario, NestingIsReadUpToTheLimitAndRefusedOnePast) {
    // These are the limit and one level on either side of it. With the limit at 64, as the
    // expected message states, the depths are 63, 64 and 65.
    for (const std::size_t depth : {maxJsonDepth - 1, maxJsonDepth, maxJsonDepth + 1}) {
        const std::string text = "\n" + std::string(depth, '[') + std::string(depth, ']');
        std::string error = "(no error)";
        try {
            // parseLocatedJson is called directly because a bare list is not a scenario.
            // parseScenario would refuse it as not an object, whatever its depth.
            const LocatedJson read = parseLocatedJson(text, "s.json");
            EXPECT_TRUE(read.value.is_array());
        } catch (const InputError &e) {
            error = e.what();
        }
        // Up to and including the limit nothing may be thrown; one level past it the whole message
        // is fixed.
        if (depth <= maxJsonDepth)
            EXPECT_EQ(error, "(no error)") << depth << " levels";
        else
            EXPECT_EQ(error, "s.json:2:" + std::to_string(depth) + ": the values nest deeper than 64 levels of lists and objects")
                << depth << " levels";
    }
}

// Reading costs memory linear in the text, whatever its shape: deep nesting
// stops at the limit, and a long name above many values is not repeated for
// each of them. Each test case runs in a process of its own, so the peak
// resident size before the reading is this test's own.
TEST(Scenario, ReadingHostileTextCostsMemoryLinearInIt) {
    // Each text is one MiB, 1048576 characters.
    const std::size_t size = 1 << 20;
    const std::string longKey(size / 2, 'k');
    // The object has a single key that is half the text, holding 60 nested lists, which stays
    // within the depth limit. Then "[1]," repeats until the text reaches the size: about 131000
    // small lists, since 524288 characters remain and each takes 4. Copying the 512 KiB key for
    // each of them would need some 64 GiB.
    std::string wide = "{\"" + longKey + "\": " + std::string(60, '[');
    while (wide.size() < size)
        wide += "[1],";
    // "1" follows the last comma, and the 60 closing brackets and the brace complete the text as
    // well-formed JSON. Its error therefore comes from the scenario rules after a full parse,
    // since it has no "module".
    wide += "1" + std::string(60, ']') + "}";
    // The first text is a million opening brackets, refused at the 65th. The second nests the same
    // run inside "steps" after a valid start.
    const std::string texts[] = {
        std::string(size, '['),
        "{\"module\": \"pellwyn\", \"steps\": [" + std::string(size, '[') + "]}",
        wide,
    };
    for (const std::string &text : texts) {
        const long before = peakResidentKiB();
        // Every text must be refused. The check after it bounds the peak's growth to 64 MiB, 64
        // times the text.
        EXPECT_NE(errorOf(text), "(no error)");
        // The text itself is 1 MiB; the parsed values and their lines may
        // take some tens of times that, never hundreds.
        EXPECT_LT(peakResidentKiB() - before, 64 * 1024) << text.substr(0, 80);
    }
}

// The modifier key is "modifier"; files written before it had that name call
// it "fine", and they still read the same.
TEST(Scenario, ReadsTheModifierUnderItsOldNameToo) {
    // given is appended to a step's fields, and held is the modifier it must produce; the empty
    // case shows the modifier is off by default.
    const struct {
        const char *given;
        bool held;
    } cases[] = {
        {"", false},
        {R"(, "modifier": true)", true},
        {R"(, "modifier": false)", false},
        {R"(, "fine": true)", true},
        {R"(, "fine": false)", false},
    };
    // Each of the five cases runs under each of the four mouse steps, down, move, up and drag:
    // twenty parses in all.
    for (const auto &c : cases)
        for (const char *step : {R"({"do": "down", "pixel": [1, 2])", R"({"do": "move", "by": [1, 2])",
                                 R"({"do": "up")", R"({"do": "drag", "pixel": [1, 2], "by": [3, 0])"}) {
            // For instance, the "fine": true case with "up" reads {"module": "pellwyn", "steps":
            // [{"do": "up", "fine": true}]}.
            const std::string text = std::string(R"({"module": "pellwyn", "steps": [)") + step + c.given + "}]}";
            const Scenario s = parseScenario(text, "s.json", ".");
            ASSERT_EQ(s.steps.size(), 1u) << text;
            EXPECT_EQ(s.steps[0].modifier, c.held) << text;
        }
    // A press is not a mouse step, so "modifier" on it is refused as an unknown field.
    EXPECT_NE(errorOf(R"({"module": "pellwyn", "steps": [{"do": "press", "control": "Apply", "modifier": true}]})")
                  .find("unknown field \"modifier\""),
              std::string::npos)
        << "only mouse steps hold the modifier";
}

// A framing names its viewport as a press does, and gives the whole
// framing, within bounds a view can be drawn at.
TEST(Scenario, AFrameStepGivesAViewportsWholeFramingWithinBounds) {
    // The first framing gives ordinary values; the other two give each bound: 0.001 and 1e6 for
    // the scale, -1e9 and 1e9 for each center coordinate.
    const Scenario s = parseScenario(R"({"module": "pellwyn", "steps": [
      {"do": "frame", "viewport": "top", "scale": 80.5, "center": [10, -20.25]},
      {"do": "frame", "scale": 0.001, "center": [-1e9, 1e9]},
      {"do": "frame", "scale": 1e6, "center": [1e9, -1e9]}]})",
                                     "s.json", ".");
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].action, Action::frame);
    // "top" names viewport 1 because the scenario lists no viewports and the defaults run front,
    // top, side.
    EXPECT_EQ(s.steps[0].viewport, 1);
    EXPECT_EQ(s.steps[0].scale, 80.5);
    EXPECT_EQ(s.steps[0].centerX, 10.0);
    EXPECT_EQ(s.steps[0].centerY, -20.25);
    EXPECT_EQ(s.steps[1].viewport, 0) << "the first viewport unless one is named";
    EXPECT_EQ(s.steps[1].centerX, -1e9) << "the bounds themselves are allowed";
    EXPECT_EQ(s.steps[2].scale, 1e6);
    EXPECT_EQ(s.steps[2].centerY, -1e9);
    // The same bounds hold for viewports listed in the scenario, where "scale" is read into
    // pixelsPerUnit.
    const Scenario bounds = parseScenario(R"({"module": "pellwyn", "viewports": [
      {"view": "top", "scale": 0.001, "center": [1e9, -1e9]}, {"view": "front", "scale": 1e6}], "steps": []})",
                                          "s.json", ".");
    ASSERT_EQ(bounds.viewports.size(), 2u) << "a viewport's bounds are allowed too";
    EXPECT_EQ(bounds.viewports[1].pixelsPerUnit, 1e6);

    const auto frame = [](const std::string &fields) {
        return "{\"module\": \"pellwyn\", \"steps\": [\n{\"do\": \"activate\"},\n{\"do\": \"frame\", " + fields + "}]}";
    };
    // what labels the case, text is the whole scenario, and mention is a piece its error must
    // contain.
    const struct {
        const char *what;
        std::string text;
        std::string mention;
    } cases[] = {
        {"no scale", frame(R"("center": [0, 0])"), R"("scale" is missing)"},
        {"no center", frame(R"("scale": 50)"), R"("center" is missing)"},
        {"a zero scale", frame(R"("scale": 0, "center": [0, 0])"), R"("scale" must be from 0.001 to 1000000 pixels per unit, not 0)"},
        {"a negative scale", frame(R"("scale": -50, "center": [0, 0])"), "not -50"},
        {"a tiny scale", frame(R"("scale": 1e-9, "center": [0, 0])"), "not 1e-09"},
        {"a huge scale", frame(R"("scale": 1e300, "center": [0, 0])"), "not 1e+300"},
        // The nearest numbers past each bound.
        {"a scale just under the least", frame(R"("scale": 0.0009999999999999998, "center": [0, 0])"),
         R"("scale" must be from 0.001 to 1000000 pixels per unit)"},
        {"a scale just over the most", frame(R"("scale": 1000000.0000000001, "center": [0, 0])"),
         R"("scale" must be from 0.001 to 1000000 pixels per unit)"},
        {"a center just past the bound", frame(R"("scale": 50, "center": [-1000000000.0000001, 0])"),
         R"("center" must be window pixels no farther)"},
        {"a scale as text", frame(R"("scale": "80", "center": [0, 0])"), R"("scale" must be a number)"},
        {"a far center", frame(R"("scale": 50, "center": [0, -2e9])"), R"("center" must be window pixels no farther)"},
        {"a center of three", frame(R"("scale": 50, "center": [0, 0, 0])"), R"("center" must be a list of 2 numbers)"},
        {"a viewport the scene lacks", frame(R"("viewport": 3, "scale": 50, "center": [0, 0])"), "the scene has 3 viewports"},
        {"a field of a press", frame(R"("scale": 50, "center": [0, 0], "pixel": [1, 1])"), R"(unknown field "pixel")"},
    };
    for (const auto &c : cases) {
        const std::string error = errorOf(c.text);
        EXPECT_NE(error.find("s.json:3: step 2 (frame)"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.mention), std::string::npos) << c.what << ": wanted \"" << c.mention << "\" in: " << error;
    }
}

// A viewport's window size, in the scenario or a framing, is two whole
// numbers of pixels within bounds: a stranger's file cannot give a size
// the page could not draw.
TEST(Scenario, AWindowSizeIsTwoWholeNumbersOfPixelsWithinBounds) {
    // The front viewport takes the least width and the greatest height allowed. The first framing
    // gives a size and the second leaves it out.
    const Scenario s = parseScenario(R"({"module": "pellwyn",
      "viewports": [{"view": "front", "size": [16, 16384]}, {"view": "top"}],
      "steps": [{"do": "frame", "viewport": "top", "scale": 50, "center": [150, 100], "size": [300, 200]},
                {"do": "frame", "scale": 50, "center": [0, 0]}]})",
                                     "s.json", ".");
    EXPECT_EQ(s.viewports[0].width, 16) << "the bounds themselves are allowed";
    EXPECT_EQ(s.viewports[0].height, 16384);
    EXPECT_EQ(s.viewports[1].width, 640) << "a window is 640 by 480 unless the scenario says";
    EXPECT_EQ(s.viewports[1].height, 480);
    EXPECT_EQ(s.steps[0].width, 300);
    EXPECT_EQ(s.steps[0].height, 200);
    // A width of 0 is how a framing records that it gives no size of its own.
    EXPECT_EQ(s.steps[1].width, 0) << "a framing without a size keeps the window's";

    const auto frame = [](const std::string &size) {
        return "{\"module\": \"pellwyn\", \"steps\": [\n{\"do\": \"activate\"},\n{\"do\": \"frame\", \"scale\": 50, "
               "\"center\": [0, 0], \"size\": " + size + "}]}";
    };
    // The same size is given to the single viewport of a scenario, whose errors name
    // "viewports[0]".
    const auto viewport = [](const std::string &size) {
        return "{\"module\": \"pellwyn\", \"viewports\": [{\"view\": \"top\", \"size\": " + size + "}], \"steps\": []}";
    };
    // This is the range part of the message. Some cases add ", not N" to check the echoed value,
    // as in ", not 16385" for one past 16384.
    const std::string bounds = R"("size" must be whole numbers of pixels from 16 to 16384)";
    // Wrong counts and values that are no list at all, null among them, share this message.
    const std::string shape = R"("size" must be a list of two whole numbers)";
    const struct {
        const char *what;
        std::string size;
        std::string mention;
    } cases[] = {
        {"one past the largest", "[16385, 100]", bounds + ", not 16385"},
        {"one under the smallest", "[100, 15]", bounds + ", not 15"},
        {"zero", "[0, 0]", bounds},
        {"negative", "[-640, 480]", bounds},
        {"a fraction", "[640.5, 480]", bounds + ", not 640.5"},
        {"huge", "[1e300, 480]", bounds},
        {"text", R"(["640", 480])", R"("size" must be a number)"},
        {"one number", "[640]", shape},
        {"three numbers", "[640, 480, 1]", shape},
        {"a number alone", "640", shape},
        {"null", "null", shape},
    };
    // Each size is tried in both places, so a framing and a viewport must keep one rule and one
    // wording.
    for (const auto &c : cases) {
        const std::string inFrame = errorOf(frame(c.size));
        EXPECT_NE(inFrame.find("s.json:3: step 2 (frame)"), std::string::npos) << c.what << ": " << inFrame;
        EXPECT_NE(inFrame.find(c.mention), std::string::npos) << c.what << ": wanted \"" << c.mention << "\" in: " << inFrame;
        const std::string inViewport = errorOf(viewport(c.size));
        EXPECT_NE(inViewport.find("viewports[0]"), std::string::npos) << c.what << ": " << inViewport;
        EXPECT_NE(inViewport.find(c.mention), std::string::npos) << c.what << ": " << inViewport;
    }
}

// A recording appends steps after the scenario's object, a line each: they
// are its last steps, and only a last line cut off in the middle of its
// writing is left out; anything else wrong after the object is an error
// where it is.
TEST(Scenario, StepsAppendedAfterTheObjectAreItsLastAndOnlyACutOffLastLineIsLeftOut) {
    const std::string head = "{\"module\": \"pellwyn\", \"steps\": [\n{\"do\": \"activate\"}]}\n";
    const struct {
        const char *what;
        std::string text;
        std::vector<std::string> actions; // the steps read; empty for an error
        int cutOffLine;
        // This is the piece the message must hold when actions is empty. "malformed JSON" in the
        // last case shows that only text after the object can be left out, never the object
        // itself.
        const char *error;
    } cases[] = {
        {"nothing appended", head, {"activate"}, 0, ""},
        {"two steps appended", head + "{\"do\": \"press\", \"control\": \"Apply\"}\n{\"do\": \"time\", \"value\": 1}\n",
         {"activate", "press", "time"}, 0, ""},
        {"the last one cut off", head + "{\"do\": \"time\", \"value\": 1}\n{\"do\": \"press\", \"cont",
         {"activate", "time"}, 4, ""},
        {"the last one cut off after its opening brace", head + "{", {"activate"}, 3, ""},
        {"the last one whole without its newline", head + "{\"do\": \"time\", \"value\": 1}", {"activate", "time"}, 0, ""},
        {"blank lines between", head + "\n\n{\"do\": \"close\"}\n\n", {"activate", "close"}, 0, ""},
        {"a cut-off line that is not the last", head + "{\"do\": \"press\", \n{\"do\": \"close\"}\n", {}, 0, "s.json:4:"},
        {"a cut-off line ended by its newline", head + "{\"do\": \"press\", \"cont\n", {}, 0, "s.json:"},
        {"an appended step that is wrong", head + "{\"do\": \"close\"}\n{\"do\": \"press\"}\n", {}, 0,
         "s.json:4: step 3 (press)"},
        {"an appended value that is no step", head + "7\n", {}, 0, "step 2"},
        {"an appended list", head + "[{\"do\": \"close\"}]\n", {}, 0, "step 2"},
        {"the scenario itself cut off", "{\"module\": \"pellwyn\", \"steps\": [", {}, 0, "malformed JSON"},
    };
    // An empty actions list marks a case that must fail. All the others must read, and an
    // InputError in them is reported as a failure without ending the loop.
    for (const auto &c : cases) {
        if (c.actions.empty()) {
            const std::string error = errorOf(c.text);
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": wanted \"" << c.error << "\" in: " << error;
            continue;
        }
        try {
            const Scenario scenario = parseScenario(c.text, "s.json", ".");
            std::vector<std::string> actions;
            for (const Step &step : scenario.steps)
                actions.push_back(actionName(step.action));
            EXPECT_EQ(actions, c.actions) << c.what;
            EXPECT_EQ(scenario.cutOffLine, c.cutOffLine) << c.what;
            // Numbering runs on through appended steps, so with two steps appended after
            // "activate" the last is number 3.
            EXPECT_EQ(scenario.steps.back().number, static_cast<int>(scenario.steps.size())) << c.what;
        } catch (const InputError &e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}
