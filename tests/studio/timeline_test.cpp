// The time bar's data: the keys of the selected items, and each moving
// item's place sampled frame by frame with the scene's own envelopes, few
// enough however long the keyed range.
#include "studio/studio.h"
#include "studio/timeline.h"

#include "replay/scenario.h"
#include "replay/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

std::vector<host::Viewport> threeViews() {
    host::Viewport front, top, side;
    top.view = host::View::top;
    side.view = host::View::side;
    side.pixelsPerUnit = 20.0;
    return {front, top, side};
}

double sampleTime(const json &timeline, std::size_t k) {
    return (timeline["first"].get<double>() + static_cast<double>(k) * timeline["stride"].get<double>()) /
           timeline["fps"].get<double>();
}

const json *pathOf(const json &timeline, const std::string &item) {
    for (const json &path : timeline["paths"])
        if (path["item"] == item)
            return &path;
    return nullptr;
}

// Every sample of every view is where the scene's envelopes put the item at
// that sample's time, projected by that viewport.
void expectSamplesFollowTheScene(const host::Scene &scene, const host::Item &item,
                                 const std::vector<host::Viewport> &views, const json &timeline) {
    const json *path = pathOf(timeline, item.name);
    ASSERT_NE(path, nullptr) << item.name << " has no path";
    const std::size_t count = timeline["count"];
    for (std::size_t v = 0; v < views.size(); ++v) {
        const json &xy = (*path)["views"][v]["xy"];
        const json &turns = (*path)["views"][v]["turn"];
        // One sample stands for all where the item stands still in the view.
        ASSERT_TRUE(xy.size() == 2 * count || xy.size() == 2) << xy.size();
        ASSERT_TRUE(turns.size() == count || turns.size() == 1) << turns.size();
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = xy.size() == 2 ? 0 : 2 * k;
            const double t = sampleTime(timeline, k);
            double x = 0, y = 0, depth = 0;
            views[v].project(scene.position(item, t), x, y, depth);
            EXPECT_NEAR(xy[i].get<double>(), x, 0.05) << "view " << v << " at " << t;
            EXPECT_NEAR(xy[i + 1].get<double>(), y, 0.05) << "view " << v << " at " << t;
            const double turn = scene.rotation(item, t)[replay::rotationShownIn(views[v].view)];
            EXPECT_NEAR(turns[turns.size() == 1 ? 0 : k].get<double>(), turn, 5e-5) << "view " << v << " at " << t;
        }
    }
}

} // namespace

TEST(Timeline, SamplesBetweenKeysAreTheScenesOwnValuesFrameByFrame) {
    host::Scene scene;
    host::Item &ball = scene.addItem("ball", {2, 0, 0});
    ball.channel("Position.X")->envelope.setKey(0.0, 0.0);
    ball.channel("Position.X")->envelope.setKey(1.0, 3.0);
    ball.channel("Position.Z")->envelope.setKey(0.5, -1.0);
    ball.channel("Position.Z")->envelope.setKey(1.0, 1.0);
    ball.channel("Rotation.H")->envelope.setKey(0.0, 0.0);
    ball.channel("Rotation.H")->envelope.setKey(1.0, 1.5);
    scene.select({&ball});
    scene.setTime(0.25);
    const auto views = threeViews();
    const json timeline = studio::timelineJson(scene, views);

    EXPECT_EQ(timeline["fps"], 30.0);
    EXPECT_EQ(timeline["start"], 0.0);
    EXPECT_EQ(timeline["end"], 1.0);
    EXPECT_EQ(timeline["stride"], 1.0);
    EXPECT_EQ(timeline["count"], 31u);
    expectSamplesFollowTheScene(scene, ball, views, timeline);
    // Half way between the keys at 0 and 1 s, frame 15: X is 1.5 and Z is
    // still its first key before 0.5 s, between after.
    const json &front = (*pathOf(timeline, "ball"))["views"][0];
    EXPECT_DOUBLE_EQ(front["xy"][2 * 15].get<double>(), 320.0 + 1.5 * 50.0);
    const json &top = (*pathOf(timeline, "ball"))["views"][1];
    EXPECT_NEAR(top["turn"][24].get<double>(), 1.2, 1e-9) << "the top view shows the heading";
}

TEST(Timeline, ALongKeyedRangeIsStridedWithinTheCapAndKeepsBothEnds) {
    host::Scene scene;
    host::Item &ball = scene.addItem("ball");
    ball.channel("Position.Y")->envelope.setKey(-2.0, 4.0);
    ball.channel("Position.Y")->envelope.setKey(10000.0, -4.0);
    const auto views = threeViews();
    const json timeline = studio::timelineJson(scene, views);

    const std::size_t count = timeline["count"];
    EXPECT_LE(count, studio::maxSamples);
    EXPECT_GE(count, studio::maxSamples - 1);
    EXPECT_GT(timeline["stride"].get<double>(), 1.0);
    EXPECT_LE(sampleTime(timeline, 0), -2.0);
    EXPECT_GE(sampleTime(timeline, count - 1), 10000.0);
    expectSamplesFollowTheScene(scene, ball, views, timeline);
    const json &front = (*pathOf(timeline, "ball"))["views"][0]["xy"];
    EXPECT_DOUBLE_EQ(front[1].get<double>(), 240.0 - 4.0 * 50.0) << "the first key's place";
    EXPECT_DOUBLE_EQ(front[2 * (count - 1) + 1].get<double>(), 240.0 + 4.0 * 50.0) << "the last key's place";
}

// The bounds themselves: a range of exactly 300 frames is sampled at every
// frame, 301 samples; one frame more and every other frame is. A range
// under a second is widened to one; a second or more is kept.
TEST(Timeline, TheSampleCapAndTheShortestRangeHoldAtTheirBounds) {
    const struct {
        double lastKey;
        double end, stride;
        std::size_t count;
    } cases[] = {
        {10.0, 10.0, 1.0, studio::maxSamples}, // frames 0 to 300
        {10.01, 10.01, 2.0, 152},              // frames 0 to 301
        {0.5, 1.0, 1.0, 31},
        {1.0, 1.0, 1.0, 31},
        {1.25, 1.25, 1.0, 39},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("keys at 0 and " + std::to_string(c.lastKey) + " s");
        host::Scene scene;
        host::Item &ball = scene.addItem("ball");
        ball.channel("Position.X")->envelope.setKey(0.0, 0.0);
        ball.channel("Position.X")->envelope.setKey(c.lastKey, 1.0);
        const json timeline = studio::timelineJson(scene, threeViews());
        EXPECT_EQ(timeline["start"], 0.0);
        EXPECT_EQ(timeline["end"], c.end);
        EXPECT_EQ(timeline["stride"], c.stride);
        EXPECT_EQ(timeline["count"], c.count);
    }
}

TEST(Timeline, OnlyItemsThatMoveHaveAPathAndOnlySelectedItemsListKeys) {
    host::Scene scene;
    host::Item &once = scene.addItem("keyed once", {1, 2, 3});
    once.channel("Position.X")->envelope.setKey(4.0, 1.0);
    host::Item &scaled = scene.addItem("scaled");
    scaled.channel("Scale.X")->envelope.setKey(0.0, 1.0);
    scaled.channel("Scale.X")->envelope.setKey(2.0, 3.0);
    host::Item &moving = scene.addItem("moving");
    moving.channel("Rotation.B")->envelope.setKey(1.0, 0.0);
    moving.channel("Rotation.B")->envelope.setKey(3.0, 2.0);
    scene.addItem("still");
    scene.select({&once, &scaled});
    const json timeline = studio::timelineJson(scene, threeViews());

    EXPECT_EQ(timeline["paths"].size(), 1u);
    ASSERT_NE(pathOf(timeline, "moving"), nullptr) << "a turn is motion too";
    // A bank turns in the front view only; from the top and the side the
    // item stands still, and one sample says so.
    const json &views = (*pathOf(timeline, "moving"))["views"];
    EXPECT_EQ(views[0]["turn"].size(), timeline["count"].get<std::size_t>());
    for (const json &view : views)
        EXPECT_EQ(view["xy"], json::parse("[320, 240]"));
    EXPECT_EQ(views[1]["turn"], json::parse("[0]"));
    EXPECT_EQ(views[2]["turn"], json::parse("[0]"));
    EXPECT_EQ(timeline["start"], 0.0);
    EXPECT_EQ(timeline["end"], 4.0) << "every item's keys make the range";
    const json expected = json::parse(R"([
        {"item": "keyed once", "channel": "Position.X", "times": [4.0], "values": [1.0]},
        {"item": "scaled", "channel": "Scale.X", "times": [0.0, 2.0], "values": [1.0, 3.0]}])");
    EXPECT_EQ(timeline["keys"], expected);
    EXPECT_EQ(timeline["keysLeftOut"], 0u);
}

TEST(Timeline, WithoutKeysTheRangeIsASecondFromTheCurrentTime) {
    host::Scene scene;
    scene.addItem("still");
    scene.setTime(2.5);
    const json timeline = studio::timelineJson(scene, threeViews());
    EXPECT_EQ(timeline["start"], 2.5);
    EXPECT_EQ(timeline["end"], 3.5);
    EXPECT_EQ(timeline["first"], 75.0);
    EXPECT_EQ(timeline["count"], 31u);
    EXPECT_TRUE(timeline["paths"].empty());
    EXPECT_TRUE(timeline["keys"].empty());
}

TEST(Timeline, KeysPastTheListingCapAreCountedNotSent) {
    host::Scene scene;
    host::Item &busy = scene.addItem("busy");
    for (int k = 0; k < 2000; ++k) {
        busy.channel("Position.X")->envelope.setKey(k, k);
        busy.channel("Position.Y")->envelope.setKey(k, -k);
    }
    scene.select({&busy});
    const json timeline = studio::timelineJson(scene, {host::Viewport{}});
    EXPECT_EQ(timeline["keys"][0]["times"].size(), 2000u);
    EXPECT_EQ(timeline["keys"][1]["times"].size(), studio::maxListedKeys - 2000);
    EXPECT_EQ(timeline["keysLeftOut"], 4000u - studio::maxListedKeys);
    EXPECT_LE(timeline["count"].get<std::size_t>(), studio::maxSamples);
}

// Through the studio: a key made at 0 s stays listed after the time moves
// on, and a second key there gives the item a path.
TEST(Timeline, TheStudiosStateCarriesKeysMadeAtAnotherTime) {
    studio::Studio session(replay::parseScenario(R"({"module": ")" + std::string(PELLWYN_MODULE) + R"(",
        "items": [{"name": "ball", "position": [2, 0, 0]}], "selection": ["ball"],
        "steps": [{"do": "activate"}, {"do": "choose", "control": "Origin", "entry": "Custom"}]})", "s.json", "."),
                           {});
    for (const char *step : {R"({"do": "down", "viewport": 0, "pixel": [500, 400]})",
                             R"({"do": "move", "pixel": [550, 400]})", R"({"do": "up", "pixel": [550, 400]})",
                             R"({"do": "time", "value": 2})",
                             R"({"do": "down", "viewport": 0, "pixel": [500, 400]})",
                             R"({"do": "move", "pixel": [550, 400]})", R"({"do": "up", "pixel": [550, 400]})"}) {
        const studio::Reply reply = session.step(step);
        ASSERT_EQ(reply.status, 200) << step << ": " << reply.body.dump();
    }
    const json timeline = session.current().body["state"]["timeline"];
    json positionX;
    for (const json &channel : timeline["keys"])
        if (channel["item"] == "ball" && channel["channel"] == "Position.X")
            positionX = channel;
    ASSERT_FALSE(positionX.is_null()) << timeline["keys"].dump();
    EXPECT_EQ(positionX["times"], json::parse("[0.0, 2.0]"));
    EXPECT_EQ(positionX["values"], json::parse("[3.0, 4.5]"));
    EXPECT_EQ(timeline["count"], 61u);
    ASSERT_NE(pathOf(timeline, "ball"), nullptr);
    const json &front = (*pathOf(timeline, "ball"))["views"][0]["xy"];
    EXPECT_DOUBLE_EQ(front[2 * 30].get<double>(), 320.0 + 3.75 * 50.0) << "half way, at 1 s";
}

// Key times as far apart as a double goes still give a bounded, readable
// answer: no infinity, no endless loop.
TEST(Timeline, KeyTimesBeyondCountingFramesStayBounded) {
    for (const double far : {1e300, 1e308, std::numeric_limits<double>::max()}) {
        host::Scene scene;
        host::Item &ball = scene.addItem("ball");
        ball.channel("Position.X")->envelope.setKey(-far, 1.0);
        ball.channel("Position.X")->envelope.setKey(far, 2.0);
        const json timeline = studio::timelineJson(scene, threeViews());
        const std::size_t count = timeline["count"];
        EXPECT_GE(count, 1u) << far;
        EXPECT_LE(count, studio::maxSamples) << far;
        EXPECT_TRUE(std::isfinite(timeline["first"].get<double>())) << far;
        EXPECT_TRUE(std::isfinite(timeline["stride"].get<double>())) << far;
        const std::size_t samples = (*pathOf(timeline, "ball"))["views"][0]["xy"].size();
        EXPECT_TRUE(samples == 2 * count || samples == 2) << far;
    }
}

// A current time too far out to count its frames, or to multiply by the
// frame rate at all, still sits on the bar, between its ends, with the
// items' places sampled there.
TEST(Timeline, ACurrentTimeBeyondCountingFramesStaysOnTheBar) {
    const double max = std::numeric_limits<double>::max();
    for (const double now : {1e15, 5e306, 7e306, -7e306, max, -max}) {
        host::Scene scene;
        host::Item &ball = scene.addItem("ball");
        ball.channel("Position.X")->envelope.setKey(0.0, 1.0);
        ball.channel("Position.X")->envelope.setKey(1.0, 2.0);
        scene.setTime(now);
        const json timeline = studio::timelineJson(scene, threeViews());
        const double start = timeline["start"], end = timeline["end"];
        EXPECT_TRUE(std::isfinite(start) && std::isfinite(end)) << now;
        EXPECT_LT(start, end) << now;
        EXPECT_LE(start, now) << now;
        EXPECT_GE(end, now) << now;
        EXPECT_GE(timeline["count"].get<std::size_t>(), 1u) << now;
        EXPECT_TRUE(std::isfinite(timeline["first"].get<double>())) << now;
        const json &xy = (*pathOf(timeline, "ball"))["views"][0]["xy"];
        double x = 0, y = 0, depth = 0;
        threeViews()[0].project(scene.position(ball, now), x, y, depth);
        EXPECT_NEAR(xy[0].get<double>(), x, 0.1) << now << ": the ball where it is now";
    }
}

// Many moving items share the sample budget: fewer samples each, and past
// half the budget no path at all, so the state stays bounded.
TEST(Timeline, ManyMovingItemsShareTheSampleBudget) {
    struct Case {
        std::size_t items;
        std::size_t paths;
    };
    for (const Case c : {Case{10, 10}, Case{100, 100}, Case{studio::maxPathSamples, studio::maxPathSamples / 2}}) {
        host::Scene scene;
        for (std::size_t i = 0; i < c.items; ++i) {
            host::Item &item = scene.addItem("item " + std::to_string(i));
            item.channel("Position.X")->envelope.setKey(0.0, 0.0);
            item.channel("Position.X")->envelope.setKey(60.0, 1.0);
        }
        const json timeline = studio::timelineJson(scene, threeViews());
        const std::size_t count = timeline["count"];
        EXPECT_EQ(timeline["paths"].size(), c.paths) << c.items;
        EXPECT_EQ(timeline["pathsLeftOut"], c.items - c.paths) << c.items;
        EXPECT_LE(count * c.paths, studio::maxPathSamples) << c.items;
        EXPECT_GE(count, 2u) << c.items;
        EXPECT_GE(sampleTime(timeline, count - 1), 60.0) << c.items << ": the samples still reach the last key";
        if (c.paths < c.items) {
            // The last item, selected, keeps its path past the budget.
            scene.select({scene.find("item " + std::to_string(c.items - 1))});
            const json selected = studio::timelineJson(scene, threeViews());
            EXPECT_EQ(selected["paths"][0]["item"], "item " + std::to_string(c.items - 1));
            EXPECT_EQ(selected["paths"].size(), c.paths);
        }
    }
}
