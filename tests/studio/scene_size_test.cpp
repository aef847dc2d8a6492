// The studio on large scenes: whatever the scene's size, each answer lists
// at most so many items, rows and lines and counts the rest, and a scene of
// tens of thousands of items starts and steps as a small one does.
#include "replay/scenario.h"
#include "studio/state.h"
#include "studio/studio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using nlohmann::json;
using studio::Reply;
using studio::Studio;

namespace {

// `count` items on a grid in front of every view, all selected, each
// keyed at two times so that all of them move along the time bar: the most
// an answer could be asked to hold. Pellwyn's origin is a custom one.
replay::Scenario crowd(int count) {
    std::string text = R"({"module": ")" PELLWYN_MODULE R"(", "items": [)";
    for (int i = 0; i < count; ++i) {
        const std::string x = std::to_string(i % 100 * 0.05 - 2.5), y = std::to_string(i / 100 % 100 * 0.05 - 2.5);
        text += std::string(i ? ",\n" : "") + R"({"name": "a rather long item name )" + std::to_string(i) +
                R"(", "position": [)" + x + ", " + y + R"(, 0], "keys": {"Position.Z": [[0, 0], [1, 1]]}})";
    }
    text += R"(], "steps": [{"do": "activate"}, {"do": "choose", "control": "Origin", "entry": "Custom"}]})";
    return replay::parseScenario(text, "crowd.json", ".");
}

// Everything an answer lists, with what it left out, adds up to the scene.
void expectBoundedAndCounted(const Reply &reply, std::size_t items, const std::string &context) {
    ASSERT_EQ(reply.status, 200) << context << ": " << reply.body.dump().substr(0, 400);
    EXPECT_LT(reply.body.dump().size(), 1u << 20) << context;
    ASSERT_FALSE(reply.body.contains("crash")) << context << ": " << reply.body["crash"].dump();
    const json &state = reply.body["state"];
    EXPECT_LE(state["items"].size(), studio::maxListedItems) << context;
    EXPECT_EQ(state["items"].size() + state["itemsLeftOut"].get<std::size_t>(), items) << context;
    EXPECT_EQ(state["selectedLeftOut"], state["itemsLeftOut"]) << context << ": every item is selected";
    // A position and a rotation row for each of X, Y, Z of every item.
    EXPECT_LE(state["keys"].size(), studio::maxKeyRows) << context;
    EXPECT_EQ(state["keys"].size() + state["keysLeftOut"].get<std::size_t>(), 6 * items) << context;
    for (const json &view : state["viewports"]) {
        EXPECT_LE(view["items"].size(), studio::maxDrawnItems) << context;
        EXPECT_EQ(view["items"].size() + view["itemsLeftOut"].get<std::size_t>() +
                      view["itemsOutOfSight"].get<std::size_t>(),
                  items)
            << context << " " << view["view"];
        EXPECT_TRUE(view["fit"].is_array()) << context;
    }
    EXPECT_GT(state["timeline"]["pathsLeftOut"].get<std::size_t>(), 0u) << context;
}

} // namespace

TEST(LargeScene, EveryAnswerIsUnderAMegabyteAndCountsWhatItLeftOut) {
    constexpr int items = 10000;
    Studio session(crowd(items), {});
    expectBoundedAndCounted(session.current(), items, "the first state");
    const char *drag[] = {R"({"do": "down", "viewport": 0, "pixel": [500, 400]})",
                          R"({"do": "move", "pixel": [550, 400]})", R"({"do": "up", "pixel": [550, 400]})"};
    Reply reply;
    for (const char *step : drag) {
        reply = session.step(step);
        expectBoundedAndCounted(reply, items, step);
    }
    // The drag keyed the items: the rows shown say so for theirs.
    std::size_t keyed = 0;
    for (const json &row : reply.body["state"]["keys"])
        keyed += row["change"] == "created";
    EXPECT_GT(keyed, 0u);
    expectBoundedAndCounted(session.undo(), items, "undo");
}

TEST(LargeScene, ThirtyThousandItemsStartAndStepLikeAFew) {
    constexpr int items = 30000;
    Studio session(crowd(items), {});
    expectBoundedAndCounted(session.current(), items, "the first state");
    expectBoundedAndCounted(session.step(R"({"do": "drag", "viewport": 1, "pixel": [320, 240], "by": [40, 0]})"),
                            items, "a drag");
}

// A small scene is listed whole, as the page always showed it.
TEST(LargeScene, ASmallSceneLeavesNothingOut) {
    Studio session(crowd(3), {});
    const Reply reply = session.current();
    const json &state = reply.body["state"];
    EXPECT_EQ(state["items"].size(), 3u);
    EXPECT_EQ(state["keys"].size(), 18u);
    EXPECT_EQ(state["itemsLeftOut"], 0);
    EXPECT_EQ(state["keysLeftOut"], 0);
    for (const json &view : state["viewports"]) {
        EXPECT_EQ(view["items"].size(), 3u);
        EXPECT_EQ(view["itemsLeftOut"], 0);
    }
}

// A view of a small scene lists its items out of sight too, so that a pan
// shows them before the next answer comes.
TEST(LargeScene, AViewWithRoomListsItemsOutOfSightToo) {
    Studio session(replay::parseScenario(R"({"module": ")" PELLWYN_MODULE R"(", "items": [
        {"name": "near", "position": [1, 1, 0]}, {"name": "far", "position": [1000, 0, 0]}],
      "selection": ["near"], "steps": [{"do": "activate"}]})",
                                         "s.json", "."),
                 {});
    const Reply reply = session.current();
    const json &front = reply.body["state"]["viewports"][0];
    ASSERT_EQ(front["items"].size(), 2u);
    EXPECT_EQ(front["items"][1]["name"], "far");
    EXPECT_EQ(front["items"][1]["after"], json({50320.0, 240.0}));
    EXPECT_EQ(front["itemsOutOfSight"], 0);
    EXPECT_EQ(front["fit"], json({{370.0, 190.0}, {370.0, 190.0}})) << "near alone is selected";
}

// Past the limits the selected items are the ones listed, wherever they
// stand in the scene; one out of sight is not drawn, but framing the
// selection still sees it.
TEST(LargeScene, TheSelectedAreListedFirstAndFramingSeesThoseOutOfSight) {
    std::string text = R"({"module": ")" PELLWYN_MODULE R"(", "items": [)";
    for (std::size_t i = 0; i < studio::maxKeyRows; ++i)
        text += R"({"name": "crowd )" + std::to_string(i) + R"(", "position": [0, 0, 0]}, )";
    text += R"({"name": "near", "position": [1, 1, 0]}, {"name": "far", "position": [1000, 0, 0]}],
      "selection": ["near", "far"], "steps": [{"do": "activate"}]})";
    Studio session(replay::parseScenario(text, "s.json", "."), {});
    const Reply reply = session.current();
    const json &state = reply.body["state"];
    auto listed = [](const json &list, const std::string &field, const std::string &name) {
        for (const json &entry : list)
            if (entry[field] == name)
                return true;
        return false;
    };
    EXPECT_TRUE(listed(state["items"], "name", "near"));
    EXPECT_TRUE(listed(state["items"], "name", "far"));
    EXPECT_EQ(state["selectedLeftOut"], 0);
    EXPECT_TRUE(listed(state["keys"], "item", "far"));
    EXPECT_EQ(state["keys"].size(), studio::maxKeyRows);

    const json &front = state["viewports"][0];
    EXPECT_TRUE(listed(front["items"], "name", "near"));
    EXPECT_FALSE(listed(front["items"], "name", "far"));
    EXPECT_EQ(front["items"].size(), studio::maxDrawnItems);
    EXPECT_EQ(front["itemsOutOfSight"], 1);
    EXPECT_EQ(front["itemsLeftOut"], studio::maxKeyRows + 1 - studio::maxDrawnItems);
    // Front view: 50 pixels a unit, the origin at (320, 240).
    EXPECT_EQ(front["fit"], json({{370.0, 190.0}, {50320.0, 240.0}}));
}

// Each list is full at its limit and counts the one past it: the scene's
// items and a view's at 500, a view's names at 256 (every item of the
// crowd is inside the front view).
TEST(LargeScene, EachListHoldsItsLimitAndCountsOnePast) {
    for (const std::size_t count : {std::size_t{256}, std::size_t{257}, studio::maxListedItems,
                                    studio::maxListedItems + 1}) {
        Studio session(crowd(static_cast<int>(count)), {});
        const Reply reply = session.current();
        ASSERT_EQ(reply.status, 200) << count;
        const json &state = reply.body["state"];
        EXPECT_EQ(state["items"].size(), std::min(count, studio::maxListedItems)) << count;
        EXPECT_EQ(state["itemsLeftOut"], count - std::min(count, studio::maxListedItems)) << count;
        const json &front = state["viewports"][0];
        EXPECT_EQ(front["items"].size(), std::min(count, studio::maxDrawnItems)) << count;
        EXPECT_EQ(front["itemsLeftOut"], count - std::min(count, studio::maxDrawnItems)) << count;
        EXPECT_EQ(front["labels"].size(), std::min<std::size_t>(count, 256)) << count;
    }
}
