// A drag button held down in the studio: each event joins the nudge before
// it, and however long the button is held, the keys are those of the same
// positions in one step, the record file replays to them, and the line the
// page gets for the step stays short.
#include "replay/report.h"
#include "replay/scenario.h"
#include "replay/session.h"
#include "studio/studio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using nlohmann::json;
using studio::Reply;
using studio::Studio;

namespace {

replay::Scenario pellwyn() {
    return replay::parseScenario(R"({"module": ")" PELLWYN_MODULE R"(", "items": [
        {"name": "ball", "position": [2, 0, 0]}, {"name": "crate", "position": [0, 1.5, -1]}],
      "steps": [{"do": "activate"}]})",
                                 "s.json", ".");
}

std::string nudge(const std::vector<int> &positions) {
    return R"({"do": "nudge", "control": "X", "positions": )" + json(positions).dump() + "}";
}

// The keys at the current time and the scale the button left in its field.
json keysOf(const Reply &reply) {
    json keys = json::array();
    for (const json &row : reply.body["state"]["keys"])
        keys.push_back({row["item"], row["channel"], row["after"]["value"], row["change"]});
    for (const json &control : reply.body["state"]["panel"]["controls"])
        if (control["kind"] == "float")
            keys.push_back({control["label"], control["nth"], control["value"]});
    return keys;
}

json keysOf(const replay::Outcome &outcome) {
    const json report = replay::jsonReport(outcome);
    json keys = json::array();
    for (const json &row : report["channels"])
        keys.push_back({row["item"], row["channel"], row["after"]["value"], row["change"]});
    for (const replay::FieldValue &field : outcome.panel->fields)
        if (field.kind == "float")
            keys.push_back({field.label, field.nth, *field.number});
    return keys;
}

} // namespace

TEST(HeldDragButton, ALongHoldKeysAsOneStepAndTheRecordReplaysToIt) {
    const std::string path = ::testing::TempDir() + "studio_held_button.json";
    std::remove(path.c_str());
    studio::Options options;
    options.recordPath = path;
    Studio held(pellwyn(), options);
    const json unscaled = keysOf(held.current());
    std::vector<int> all;
    Reply reply;
    long revision = held.current().body["revision"];
    for (int event = 0; event < 1000; ++event) {
        // The button goes up and back, one or two positions an event.
        std::vector<int> positions = {event % 40 - 20};
        if (event % 3 == 0)
            positions.push_back(20 - event % 40);
        all.insert(all.end(), positions.begin(), positions.end());
        reply = held.step(nudge(positions), revision);
        ASSERT_EQ(reply.status, 200) << event << ": " << reply.body.dump();
        revision = reply.body["revision"];
        ASSERT_EQ(reply.body["steps"].size(), 1u) << "only the held step's line, event " << event;
    }

    // The page's line: the last positions, and how many came before.
    const json line = json::parse(reply.body["steps"][0].get<std::string>());
    EXPECT_EQ(line["do"], "nudge");
    EXPECT_EQ(line["positions"].back(), all.back());
    EXPECT_EQ(line["positions"].size() + line["positionsBefore"].get<std::size_t>(), all.size());
    EXPECT_LT(reply.body["steps"][0].get<std::string>().size(), 200u);

    // Apply keys the items scaled by the factor the button left.
    reply = held.step(R"({"do": "press", "control": "Apply"})");
    Studio once(pellwyn(), {});
    ASSERT_EQ(once.step(nudge(all)).status, 200);
    const Reply oneStep = once.step(R"({"do": "press", "control": "Apply"})");
    ASSERT_EQ(oneStep.status, 200) << oneStep.body.dump();
    EXPECT_EQ(keysOf(reply), keysOf(oneStep));
    EXPECT_NE(keysOf(reply), unscaled) << "the hold scaled";

    // The record file, as it stands while the button is held, and as the
    // studio's end folds it.
    EXPECT_EQ(keysOf(replay::play(replay::loadScenario(path))), keysOf(reply)) << "appended";
    const replay::Scenario saved = replay::parseScenario(held.scenarioFile(), "saved.json", ".");
    ASSERT_EQ(saved.steps.size(), 3u) << "activate, one nudge, apply";
    EXPECT_EQ(saved.steps[1].positions, all);
    EXPECT_EQ(keysOf(replay::play(saved)), keysOf(reply)) << "saved";
}

// Undo takes back the whole hold; the line of a short nudge is the
// step as the file holds it.
TEST(HeldDragButton, UndoTakesBackTheWholeHoldAndShortNudgesReadAsWritten) {
    Studio session(pellwyn(), {});
    const json before = keysOf(session.current());
    for (int event = 0; event < 40; ++event)
        ASSERT_EQ(session.step(nudge({event, event + 1})).status, 200);
    ASSERT_EQ(session.undo().status, 200);
    const Reply undone = session.current();
    EXPECT_EQ(keysOf(undone), before);
    EXPECT_EQ(undone.body["steps"].size(), 1u);

    const Reply shortOne = session.step(nudge({1, 2, 3}));
    EXPECT_EQ(shortOne.body["steps"].back(), R"({"do": "nudge", "control": "X", "positions": [1, 2, 3]})");
}

// A nudge's line lists its last 16 positions; one of 16 is listed whole.
TEST(HeldDragButton, TheLineListsTheLastSixteenPositions) {
    for (const int count : {16, 17}) {
        Studio held(pellwyn(), {});
        std::vector<int> positions;
        for (int i = 0; i < count; ++i)
            positions.push_back(i - 8);
        const long revision = held.current().body["revision"];
        const Reply reply = held.step(nudge(positions), revision);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        ASSERT_EQ(reply.body["steps"].size(), 1u);
        const json line = json::parse(reply.body["steps"][0].get<std::string>());
        const std::vector<int> shown(positions.end() - 16, positions.end());
        EXPECT_EQ(line["positions"], json(shown)) << count;
        EXPECT_EQ(line.value("positionsBefore", 0), count - 16) << count;
    }
}
