// The studio's session: each step a user takes is checked, played and kept;
// what it keeps replays with `toolhost run` to the state it showed; a module
// that crashes or hangs is reported and the studio goes on.
#include "replay/input_error.h"
#include "replay/session.h"
#include "replay/report.h"
#include "studio/studio.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using studio::Reply;
using studio::Studio;
using replay::parseScenario;

namespace {

replay::Scenario scene(const std::string &module, const std::string &steps = R"([{"do": "activate"}])") {
    return parseScenario(R"({"module": ")" + module + R"(", "items": [
        {"name": "ball", "position": [2, 0, 0]}, {"name": "crate", "position": [0, 1.5, -1]}],
      "steps": )" + steps + "}",
                         "s.json", ".");
}

const json &key(const Reply &reply, const std::string &item, const std::string &channel) {
    for (const json &row : reply.body["state"]["keys"])
        if (row["item"] == item && row["channel"] == channel)
            return row;
    static const json none;
    ADD_FAILURE() << "no row for " << item << " " << channel;
    return none;
}

std::size_t stepCount(const Reply &reply) { return reply.body["steps"].size(); }

std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scenario replays, with the same code as `toolhost run`, to the keys
// the page was shown.
void expectReplaysTo(const replay::Scenario &scenario, const Reply &shown, const std::string &context) {
    const json replayed = replay::jsonReport(replay::play(scenario));
    ASSERT_EQ(replayed["channels"].size(), shown.body["state"]["keys"].size()) << context;
    for (std::size_t i = 0; i < replayed["channels"].size(); ++i) {
        const json &row = replayed["channels"][i], &page = shown.body["state"]["keys"][i];
        EXPECT_EQ(row["after"]["value"], page["after"]["value"]) << context << "\n" << row.dump() << "\n" << page.dump();
        EXPECT_EQ(row["after"]["key"], page["after"]["key"]) << context << "\n" << row.dump();
        EXPECT_EQ(row["change"], page["change"]) << context << "\n" << row.dump();
    }
}

// Pellwyn, origin (0, 0, 0), dragged 50 pixels right in the front view:
// every distance from the origin grows by 1.5.
const char *scaleBy1_5[] = {
    R"({"do": "choose", "control": "Origin", "entry": "Custom"})",
    R"({"do": "down", "viewport": 0, "pixel": [500, 400]})",
    R"({"do": "move", "pixel": [520, 400]})",
    R"({"do": "move", "pixel": [550, 400], "fine": false})",
    R"({"do": "up", "pixel": [550, 400]})",
};

} // namespace

TEST(Studio, EachStepChangesTheStateAndIsKept) {
    Studio session(scene(PELLWYN_MODULE), {});
    EXPECT_EQ(key(session.current(), "ball", "Position.X")["change"], "none");
    Reply reply;
    for (const char *step : scaleBy1_5) {
        reply = session.step(step);
        ASSERT_EQ(reply.status, 200) << step << ": " << reply.body.dump();
    }
    EXPECT_EQ(key(reply, "ball", "Position.X")["after"]["value"], 3.0);
    EXPECT_EQ(key(reply, "crate", "Position.Y")["after"]["value"], 2.25);
    EXPECT_EQ(stepCount(reply), 6u);
    EXPECT_EQ(reply.body["steps"][2], R"({"do": "down", "pixel": [500, 400]})");
    EXPECT_EQ(reply.body["state"]["panel"]["title"], "Kelzu Pellwyn");
    EXPECT_FALSE(reply.body.contains("crash"));
}

// What the studio saves is what it showed: the file replays, with the
// same code as `toolhost run`, to the keys of the last state.
TEST(Studio, TheSavedScenarioReplaysToTheStateShown) {
    Studio session(scene(TAMSERY_MODULE), {});
    for (const char *step : {R"({"do": "choose", "control": "Method", "entry": "Rotate"})",
                             R"({"do": "pick", "item": "crate"})",
                             R"({"do": "nudge", "control": "H", "positions": [0]})",
                             R"({"do": "nudge", "control": "H", "positions": [3, 9]})",
                             R"({"do": "type", "control": "P", "value": 30})",
                             R"({"do": "press", "control": "Apply"})",
                             R"({"do": "down", "viewport": "top", "pixel": [400, 300], "fine": true})",
                             R"({"do": "move", "pixel": [460, 280], "fine": true})",
                             R"({"do": "up"})",
                             R"({"do": "time", "value": 2})",
                             R"({"do": "select", "items": ["ball"]})"})
        ASSERT_EQ(session.step(step).status, 200) << step;
    const Reply shown = session.current();

    const replay::Scenario saved = parseScenario(session.scenarioFile(), "saved.json", ".");
    expectReplaysTo(saved, shown, "saved");
    EXPECT_EQ(saved.steps.size(), 11u) << "the two nudges on H are one step\n" << session.scenarioFile();
    EXPECT_EQ(saved.steps[3].positions, (std::vector<int>{0, 3, 9}));
}

// A step that is not one is refused with 400, one the session cannot take
// now with 409; neither is kept, and the state stays.
TEST(Studio, RefusesBadStepsAndKeepsNothingOfThem) {
    const struct {
        const char *body;
        int status;
        const char *message;
    } cases[] = {
        {"", 400, "malformed JSON"},
        {"{\"do\": \"drag\"", 400, "malformed JSON"},
        {"[1, 2]", 400, "must be an object"},
        {R"({"do": "fly"})", 400, "no step"},
        {R"({"do": "move", "pixel": [1, 2], "speed": 3})", 400, "speed"},
        {R"({"do": "down", "viewport": 7, "pixel": [1, 2]})", 400, "viewport"},
        {R"({"do": "select", "items": ["nobody"]})", 400, "nobody"},
        {R"({"do": "type", "control": "X", "value": "two"})", 400, "must be a number"},
        {R"({"do": "move", "pixel": [1, 2]})", 409, "not down"},
        {R"({"do": "type", "control": "Speed", "value": 2})", 409, "no float field \"Speed\""},
        {R"({"do": "choose", "control": "Origin", "entry": "Moon"})", 409, "no entry"},
        {R"({"do": "drag", "pixel": [0, 0], "by": [3e9, 0]})", 409, "too far"},
    };
    Studio session(scene(PELLWYN_MODULE), {});
    const json before = session.current().body;
    for (const auto &c : cases) {
        const Reply reply = session.step(c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_NE(reply.body.value("error", "").find(c.message), std::string::npos)
            << c.body << ": " << reply.body.dump();
        EXPECT_EQ(session.current().body, before) << c.body << " changed the session";
    }
}

TEST(Studio, UndoTakesBackAStepOrAWholeMouseDrag) {
    Studio session(scene(PELLWYN_MODULE), {});
    for (const char *step : scaleBy1_5)
        session.step(step);
    Reply reply = session.undo();
    EXPECT_EQ(stepCount(reply), 2u) << "the press, both moves and the release go together";
    EXPECT_EQ(key(reply, "ball", "Position.X")["change"], "none");
    reply = session.undo();
    EXPECT_EQ(stepCount(reply), 1u);
    session.undo();
    EXPECT_EQ(session.undo().status, 409) << "nothing left to undo";
    EXPECT_EQ(session.current().body["state"]["panel"], nullptr) << "no activation, no panel";
}

// Redo takes again what each Undo took back, the latest first, a whole
// drag at once; a new step, or a refused one, decides whether it still can.
TEST(Studio, RedoTakesAgainWhatUndoTookBackUntilANewStep) {
    const std::string path = ::testing::TempDir() + "studio_redone.json";
    std::remove(path.c_str());
    studio::Options options;
    options.recordPath = path;
    Studio session(scene(PELLWYN_MODULE), options);
    EXPECT_EQ(session.redo().status, 409) << "nothing undone yet";
    for (const char *step : scaleBy1_5)
        ASSERT_EQ(session.step(step).status, 200) << step;
    const json whole = session.current().body;
    session.undo();
    session.undo();
    Reply reply = session.redo();
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(stepCount(reply), 2u) << "the choice comes back first";
    reply = session.redo();
    EXPECT_EQ(reply.body["state"], whole["state"]) << "then the whole drag, keys and all";
    EXPECT_EQ(reply.body["steps"], whole["steps"]);
    expectReplaysTo(replay::loadScenario(path), reply, "the record file after Redo");
    EXPECT_EQ(session.redo().status, 409) << "nothing left to redo";

    session.undo();
    EXPECT_EQ(session.step(R"({"do": "up"})").status, 409) << "a refused step";
    EXPECT_EQ(session.redo().status, 200) << "a refused step is no new step";
    session.undo();
    ASSERT_EQ(session.step(R"({"do": "time", "value": 1})").status, 200);
    EXPECT_EQ(session.redo().status, 409) << "a new step: what was undone stays undone";
}

// A framing is the viewport's whole state: the state shows it beside the
// scenario's own, a second framing of the same view in a row takes the
// first one's place, and a framing during a drag is refused.
TEST(Studio, AFramingIsShownAndReplacesTheOneBeforeIt) {
    Studio session(scene(PELLWYN_MODULE), {});
    ASSERT_EQ(session.step(R"({"do": "frame", "viewport": "top", "scale": 80, "center": [100, 50]})").status, 200);
    Reply reply = session.step(R"({"do": "frame", "viewport": "top", "scale": 25, "center": [300, 200]})");
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(stepCount(reply), 2u) << "the second framing of the top view replaced the first";
    EXPECT_EQ(reply.body["steps"][1], R"({"do": "frame", "viewport": 1, "scale": 25, "center": [300, 200]})");
    const json &top = reply.body["state"]["viewports"][1];
    EXPECT_EQ(top["scale"], 25.0);
    EXPECT_EQ(top["center"], json({300.0, 200.0}));
    EXPECT_EQ(top["home"], json({{"scale", 50.0}, {"center", {320.0, 240.0}}, {"size", {640, 480}}}));
    // The ball (2, 0, 0) in the top view: X right, at 25 pixels a unit.
    EXPECT_EQ(top["items"][0]["after"], json({350.0, 200.0}));

    reply = session.step(R"({"do": "frame", "scale": 40, "center": [320, 240]})");
    EXPECT_EQ(stepCount(reply), 3u) << "another view's framing is a step of its own";
    ASSERT_EQ(session.step(R"({"do": "down", "pixel": [500, 400]})").status, 200);
    reply = session.step(R"({"do": "frame", "scale": 60, "center": [320, 240]})");
    EXPECT_EQ(reply.status, 409);
    EXPECT_NE(reply.body.value("error", "").find("the mouse button is down"), std::string::npos) << reply.body.dump();
}

// A view drawn at another size is framed with its window's size: the
// state gives the size, the recording keeps it, and the tool counts the
// same pixels whatever the size, so a drag of N pixels does what it does
// in any window.
TEST(Studio, AViewsWindowSizeIsKeptAndChangesNothingTheToolCounts) {
    Studio sized(scene(PELLWYN_MODULE), {});
    Reply reply = sized.step(R"({"do": "frame", "scale": 25, "center": [150, 100], "size": [300, 200]})");
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["steps"][1], R"({"do": "frame", "scale": 25, "center": [150, 100], "size": [300, 200]})");
    EXPECT_EQ(reply.body["state"]["viewports"][0]["size"], json({300, 200}));
    EXPECT_EQ(reply.body["state"]["viewports"][1]["size"], json({640, 480})) << "the other views keep theirs";
    reply = sized.step(R"({"do": "frame", "scale": 30, "center": [150, 100]})");
    EXPECT_EQ(reply.body["state"]["viewports"][0]["size"], json({300, 200})) << "a framing without a size keeps it";

    Studio whole(scene(PELLWYN_MODULE), {});
    for (Studio *session : {&sized, &whole})
        for (const char *step : {R"({"do": "choose", "control": "Origin", "entry": "Custom"})",
                                 R"({"do": "down", "pixel": [100, 100]})", R"({"do": "move", "by": [50, 0]})",
                                 R"({"do": "up"})"})
            ASSERT_EQ(session->step(step).status, 200) << step;
    EXPECT_EQ(key(sized.current(), "ball", "Position.X")["after"]["value"], 3.0) << "50 pixels scale by 1.5";
    EXPECT_EQ(key(whole.current(), "ball", "Position.X")["after"]["value"], 3.0);
    const replay::Scenario saved = parseScenario(sized.scenarioFile(), "saved.json", ".");
    EXPECT_EQ(saved.steps[1].width, 300) << sized.scenarioFile();
    expectReplaysTo(saved, sized.current(), "saved");
}

// The page draws the layout the C++ computes: each control's place in the
// panel's flow, and each name in a view where it goes, inside the window,
// clear of the others, and only for items in sight.
TEST(Studio, TheStateCarriesThePanelsFlowAndWhereEachNameGoes) {
    Studio session(parseScenario(R"({"module": ")" PELLWYN_MODULE R"(", "items": [
        {"name": "ball", "position": [0, 0, 0]}, {"name": "bell", "position": [0.1, 0, 0]},
        {"name": "far", "position": [100, 0, 0]}],
      "steps": [{"do": "activate"}]})",
                                 "s.json", "."),
                   {});
    Reply reply = session.step(R"({"do": "frame", "scale": 50, "center": [10, 100], "size": [200, 120]})");
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    const json &front = reply.body["state"]["viewports"][0];
    ASSERT_EQ(front["labels"].size(), 2u) << "far is out of sight\n" << front["labels"].dump();
    std::vector<std::array<double, 4>> boxes;
    for (const json &label : front["labels"]) {
        const std::array<double, 4> b = label["box"].get<std::array<double, 4>>();
        EXPECT_GE(b[0], 0.0) << label.dump();
        EXPECT_GE(b[1], 0.0) << label.dump();
        EXPECT_LE(b[0] + b[2], 200.0) << label.dump();
        EXPECT_LE(b[1] + b[3], 120.0) << label.dump();
        for (const auto &o : boxes)
            EXPECT_FALSE(b[0] < o[0] + o[2] && o[0] < b[0] + b[2] && b[1] < o[1] + o[3] && o[1] < b[1] + b[3])
                << "two names meet: " << front["labels"].dump();
        boxes.push_back(b);
    }
    EXPECT_EQ(front["labels"][0]["name"], "ball");
    EXPECT_EQ(front["labelSize"], 12.0);

    // A crowd in sight: the first 256 are named, and no more, however many.
    std::string crowd;
    for (int i = 0; i < 300; ++i)
        crowd += std::string(i ? ", " : "") + "{\"name\": \"n" + std::to_string(i) + "\", \"position\": [0, 0, 0]}";
    Studio crowded(parseScenario(R"({"module": ")" PELLWYN_MODULE R"(", "items": [)" + crowd + R"(], "steps": []})",
                                 "s.json", "."),
                   {});
    EXPECT_EQ(crowded.current().body["state"]["viewports"][0]["labels"].size(), 256u);

    const json &controls = reply.body["state"]["panel"]["controls"];
    ASSERT_FALSE(controls.empty());
    std::vector<std::array<double, 4>> places;
    for (const json &control : controls) {
        ASSERT_TRUE(control.contains("place")) << control.dump();
        const std::array<double, 4> p = control["place"].get<std::array<double, 4>>();
        EXPECT_EQ(p[0], control["x"].get<double>()) << "a control keeps its column";
        EXPECT_GE(p[1], control["y"].get<double>()) << "and moves only down";
        EXPECT_LE(p[2], control["width"].get<double>());
        EXPECT_EQ(p[3], control["height"].get<double>());
        for (const auto &o : places)
            EXPECT_FALSE(p[0] < o[0] + o[2] && o[0] < p[0] + p[2] && p[1] < o[1] + o[3] && o[1] < p[1] + p[3])
                << "two controls meet: " << control.dump();
        places.push_back(p);
    }
}

// The module dies in a child: the studio reports the step and keeps it, so
// that the saved scenario replays the crash; it takes no further step until
// the crashing one is undone.
TEST(Studio, AModuleThatCrashesOrHangsIsReportedAndTheStudioGoesOn) {
    const struct {
        const char *module;
        const char *say;
    } cases[] = {{CRASHING_TOOL, "crashed during step 3 (move)"}, {HANGING_TOOL, "hung during step 4 (up)"}};
    for (const auto &c : cases) {
        studio::Options options;
        options.stepSeconds = 2;
        Studio session(scene(c.module), options);
        ASSERT_EQ(session.step(R"({"do": "down", "pixel": [100, 100]})").status, 200) << c.module;
        const Reply moved = session.step(R"({"do": "move", "pixel": [120, 100]})");
        const Reply last = std::string(c.module) == CRASHING_TOOL ? moved : session.step(R"({"do": "up"})");
        ASSERT_EQ(last.status, 200) << c.module;
        ASSERT_TRUE(last.body.contains("crash")) << last.body.dump();
        EXPECT_NE(last.body["crash"]["message"].get<std::string>().find(c.say), std::string::npos)
            << last.body["crash"].dump();
        EXPECT_NE(last.body["state"], nullptr) << "the last state the module reached stays shown";

        EXPECT_EQ(session.step(R"({"do": "activate"})").status, 409) << "no step on top of a crash";
        const replay::Scenario saved = parseScenario(session.scenarioFile(), "saved.json", ".");
        EXPECT_EQ(saved.steps.back().action, std::string(c.module) == CRASHING_TOOL ? replay::Action::move
                                                                                  : replay::Action::up);
        const Reply undone = session.undo();
        EXPECT_FALSE(undone.body.contains("crash")) << undone.body.dump();
        EXPECT_EQ(session.step(R"({"do": "activate"})").status, 200);
    }
}

// A scenario that cannot be played is bad input at the start, as for
// `toolhost run`.
TEST(Studio, StartsOnlyFromAScenarioThatPlays) {
    EXPECT_THROW(Studio(scene("/no/such/module.p"), {}), replay::InputError);
    EXPECT_THROW(Studio(scene(PELLWYN_MODULE, R"([{"do": "up"}])"), {}), replay::InputError);
}

// With a record file, each step is added to the file as it is taken, so
// the file replays to the state shown at every moment (nudges joined and
// framings replaced as in the studio's own list); Undo and the end write
// the whole scenario, the added steps folded into its list.
TEST(Studio, TheRecordFileReplaysToTheStateShownAfterEveryStepUndoAndTheEnd) {
    const std::string path = ::testing::TempDir() + "studio_recorded.json";
    std::remove(path.c_str());
    studio::Options options;
    options.recordPath = path;
    std::string endedAs;
    {
        Studio session(scene(TAMSERY_MODULE), options);
        const std::string started = readText(path);
        EXPECT_EQ(started, session.scenarioFile());
        EXPECT_NE(started.find(R"("module": ")" + std::string(TAMSERY_MODULE) + "\""), std::string::npos)
            << "a module given by path is kept as an absolute path";
        for (const char *step : {R"({"do": "choose", "control": "Method", "entry": "Rotate"})",
                                 R"({"do": "nudge", "control": "H", "positions": [0]})",
                                 R"({"do": "nudge", "control": "H", "positions": [3, 9]})",
                                 R"({"do": "frame", "viewport": "top", "scale": 80, "center": [100, 50]})",
                                 R"({"do": "frame", "viewport": "top", "scale": 25, "center": [300, 200]})",
                                 R"({"do": "down", "viewport": "top", "pixel": [300, 200]})",
                                 R"({"do": "move", "pixel": [340, 180]})",
                                 R"({"do": "up"})",
                                 R"({"do": "time", "value": 2})"}) {
            ASSERT_EQ(session.step(step).status, 200) << step;
            expectReplaysTo(replay::loadScenario(path), session.current(), step);
        }
        EXPECT_EQ(readText(path).substr(0, started.size()), started) << "steps are added, not the file rewritten";
        ASSERT_EQ(session.undo().status, 200);
        EXPECT_EQ(readText(path), session.scenarioFile()) << "Undo writes the whole scenario";
        ASSERT_EQ(session.step(R"({"do": "time", "value": 3})").status, 200);
        expectReplaysTo(replay::loadScenario(path), session.current(), "after Undo");
        endedAs = session.scenarioFile();
    }
    EXPECT_EQ(readText(path), endedAs) << "the end folds the added steps into the list";
}

// A page that says which revision of the recording it holds gets only the
// lines changed since; joined with what it held, they are the recording,
// whatever the change (a new step, a nudge joining the one before, Undo of
// a whole drag, a refused step) and however far behind the page is.
TEST(Studio, AnswersCarryOnlyTheStepsChangedSinceTheRevisionThePageHolds) {
    Studio session(scene(PELLWYN_MODULE), {});
    std::vector<std::string> held;
    long revision = -1;
    auto take = [&](const Reply &reply) {
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        const std::size_t from = reply.body["stepsFrom"];
        ASSERT_LE(from, held.size());
        held.resize(from);
        for (const json &line : reply.body["steps"])
            held.push_back(line);
        revision = reply.body["revision"];
        EXPECT_EQ(json(held), session.current().body["steps"]);
    };
    take(session.current());
    EXPECT_EQ(session.current(revision).body["steps"], json::array()) << "nothing changed";

    for (const char *step : scaleBy1_5)
        take(session.step(step, revision));
    EXPECT_EQ(session.step(R"({"do": "activate"})", revision).body["steps"].size(), 1u) << "one new line";
    take(session.current(revision - 1));
    take(session.step(R"({"do": "nudge", "control": "X", "positions": [0, 2]})", revision));
    const Reply joined = session.step(R"({"do": "nudge", "control": "X", "positions": [4]})", revision);
    EXPECT_EQ(joined.body["steps"].size(), 1u) << "the joined nudge's line again";
    take(joined);
    EXPECT_EQ(session.step(R"({"do": "move", "pixel": [1, 2]})", revision).status, 409);
    take(session.current(revision));
    for (int i = 0; i < 3; ++i)
        take(session.undo(revision));
    const long behind = revision;
    take(session.undo(revision));
    take(session.step(R"({"do": "activate"})", revision));
    take(session.step(R"({"do": "activate"})", behind));

    // Revisions it never gave: the whole recording.
    for (const long unknown : {-1L, revision + 1, 1L << 40}) {
        const Reply reply = session.current(unknown);
        EXPECT_EQ(reply.body["stepsFrom"], 0) << unknown;
        EXPECT_EQ(reply.body["steps"], session.current().body["steps"]) << unknown;
    }
}
