// The guide template's marks: figures printed from the replay and checked
// against what the text states, pictures inlined with ids of their own, steps
// told in words, and every mistake in a template named by its line.
#include "guide/figures.h"
#include "guide/guide.h"
#include "replay/input_error.h"
#include "scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

// A folder with scenarios/ beside the template, as docs/ has it.
struct Fixture {
    std::string folder;

    Fixture() {
        folder = ::testing::TempDir() + "guide_XXXXXX";
        // TempDir() plus a name ending in six X's is the template that mkdtemp needs; mkdtemp
        // rewrites those X's in the string's own buffer, so afterwards folder names the folder it
        // made.
        if (!mkdtemp(folder.data()))
            ADD_FAILURE() << "cannot make a folder from " << folder;
        // The scenario files go into scenarios/, and an ofstream makes no folders, so this folder
        // has to exist before the first write below.
        mkdir((folder + "/scenarios").c_str(), 0755);
        // Vestral++ dragged 100 pixels in the top view: 10 degrees of heading.
        write("scenarios/turn.json", R"({"module": "vestral",
            "items": [{"name": "light", "position": [2, 2, 1]}, {"name": "idle", "position": [0, 0, 0]}],
            "selection": ["light"],
            "steps": [{"do": "activate"}, {"do": "drag", "viewport": "top", "pixel": [300, 100], "by": [100, 0]}]})");
        // Every kind of step the guide puts into words, on Pellwyn.
        write("scenarios/words.json", R"({"module": "pellwyn",
            "items": [{"name": "ball", "position": [1, 0, 0]}],
            "steps": [
              {"do": "activate"},
              {"do": "choose", "control": "Method", "entry": 1},
              {"do": "type", "control": "X", "nth": 2, "value": -1.5},
              {"do": "type", "control": "Y", "value": 2},
              {"do": "drag", "viewport": "top", "pixel": [300, 100], "by": [50, -20], "modifier": true},
              {"do": "down", "viewport": "side", "at": [0, 1, 0]},
              {"do": "move", "by": [-1, 0]},
              {"do": "up"},
              {"do": "nudge", "control": "Z", "positions": [3, 4, 5, 4]},
              {"do": "nudge", "control": "Z", "positions": [6]},
              {"do": "press", "control": "Apply"},
              {"do": "time", "value": 2.5},
              {"do": "select", "items": []},
              {"do": "close"},
              {"do": "activate"},
              {"do": "done"}]})");
    }

    // The stream is a temporary, so it is flushed and closed at the end of the statement, and the
    // file is whole before a build reads it; each call truncates any earlier file of that name.
    void write(const std::string &name, const std::string &text) const { std::ofstream(folder + "/" + name) << text; }

    // Every case rewrites the same t.html, so one Fixture can serve many builds in turn; errors
    // and mismatches name that file with their line, and {{version}} prints "9.8".
    guide::Guide build(const std::string &templateText) const {
        write("t.html", templateText);
        return guide::buildGuide(folder + "/t.html", "9.8");
    }
};

// Takes the text of each <li> up to the next '<', one per line; for example "<li>Press
// Apply.</li>" gives "Press Apply.\n".
std::string listItems(const std::string &html) {
    std::string out;
    for (const std::string &item : release_test::after(html, "<li>", '<'))
        out += item + "\n";
    return out;
}

} // namespace

TEST(GuideFigures, NumbersAsTheGuidePrintsThem) {
    const struct {
        double value;
        const char *shown;
    } cases[] = {
        {3, "3"}, {1.5, "1.5"}, {1.0 / 3, "0.3333"}, {-2, "-2"}, {2.00004, "2"},
        {-1e-9, "0"}, {-0.0, "0"}, {6.123233995736766e-17, "0"}, {1e20, "1e+20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guide::number(c.value), c.shown) << c.value;
    // degrees() takes radians: pi/2 gives 90, and -0.5236 (that is, -pi/6) gives -30.
    EXPECT_EQ(guide::degrees(M_PI / 2), "90");
    EXPECT_EQ(guide::degrees(-0.5235987755982988), "-30");
}

// What each figure mark prints, and whether the text's value holds.
TEST(GuideMarks, FiguresPrintTheReplayAndReportWhatDoesNotHold) {
    const Fixture f;
    const struct {
        // mismatch holds text that must appear inside the single reported mismatch, not the whole
        // message.
        const char *mark, *printed, *mismatch; // mismatch: "" when the figure holds
    } cases[] = {
        {"{{turn: light Rotation.H = 10}}", "10", ""},
        {"{{turn: light Rotation.H before = 0}}", "0", ""},
        {"{{turn: light Rotation.H = 12}}", "10", "t.html:1: turn: light Rotation.H: the text states 12, the replay gives 10"},
        {"{{turn: light position = (2, 2, 1)}}", "(2, 2, 1)", ""},
        {"{{turn: light rotation = (10, 0, 0)}}", "(10, 0, 0)", ""},
        {"{{turn: panel info H = 10.000000}}", "10.000000", ""},
        {"{{turn: panel float H = 0}}", "0", ""},
        {"{{check turn: light Rotation.H key = created}}", "", ""},
        {"{{check turn: idle Rotation.H key = created}}", "", "the text states created, the replay gives none"},
        {"{{ version }}", "9.8", ""},
        {"<!-- a note for the editor, {{version}} -->{{version}}", "9.8", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mark);
        // Each mark is wrapped in a paragraph, so the whole expected page is the printed text
        // inside the same wrapper.
        const guide::Guide built = f.build(std::string("<p>") + c.mark + "</p>");
        EXPECT_EQ(built.html, std::string("<p>") + c.printed + "</p>");
        // Even when the stated value is wrong, as in 12 against 10, the page still prints the
        // replay's value; only the mismatch list reports the difference.
        if (*c.mismatch) {
            ASSERT_EQ(built.mismatches.size(), 1u);
            EXPECT_NE(built.mismatches[0].find(c.mismatch), std::string::npos) << built.mismatches[0];
        } else {
            // The message after << is only evaluated when the expectation fails, and it can only
            // fail when the vector is non-empty, so reading mismatches[0] here stays in range.
            EXPECT_TRUE(built.mismatches.empty()) << built.mismatches[0];
        }
    }
}

// A mark that cannot be filled stops the build and names its line.
TEST(GuideMarks, AMarkThatNamesNothingIsAnErrorAtItsLine) {
    const Fixture f;
    const struct {
        const char *mark, *message;
    } cases[] = {
        {"{{chapter 3}}", "unknown mark"},
        {"{{turn: ghost Rotation.H = 1}}", "no item \"ghost\""},
        {"{{turn: light Rotation.W = 1}}", "no channel \"Rotation.W\""},
        {"{{turn: light Rotation.H sideways = 1}}", "only \"before\" or \"after\""},
        {"{{turn: panel float Q = 1}}", "no float field \"Q\""},
        {"{{turn: light Rotation.H}}", "states no value"},
        {"{{nowhere: light Rotation.H = 1}}", "scenario nowhere"},
        {"{{steps ../turn}}", "not a scenario name"},
        {"{{panel nosuchtool}}", "panel"},
        {"{{turn: light", "never closes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mark);
        try {
            f.build(std::string("<p>\n") + c.mark + "</p>");
            ADD_FAILURE() << "no error";
        } catch (const replay::InputError &e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("t.html:2: "), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
    // A comment, which the guide leaves out, still counts its lines.
    try {
        f.build("<!-- one\ntwo -->\n{{chapter 3}}");
        ADD_FAILURE() << "no error";
    } catch (const replay::InputError &e) {
        EXPECT_NE(std::string(e.what()).find("t.html:3: "), std::string::npos) << e.what();
    }
}

// Two pictures on one page: no XML declaration inside the page, and every
// reference to an id finds its own picture's element.
TEST(GuideMarks, PicturesAreInlinedWithIdsOfTheirOwn) {
    const Fixture f;
    // The same scene appears twice, so the two copies can only have distinct ids if ids are made
    // unique for each picture.
    const guide::Guide built = f.build("<div>{{scene turn}}</div><div>{{scene turn}}</div><div>{{panel tamsery}}</div>");
    EXPECT_EQ(built.pictures, 3);
    EXPECT_EQ(built.html.find("<?xml"), std::string::npos);
    std::set<std::string> ids;
    for (const std::string &id : release_test::after(built.html, " id=\"", '"'))
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
    // Keeps the id check from passing on a page with no ids at all.
    EXPECT_FALSE(ids.empty());
    // Each url(#id) reference, for example in a fill, has to resolve to an id on the page; a
    // duplicated id could point at the other copy.
    const std::vector<std::string> references = release_test::after(built.html, "url(#", ')');
    for (const std::string &reference : references)
        EXPECT_TRUE(ids.count(reference)) << "url(#" << reference << ") finds no id";
    EXPECT_FALSE(references.empty());
    // The panel picture puts the tool's title into the page as text.
    EXPECT_NE(built.html.find("Kelzu Tamsery"), std::string::npos);
}

TEST(GuideMarks, StepsAreToldInWords) {
    const Fixture f;
    // The expected sentences follow the steps of words.json in order: by [50, -20] reads as right
    // and up, and the minus sign is U+2212. In nudge [3, 4, 5, 4], 3 only takes hold, then 4 and 5
    // are two steps up and 4 is one step down.
    const guide::Guide built = f.build("{{steps words}}");
    EXPECT_EQ(listItems(built.html),
              "Pick Pellwyn: its panel opens.\n"
              "Choose \u201cStretch Flat\u201d in Method.\n"
              "Type \u22121.5 into Origin X.\n"
              "Type 2 into Scale Y.\n"
              "Drag in the top view 50 pixels to the right and 20 pixels up, holding the modifier key.\n"
              "Press the mouse button in the side view on the point (0, 1, 0).\n"
              "Move the mouse 1 pixel to the left from the press.\n"
              "Release the button.\n"
              "Drag the small button beside Scale Z, 2 steps up and 1 step down (its first step only takes hold of it).\n"
              "Drag the small button beside Scale Z, 1 step up.\n"
              "Press Apply.\n"
              "Go to 2.5 seconds.\n"
              "Select nothing.\n"
              "Close the panel.\n"
              "Pick Pellwyn again: the tool starts anew and its panel opens.\n"
              "Leave the tool.\n");
}

// The table of what moved: selected items, and any other that moved; a
// changed value in bold; only the kinds of value that changed.
TEST(GuideMarks, MovesTableShowsTheSelectionBeforeAndAfter) {
    const Fixture f;
    // In turn.json, light is selected and its heading goes from 0 to 10, while idle is neither
    // selected nor moved.
    const std::string html = f.build("{{moves turn}}").html;
    // Only the changed rotation is in bold; the before value (0, 0, 0) is plain.
    EXPECT_NE(html.find("<td>light</td><td>(0, 0, 0)</td><td><strong>(10, 0, 0)</strong></td>"), std::string::npos)
        << html;
    EXPECT_EQ(html.find("idle"), std::string::npos) << "an item neither selected nor moved has no row";
    // Position columns appear only for kinds of value that changed, and no position changed here.
    EXPECT_EQ(html.find("position"), std::string::npos) << "no position changed, so no position columns";
}
