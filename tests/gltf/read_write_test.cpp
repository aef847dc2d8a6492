// read_write_test.cpp: glTF scenes read as items and keys, played, and
// written back.
#include "gltf/rotation.h"
#include "gltf/scene_file.h"
#include "gltf_fixture.h"
#include "replay/input_error.h"
#include "replay/scenario.h"
#include "replay/session.h"
#include "toolhost_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using namespace gltf_test;

const double pi = 3.14159265358979323846;

// Returns the first item with that name. When none matches it throws, which fails the test and
// names the item that was sought.
const gltf::NodeItem &itemNamed(const gltf::SceneItems &scene, const std::string &name) {
    for (const gltf::NodeItem &item : scene.items)
        if (item.name == name)
            return item;
    throw std::runtime_error("no item " + name);
}

// Null when the item has no keys on that channel; callers check with ASSERT_NE before using the
// result.
const gltf::ChannelKeys *keysOf(const gltf::NodeItem &item, const std::string &channel) {
    for (const gltf::ChannelKeys &keys : item.keys)
        if (keys.channel == channel)
            return &keys;
    return nullptr;
}

// Turns each angle triple into a quaternion and lays out its four components flat, the form
// animate() stores for a rotation output (VEC4).
std::vector<float> quaternionValues(const std::vector<host::Vec3> &angles) {
    std::vector<float> out;
    for (const host::Vec3 &a : angles) {
        const gltf::Quaternion q = gltf::quaternionOf(a);
        out.insert(out.end(), {float(q[0]), float(q[1]), float(q[2]), float(q[3])});
    }
    return out;
}

// A small scene with what a package writes: a hierarchy three deep, a
// node by matrix, rotations on all axes, scale, a mesh left alone, and
// animation of every kind.
Builder robot() {
    Builder b;
    // A turn about all three axes at once, so Arm's rest rotation involves every axis.
    const gltf::Quaternion tilt = gltf::quaternionOf({0.3, -1.1, 2.0});
    b.node({{"name", "Base"}, {"translation", {1.5, 0.25, -3}}, {"children", {1}}, {"scale", {2, 2, 2}}});
    b.node({{"name", "Arm"}, {"translation", {0, 1, 0}}, {"rotation", {tilt[0], tilt[1], tilt[2], tilt[3]}}, {"children", {2}}});
    b.node({{"name", "Hand"}, {"translation", {0, 0.5, 0.125}}, {"rotation", {0, 0.70710678118654752, 0, 0.70710678118654752}}});
    // A column-major matrix: translation (4, 5, 6) in the last column, and in the first three
    // columns a quarter turn about Y.
    b.node({{"name", "Lamp"}, {"matrix", {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1}}});
    b.node({{"name", "Gimbal"}, {"rotation", {0.5, 0.5, -0.5, 0.5}}, {"mesh", 0}});
    // The roots are 0 (Base), 3 (Lamp) and 4 (Gimbal); Arm and Hand are reached only as children.
    b.doc["scenes"] = {{{"nodes", {0, 3, 4}}}};
    b.doc["scene"] = 0;
    // floats() can only write one-number bounds, so the positions get their three-number min and
    // max set by hand. These give the box (0,0,0) to (1,1,0) that the mesh test checks.
    const int positions = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.doc["accessors"][std::size_t(positions)]["min"] = {0, 0, 0};
    b.doc["accessors"][std::size_t(positions)]["max"] = {1, 1, 0};
    b.doc["meshes"] = {{{"primitives", {{{"attributes", {{"POSITION", positions}}}}}}}};
    // Base's LINEAR translation at times 0, 1 and 2.5: keys the reader should keep exactly.
    b.animate(0, "translation", {0, 1, 2.5f}, {1.5f, 0.25f, -3, 2, 0.25f, -3, 2, 1, -1});
    // Only one angle changes from key to key: the second goes from 0.2 to 0.9, then the third from
    // 0 to -1.
    b.animate(1, "rotation", {0, 1, 2}, quaternionValues({{0, 0.2, 0}, {0, 0.9, 0}, {0, 0.9, -1.0}}));
    // STEP scale from (1,1,1) at 0 to (0.5,2,1) at 0.5, the one channel here that must be
    // resampled.
    b.animate(2, "scale", {0, 0.5f}, {1, 1, 1, 0.5f, 2, 1}, "STEP");
    return b;
}

// Keeps the scenario beside the session played from it, so tests can pass its sceneKept to
// writeSceneFile along with the host's scene.
struct Played {
    replay::Scenario scenario;
    std::unique_ptr<replay::Session> session;
};

// The scene as `toolhost run` plays it, with these steps.
std::unique_ptr<Played> play(const std::string &folder, const std::string &scene, const std::string &steps = "[]",
                             const std::string &more = "") {
    auto played = std::make_unique<Played>();
    // The scenario is built as JSON text, and `more` is spliced in raw, so it must start with a
    // comma. Messages name case.json, and folder is passed as the base for the scene's name.
    played->scenario = replay::parseScenario("{\"module\": \"tamsery\", \"scene\": \"" + scene + "\"" + more +
                                                 ", \"steps\": " + steps + "}",
                                             folder + "/case.json", folder);
    played->session = std::make_unique<replay::Session>(played->scenario);
    // Steps are played in the order the scenario lists them.
    for (const replay::Step &step : played->scenario.steps)
        played->session->play(step);
    return played;
}

// When rotation is absent, glTF's default applies: the identity, with w last.
gltf::Quaternion nodeRotation(const json &node) {
    if (!node.contains("rotation"))
        return {0, 0, 0, 1};
    const json &r = node["rotation"];
    return {r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()};
}

TEST(GltfRead, NodesBecomeItemsWithTheirHierarchyAndUniqueNames) {
    Builder b;
    b.node({{"name", "Cube"}, {"children", {1, 2}}});
    b.node({{"name", "Cube"}});
    b.node(json::object());
    b.node({{"name", "Cube.2"}});
    b.node({{"name", "node2"}});
    const std::string folder = freshFolder();
    writeBytes(folder + "/names.gltf", b.text());
    // The expected names, traced: nodes 0, 3 and 4 keep Cube, Cube.2 and node2, because given
    // names are reserved first. Node 1's duplicate Cube skips Cube.2, held by node 3, and becomes
    // Cube.3. The unnamed node 2 would be node2, which node 4 holds, so it gets node2.2.
    const gltf::SceneItems scene = gltf::readScene(folder + "/names.gltf");
    ASSERT_EQ(scene.items.size(), 5u);
    // A later node's own name is not taken from it.
    const char *names[] = {"Cube", "Cube.3", "node2.2", "Cube.2", "node2"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(scene.items[i].name, names[i]);
    // Node 0 lists 1 and 2 as children; node 3 is nobody's child, so its parent is -1.
    EXPECT_EQ(scene.items[1].parent, 0);
    EXPECT_EQ(scene.items[2].parent, 0);
    EXPECT_EQ(scene.items[3].parent, -1);
    // Both renamed nodes are reported in one note that gives their count.
    ASSERT_EQ(scene.notes.size(), 1u) << "said once";
    EXPECT_NE(scene.notes[0].find("2 nodes"), std::string::npos) << scene.notes[0];
}

TEST(GltfRead, AnimationBecomesKeysExactlyWhereTheHostCanHoldThem) {
    const std::string folder = freshFolder();
    writeBytes(folder + "/robot.gltf", robot().text());
    const gltf::SceneItems scene = gltf::readScene(folder + "/robot.gltf");

    // LINEAR translation: one key per time, exact.
    const gltf::ChannelKeys *x = keysOf(itemNamed(scene, "Base"), "Position.X");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->keys.size(), 3u);
    // The third key is at 2.5 s; the second holds x = 2, taken from the second translation.
    EXPECT_EQ(x->keys[2].time, 2.5);
    EXPECT_EQ(x->keys[1].value, 2.0);
    // LINEAR rotation about one axis at a time: kept at its own times.
    const gltf::ChannelKeys *pitch = keysOf(itemNamed(scene, "Arm"), "Rotation.P");
    const gltf::ChannelKeys *bank = keysOf(itemNamed(scene, "Arm"), "Rotation.B");
    ASSERT_NE(pitch, nullptr);
    ASSERT_EQ(pitch->keys.size(), 3u);
    EXPECT_NEAR(pitch->keys[1].value, 0.9, 1e-6);
    EXPECT_NEAR(bank->keys[2].value, -1.0, 1e-6);
    // STEP: resampled at 30 per second over its range, and said once.
    const gltf::ChannelKeys *sy = keysOf(itemNamed(scene, "Hand"), "Scale.Y");
    ASSERT_NE(sy, nullptr);
    // 0.5 s at 30 per second spans frames 0 to 15, so there are 16 keys. STEP holds 1 until the
    // frame at 0.5 s (keys[15]), where the value jumps to 2.
    ASSERT_EQ(sy->keys.size(), 16u);
    EXPECT_NEAR(sy->keys[1].time, 1.0 / 30, 1e-12);
    EXPECT_EQ(sy->keys[14].value, 1.0);
    EXPECT_EQ(sy->keys[15].value, 2.0);
    // Only the STEP channel is resampled, so a single note counts one channel.
    ASSERT_EQ(scene.notes.size(), 1u);
    EXPECT_NE(scene.notes[0].find("1 animation channel"), std::string::npos) << scene.notes[0];

    // A node by matrix: its translation, rotation and scale.
    const gltf::NodeItem &lamp = itemNamed(scene, "Lamp");
    // Lamp's position is the matrix's last column, rotation[0] (the heading) is the quarter turn,
    // and the scale stays 1.
    EXPECT_EQ(lamp.position, (host::Vec3{4, 5, 6}));
    EXPECT_NEAR(lamp.rotation[0], pi / 2, 1e-12);
    EXPECT_NEAR(lamp.scale[0], 1.0, 1e-12);
}

TEST(GltfRead, CubicSplinesAndTurnsAboutSeveralAxesAreResampled) {
    Builder b;
    b.node({{"name", "Spun"}});
    b.node({{"name", "Sprung"}});
    // Two angles change at once between these keys, so the turn is resampled at 30 per second over
    // 1 s, giving 31 keys.
    b.animate(0, "rotation", {0, 1}, quaternionValues({{0, 0, 0}, {1.0, 0.5, 0}}));
    // A cubic spline: in-tangent, value, out-tangent at each time.
    b.animate(1, "translation", {0, 1}, {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "CUBICSPLINE");
    const std::string folder = freshFolder();
    writeBytes(folder + "/curves.gltf", b.text());
    const gltf::SceneItems scene = gltf::readScene(folder + "/curves.gltf");
    const gltf::ChannelKeys *heading = keysOf(itemNamed(scene, "Spun"), "Rotation.H");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->keys.size(), 31u);
    EXPECT_NEAR(heading->keys.back().value, 1.0, 1e-6);
    // Halfway along the spherical turn, the angles give the slerp's turn.
    const gltf::Quaternion q0 = gltf::quaternionOf({0, 0, 0}), q1 = gltf::quaternionOf({1.0, 0.5, 0});
    const gltf::NodeItem &spun = itemNamed(scene, "Spun");
    // keys[15] is at t = 0.5 s, halfway along.
    const host::Vec3 mid{keysOf(spun, "Rotation.H")->keys[15].value, keysOf(spun, "Rotation.P")->keys[15].value,
                         keysOf(spun, "Rotation.B")->keys[15].value};
    // Compares angles of turn instead of the three numbers, since different angle triples can give
    // the same turn.
    EXPECT_NEAR(gltf::angleBetween(gltf::quaternionOf(mid), q0), gltf::angleBetween(q0, q1) / 2, 1e-6);
    // Hermite: value 0 -> 1 with out-tangent 3 at the start: at t = 1/3,
    // 0·h00 + 3·h10 + 1·h01 = 3·(1/27 - 2/9 + 1/3) + (-2/27 + 3/9).
    const gltf::ChannelKeys *x = keysOf(itemNamed(scene, "Sprung"), "Position.X");
    ASSERT_NE(x, nullptr);
    // keys[10] is at t = 10/30 = 1/3 s.
    EXPECT_NEAR(x->keys[10].value, 3 * (1.0 / 27 - 2.0 / 9 + 1.0 / 3) + (-2.0 / 27 + 3.0 / 9), 1e-6);
    // The rotation and the spline channel are both resampled, and one note counts them together.
    EXPECT_EQ(scene.notes.size(), 1u);
    EXPECT_NE(scene.notes[0].find("2 animation channels"), std::string::npos) << scene.notes[0];
}

TEST(GltfRead, AMeshIsShownAsItsBoxTurnedAndPlacedWithItsNode) {
    const std::string folder = freshFolder();
    writeBytes(folder + "/robot.gltf", robot().text());
    // Played as a scenario, so the outcome carries each item's mesh corners.
    const auto played = play(folder, "robot.gltf");
    const replay::Outcome outcome = played->session->outcome();
    for (const replay::ItemPose &pose : outcome.items) {
        SCOPED_TRACE(pose.name);
        if (pose.name != "Gimbal") {
            // Only Gimbal holds a mesh, so every other item has no corners.
            EXPECT_TRUE(pose.meshCorners.empty());
            continue;
        }
        // The mesh's box runs from (0, 0, 0) to (1, 1, 0); the node turns it.
        ASSERT_EQ(pose.meshCorners.size(), 8u);
        const gltf::Quaternion q{0.5, 0.5, -0.5, 0.5};
        const host::Vec3 far = pose.meshCorners[3]; // max X and Y, min Z
        // The expected corner comes from the host itself: a child at (1,1,0) under an item turned
        // by q, whose world position the mesh corner must match.
        host::Scene turned;
        host::Item &item = turned.addItem("turned", {}, gltf::anglesOf(q));
        host::Item &tip = turned.addItem("tip", {1, 1, 0});
        turned.setParent(tip, &item);
        const host::Vec3 expected = turned.worldPosition(tip, 0);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(far[k], expected[k], 1e-9);
        // Gimbal has no translation and the box's minimum corner is the origin, so that corner
        // does not move.
        EXPECT_EQ(pose.meshCorners[0], (host::Vec3{0, 0, 0}));
    }
}

TEST(GltfWrite, GltfToHostToGltfGivesEveryNodesTransformBack) {
    const std::string folder = freshFolder();
    const Builder b = robot();
    // The buffer as a file beside the scene, as Blender writes it.
    writeBytes(folder + "/robot.bin", b.data);
    writeBytes(folder + "/robot.gltf", b.textWithBuffer("robot.bin"));
    const auto played = play(folder, "robot.gltf");
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? ".glb" : ".gltf");
        // outputPath puts the file in the folder named by KELZU_GLTF_OUT when that is set, else in
        // the fresh folder. The .gltf and the .glb are checked the same way.
        const std::string path = outputPath(folder, binary ? "round-trip.glb" : "round-trip.gltf");
        gltf::writeSceneFile(played->session->host().scene, played->scenario.sceneKept.get(), path);
        const gltf::SceneItems again = gltf::readScene(path);
        // The reference is the original file read by the same reader, so each item is compared
        // with what it was first read as.
        const gltf::SceneItems first = gltf::readScene(folder + "/robot.gltf");
        ASSERT_EQ(again.items.size(), first.items.size());
        for (std::size_t i = 0; i < first.items.size(); ++i) {
            const gltf::NodeItem &a = first.items[i], &z = again.items[i];
            SCOPED_TRACE(a.name);
            EXPECT_EQ(z.name, a.name);
            EXPECT_EQ(z.parent, a.parent);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(z.position[k], a.position[k], 1e-6);
                EXPECT_NEAR(z.scale[k], a.scale[k], 1e-6);
            }
            // Rotations are compared as the angle between quaternions, which does not depend on
            // which angle triple describes the turn.
            EXPECT_LE(gltf::angleBetween(gltf::quaternionOf(z.rotation), gltf::quaternionOf(a.rotation)), 1e-6);
            // The channels must match in number; each is then looked up by name, not by position.
            ASSERT_EQ(z.keys.size(), a.keys.size());
            for (std::size_t c = 0; c < a.keys.size(); ++c) {
                const gltf::ChannelKeys *same = keysOf(z, a.keys[c].channel);
                ASSERT_NE(same, nullptr) << a.keys[c].channel;
                ASSERT_EQ(same->keys.size(), a.keys[c].keys.size()) << a.keys[c].channel;
                for (std::size_t k = 0; k < same->keys.size(); ++k) {
                    EXPECT_NEAR(same->keys[k].time, a.keys[c].keys[k].time, 1e-6);
                    EXPECT_NEAR(same->keys[k].value, a.keys[c].keys[k].value, 1e-6) << a.keys[c].channel << " " << k;
                }
            }
        }
        EXPECT_TRUE(again.notes.empty() || again.notes.size() == 1) << "the STEP channel went out as keys";
    }
    // The .gltf's nodes as glTF: translation exact, rotation within 1e-6,
    // the mesh still on its node, the hierarchy and scene kept.
    const json in = json::parse(b.text()), out = json::parse(toolhost_test::readText(outputPath(folder, "round-trip.gltf")));
    ASSERT_EQ(out["nodes"].size(), in["nodes"].size());
    for (std::size_t n = 0; n < in["nodes"].size(); ++n) {
        const json &a = in["nodes"][n], &z = out["nodes"][n];
        SCOPED_TRACE(a["name"].get<std::string>());
        if (a.contains("translation")) {
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(z["translation"][k].get<double>(), a["translation"][k].get<double>(), 1e-6);
        }
        if (a.contains("rotation")) {
            EXPECT_LE(gltf::angleBetween(nodeRotation(z), nodeRotation(a)), 1e-6);
        }
        // value() supplies an empty list or -1 when a field is absent, so a node without children
        // or a mesh must stay without them.
        EXPECT_EQ(z.value("children", json::array()), a.value("children", json::array()));
        EXPECT_EQ(z.value("mesh", -1), a.value("mesh", -1));
    }
    // A copy, so out keeps what was written; only this comparison ignores a stated default mode.
    json meshes = out["meshes"];
    for (json &mesh : meshes)
        for (json &primitive : mesh["primitives"])
            if (primitive.value("mode", 4) == 4)
                primitive.erase("mode"); // triangles, the default, said or not
    EXPECT_EQ(meshes, in["meshes"]);
    EXPECT_EQ(out["scenes"], in["scenes"]);
    // All channels go out in one animation. Every sampler is LINEAR, so the STEP channel went out
    // as its resampled keys, and each time accessor carries min as its bounds.
    ASSERT_EQ(out["animations"].size(), 1u);
    for (const json &sampler : out["animations"][0]["samplers"]) {
        EXPECT_EQ(sampler.value("interpolation", "LINEAR"), "LINEAR");
        EXPECT_TRUE(out["accessors"][sampler["input"].get<std::size_t>()].contains("min"));
    }
}

TEST(GltfWrite, TheToolsKeysGoOutAndAChildMovesWithItsParent) {
    Builder b;
    // The parent is turned 90 degrees about Y, which carries the child's local (0, 0, 1) to the
    // world point (1, 0, 0).
    b.node({{"name", "Parent"}, {"translation", {0, 0, 0}}, {"rotation", {0, 0.70710678118654752, 0, 0.70710678118654752}}, {"children", {1}}});
    b.node({{"name", "Child"}, {"translation", {0, 0, 1}}});
    const std::string folder = freshFolder();
    writeBytes(folder + "/pair.gltf", b.text());
    // Tamsery "Keep" about Y by 90 degrees about the origin, on the child:
    // it reads the child's world position (1, 0, 0) through the parent.
    const auto played = play(folder, "pair.gltf",
                             "[{\"do\": \"activate\"}, {\"do\": \"choose\", \"control\": \"Origin\", \"entry\": \"Custom\"},"
                             " {\"do\": \"type\", \"control\": \"H\", \"value\": 90}, {\"do\": \"press\", \"control\": \"Apply\"}]",
                             ", \"selection\": [\"Child\"]");
    const host::Scene &scene = played->session->host().scene;
    // const_cast is used only because find is called on a non-const Scene; nothing is changed
    // through it.
    const host::Item &child = *const_cast<host::Scene &>(scene).find("Child");
    EXPECT_NEAR(scene.position(child, 0)[0], 0.0, 1e-9);
    // Under the parent's turn, the new world point (-1, 0, 0) is stored as the local point (0, 0,
    // -1).
    EXPECT_NEAR(scene.position(child, 0)[2], -1.0, 1e-9) << "keyed from the world position (1, 0, 0)";
    // The pictures and the studio show items where they are in the world:
    // the key is the child's own, so the parent's turn still applies.
    const replay::Outcome outcome = played->session->outcome();
    for (const replay::ItemPose &pose : outcome.items)
        if (pose.name == "Child") {
            // Outcome poses are in world terms: (1,0,0) before and (-1,0,0) after.
            EXPECT_NEAR(pose.positionBefore[0], 1.0, 1e-9);
            EXPECT_NEAR(pose.positionAfter[0], -1.0, 1e-9);
            EXPECT_NEAR(pose.positionAfter[2], 0.0, 1e-9);
        }
    const std::string path = outputPath(folder, "tool-keys.glb");
    gltf::writeSceneFile(scene, played->scenario.sceneKept.get(), path);
    const gltf::SceneItems out = gltf::readScene(path);
    // The key survives the write as a single Position.Z key of -1 on the child, and the child
    // keeps node 0 as its parent.
    const gltf::ChannelKeys *z = keysOf(itemNamed(out, "Child"), "Position.Z");
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->keys.size(), 1u);
    EXPECT_NEAR(z->keys[0].value, -1.0, 1e-6);
    EXPECT_EQ(itemNamed(out, "Child").parent, 0);
}

TEST(GltfWrite, AScenarioOfPlainItemsWritesAGltfOfNodes) {
    const std::string folder = freshFolder();
    // A scenario of items, not a scene: nothing was kept from a glTF, so nullptr is passed for
    // kept below.
    const replay::Scenario scenario = replay::parseScenario(
        R"({"module": "pellwyn", "items": [{"name": "a", "position": [1, 2, 3], "keys": {"Rotation.H": [[0, 0], [1, 1.5]]}},
            {"name": "b", "parent": "a", "scale": [2, 1, 1], "rotation": [0.1, 0.2, 0.3]}], "steps": []})",
        folder + "/plain.json", folder);
    replay::Session session(scenario);
    const std::string path = outputPath(folder, "plain-items.gltf");
    gltf::writeSceneFile(session.host().scene, nullptr, path);
    const json out = json::parse(toolhost_test::readText(path));
    EXPECT_EQ(out["asset"]["version"], "2.0");
    ASSERT_EQ(out["nodes"].size(), 2u);
    // b names a as its parent, so node 0 lists node 1 as its child and only node 0 is a root.
    EXPECT_EQ(out["nodes"][0]["children"], json::array({1}));
    EXPECT_EQ(out["scenes"][0]["nodes"], json::array({0}));
    EXPECT_EQ(out["nodes"][1]["scale"], json::array({2.0, 1.0, 1.0}));
    const gltf::SceneItems back = gltf::readScene(path);
    // The written rotation is checked as a turn, within 1e-9, against the angles given in the
    // scenario.
    EXPECT_LE(gltf::angleBetween(gltf::quaternionOf(back.items[1].rotation), gltf::quaternionOf({0.1, 0.2, 0.3})), 1e-9);
    const gltf::ChannelKeys *h = keysOf(back.items[0], "Rotation.H");
    ASSERT_NE(h, nullptr);
    // The second key of a's heading, given as [1, 1.5].
    EXPECT_NEAR(h->keys[1].value, 1.5, 1e-6);
}

// A write that fails only when the stream is flushed (a small file on a
// full disk) leaves the file that was there as it was.
TEST(GltfWrite, AWriteThatFailsWhenFlushedPutsNothingInPlace) {
    const std::string folder = freshFolder();
    const std::string path = folder + "/full.gltf";
    writeBytes(path, "before");
    // The path with ".partial" added is linked to /dev/full, where every write fails for lack of
    // space.
    ASSERT_EQ(::symlink("/dev/full", (path + ".partial").c_str()), 0);
    host::Scene empty;
    // The failure must surface as a runtime_error, not as a quiet return.
    EXPECT_THROW(gltf::writeSceneFile(empty, nullptr, path), std::runtime_error);
    // The file keeps its old content.
    EXPECT_EQ(toolhost_test::readText(path), "before");
}

// Images are carried, never decoded: a data URI goes out as it came in.
TEST(GltfWrite, ImagesGoOutAsTheyCameIn) {
    Builder b;
    b.node({{"name", "a"}});
    const std::string uri = "data:image/png;base64,iVBORw0KGgo=";
    // Image 1 has no uri but a bufferView; floats() below creates bufferView 0, so that reference
    // points at real data.
    b.doc["images"] = json::array({json{{"uri", uri}}, json{{"name", "no uri"}, {"mimeType", "image/png"}, {"bufferView", 0}}});
    b.floats({1, 2}, "SCALAR");
    const gltf::SceneItems scene = gltf::readSceneBytes(b.text(), "images.gltf", ".");
    host::Scene out;
    out.addItem("a");
    // The host scene has only item a, so the images can come out only through kept.
    const json written = json::parse(gltf::writeScene(out, scene.kept.get(), false));
    EXPECT_EQ(written["images"][0]["uri"], uri);
    // The image read from a bufferView must not gain a uri on the way out.
    EXPECT_FALSE(written["images"][1].contains("uri"));
}

TEST(GltfWrite, ObjectsWithNothingToSayStayObjects) {
    // A scene without nodes and a sampler of defaults are {} in glTF; the
    // written file must say so, not null, or it reads no more.
    Builder b;
    b.node({{"name", "a"}});
    // Scene 0 has nothing to say, and the file's scene is the second one; the empty sampler is
    // another {}.
    b.doc["scenes"] = {json::object(), {{"nodes", {0}}}};
    b.doc["scene"] = 1;
    b.doc["samplers"] = {json::object()};
    const std::string folder = freshFolder();
    writeBytes(folder + "/empty.gltf", b.text());
    const auto played = play(folder, "empty.gltf");
    for (const char *name : {"empty-objects.gltf", "empty-objects.glb"}) {
        const std::string path = outputPath(folder, name);
        gltf::writeSceneFile(played->session->host().scene, played->scenario.sceneKept.get(), path);
        // Both written files must read back, with the one node as an item.
        EXPECT_EQ(gltf::readScene(path).items.size(), 1u) << name;
    }
    const json out = json::parse(toolhost_test::readText(outputPath(folder, "empty-objects.gltf")));
    // Empty objects must be written as {}, not as null.
    EXPECT_TRUE(out["scenes"][0].is_object());
    EXPECT_TRUE(out["samplers"][0].is_object());
}

TEST(GltfCommands, RunTakesASceneAndWritesItBack) {
    using toolhost_test::quoted;
    const std::string folder = freshFolder();
    writeBytes(folder + "/robot.glb", "");
    {
        // A .glb to start from, written from the .gltf.
        writeBytes(folder + "/robot.gltf", robot().text());
        const auto played = play(folder, "robot.gltf");
        // writeSceneFile makes the .glb, so run below is given a binary scene.
        gltf::writeSceneFile(played->session->host().scene, played->scenario.sceneKept.get(), folder + "/robot.glb");
    }
    // A scenario naming Hand and Lamp, whose steps activate the tool, type 2 into X and apply.
    // With --scene, these names must be found in the scene.
    writeBytes(folder + "/scale.json",
               R"({"module": "pellwyn", "items": [{"name": "Hand"}, {"name": "Lamp"}], "selection": ["Hand", "Lamp"],
                  "steps": [{"do": "activate"}, {"do": "type", "control": "X", "value": 2}, {"do": "press", "control": "Apply"}]})");
    const std::string out = outputPath(folder, "scaled.glb");
    // TOOLHOST_LAUNCHER and TOOLHOST are macros; the launcher command goes in front of the quoted
    // tool path.
    const std::string toolhost = std::string(TOOLHOST_LAUNCHER) + " " + quoted(TOOLHOST);
    // Runs the tool through the shell with output and errors sent to files; WEXITSTATUS then reads
    // the exit code from system's result.
    const auto run = [&](const std::string &args) {
        return std::system((toolhost + " run " + args + " >" + quoted(folder + "/out.txt") + " 2>" +
                            quoted(folder + "/err.txt")).c_str());
    };
    EXPECT_EQ(WEXITSTATUS(run("--scene " + quoted(folder + "/robot.glb") + " " + quoted(folder + "/scale.json") +
                              " --gltf " + quoted(out))),
              0)
        << toolhost_test::readText(folder + "/err.txt");
    const gltf::SceneItems scaled = gltf::readScene(out);
    // All five nodes come back, and Lamp now has Position.X keys from the steps.
    EXPECT_EQ(scaled.items.size(), 5u);
    EXPECT_NE(keysOf(itemNamed(scaled, "Lamp"), "Position.X"), nullptr);
    // Alone, --scene plays no steps: the scene goes out as it came.
    EXPECT_EQ(WEXITSTATUS(run("--scene " + quoted(folder + "/robot.glb") + " --gltf " + quoted(folder + "/same.glb"))), 0);
    EXPECT_EQ(gltf::readScene(folder + "/same.glb").items.size(), 5u);
    // A selected item the scene lacks, and a file that is no scene: exit 2.
    writeBytes(folder + "/other.json", R"({"module": "pellwyn", "items": [{"name": "Nobody"}], "steps": []})");
    // A selected item the scene lacks gives exit 2, and the message names it in quotes.
    EXPECT_EQ(WEXITSTATUS(run("--scene " + quoted(folder + "/robot.glb") + " " + quoted(folder + "/other.json"))), 2);
    EXPECT_NE(toolhost_test::readText(folder + "/err.txt").find("\"Nobody\""), std::string::npos);
    writeBytes(folder + "/junk.glb", "glTF junk");
    EXPECT_EQ(WEXITSTATUS(run("--scene " + quoted(folder + "/junk.glb") + " --gltf " + quoted(folder + "/no.glb"))), 2);
    EXPECT_NE(toolhost_test::readText(folder + "/err.txt").find("junk.glb"), std::string::npos);
    // A refused scene leaves no output file behind.
    EXPECT_FALSE(toolhost_test::exists(folder + "/no.glb"));
}

TEST(GltfScenario, ParentsThatNameNoItemLoopOrGoTooDeepAreRefused) {
    // items(n) gives i0 to in, each the child of the one before, so the last item has n parents.
    const auto items = [](int chain) {
        std::string out = "[{\"name\": \"i0\"}";
        for (int i = 1; i <= chain; ++i)
            out += ", {\"name\": \"i" + std::to_string(i) + "\", \"parent\": \"i" + std::to_string(i - 1) + "\"}";
        return out + "]";
    };
    struct Case {
        std::string items;
        const char *message; // empty: accepted
    } cases[] = {
        {items(64), ""},
        {items(65), "more than 64 parents"},
        {R"([{"name": "a", "parent": "ghost"}])", "\"ghost\", which is not an item"},
        {R"([{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}])", "make a loop"},
        {R"([{"name": "a", "parent": "a"}])", "make a loop"},
        {R"([{"name": "a", "parent": ""}])", "must name an item"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items.substr(0, 80));
        const std::string text = "{\"module\": \"pellwyn\", \"items\": " + c.items + ", \"steps\": []}";
        // An empty message marks a case that must be accepted.
        if (!*c.message) {
            EXPECT_NO_THROW(replay::parseScenario(text, "s.json", "."));
            continue;
        }
        try {
            replay::parseScenario(text, "s.json", ".");
            ADD_FAILURE() << "accepted";
        } catch (const replay::InputError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // Messages start with the scenario's name as it was given.
            EXPECT_EQ(std::string(e.what()).rfind("s.json", 0), 0u) << e.what();
        }
    }
    // A scene and items both: refused.
    EXPECT_THROW(replay::parseScenario(R"({"module": "pellwyn", "items": [], "scene": "x.glb", "steps": []})", "s.json", "."),
                 replay::InputError);
}

} // namespace
