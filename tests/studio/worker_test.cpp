// The studio's session lives in one worker child that plays each step as it
// comes. Whatever happens to that child (a crash late in a session, Undo, a
// refused step that half-played) the state shown must be the one a fresh
// replay of the recording gives.
#include "studio/studio.h"
#include "crash_text.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;
using studio::Reply;
using studio::Studio;
using replay::parseScenario;

namespace {

replay::Scenario scene(const std::string &module) {
    return parseScenario(R"({"module": ")" + module + R"(", "items": [
        {"name": "ball", "position": [2, 0, 0]}, {"name": "crate", "position": [0, 1.5, -1]}],
      "steps": [{"do": "activate"}]})",
                         "s.json", ".");
}

// The state a new studio reaches from what this one saved: a whole replay.
json replayed(const Studio &session) {
    Studio fresh(parseScenario(session.scenarioFile(), "saved.json", "."), {});
    return fresh.current().body["state"];
}

void take(Studio &session, const std::string &step) {
    const Reply reply = session.step(step);
    ASSERT_EQ(reply.status, 200) << step << ": " << reply.body.dump();
}

// A drag in the front view with `moves` moves, each a pixel further right.
void drag(Studio &session, int moves, int from = 300) {
    take(session, R"({"do": "down", "viewport": 0, "pixel": [)" + std::to_string(from) + ", 200]}");
    for (int i = 1; i <= moves; ++i)
        take(session, R"({"do": "move", "pixel": [)" + std::to_string(from + i) + ", 200]}");
    take(session, R"({"do": "up"})");
}

} // namespace

TEST(StudioWorker, UndoAfterManyStepsGivesTheStateOfAFreshReplay) {
    Studio session(scene(PELLWYN_MODULE), {});
    take(session, R"({"do": "choose", "control": "Origin", "entry": "Custom"})");
    drag(session, 60);
    take(session, R"({"do": "nudge", "control": "X", "positions": [0, 2]})");
    take(session, R"({"do": "nudge", "control": "X", "positions": [5]})");
    drag(session, 30, 400);
    const json beforeLastDrag = replayed(session);

    Reply undone = session.undo();
    ASSERT_EQ(undone.status, 200);
    EXPECT_EQ(undone.body["state"], replayed(session));
    take(session, R"({"do": "type", "control": "X", "value": 1.25})");
    EXPECT_EQ(session.current().body["state"], replayed(session)) << "the worker after Undo plays on";
    undone = session.undo();
    EXPECT_EQ(undone.body["state"], replayed(session));
    EXPECT_NE(undone.body["state"], beforeLastDrag) << "the drag was taken back";
}

// A drag whose move the session refuses has pressed already in the worker:
// the recording keeps neither, and the next step plays on a session that
// never saw the press.
TEST(StudioWorker, ARefusedStepLeavesNothingBehindInTheSession) {
    Studio session(scene(PELLWYN_MODULE), {});
    drag(session, 5);
    const Reply refused = session.step(R"({"do": "drag", "pixel": [300, 200], "by": [3e9, 0]})");
    ASSERT_EQ(refused.status, 409) << refused.body.dump();
    const Reply next = session.step(R"({"do": "down", "viewport": 0, "pixel": [300, 200]})");
    ASSERT_EQ(next.status, 200) << "the button is not still down: " << next.body.dump();
    take(session, R"({"do": "move", "pixel": [320, 210]})");
    EXPECT_EQ(session.current().body["state"], replayed(session));
}

// A module that dies late in a long session is reported with the step it
// died in; Undo then gives a worker replayed from the recording, which
// plays on as the first did.
TEST(StudioWorker, ACrashLateInASessionIsReportedAndUndoReplaysTheRecording) {
    studio::Options options;
    options.stepSeconds = 5;
    Studio session(scene(CRASHING_TOOL), options);
    for (int i = 0; i < 10; ++i)
        drag(session, 3, 100 + i);
    take(session, R"({"do": "down", "viewport": 0, "pixel": [100, 100]})");
    take(session, R"({"do": "move", "pixel": [105, 100]})");
    const Reply crashed = session.step(R"({"do": "move", "pixel": [120, 100]})");
    ASSERT_EQ(crashed.status, 200);
    ASSERT_TRUE(crashed.body.contains("crash")) << crashed.body.dump();
    EXPECT_EQ(crashed.body["crash"]["step"], 54);
    EXPECT_NE(crashed.body["crash"]["message"].get<std::string>().find(
                  std::string("crashed during step 54 (move): ") + segmentationFaultDeath),
              std::string::npos)
        << crashed.body["crash"].dump();

    const Reply undone = session.undo();
    ASSERT_FALSE(undone.body.contains("crash")) << undone.body.dump();
    drag(session, 4, 200);
    EXPECT_EQ(session.current().body["state"], replayed(session));
}

// A module's labels are its own bytes; the worker sends what is not UTF-8
// with replacement characters, and the session goes on.
TEST(StudioWorker, APanelTitleThatIsNotUtf8IsShownNotRefused) {
    Studio session(scene(LABEL_BYTES_TOOL), {});
    const json state = session.current().body["state"];
    ASSERT_TRUE(state["panel"].is_object()) << state.dump();
    EXPECT_EQ(state["panel"]["title"], "Broken \xEF\xBF\xBD\xEF\xBF\xBD");
    take(session, R"({"do": "down", "viewport": 0, "pixel": [300, 200]})");
    take(session, R"({"do": "up"})");
}
