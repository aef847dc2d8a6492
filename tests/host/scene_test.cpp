// The scene: envelope values and key order, items' channels and parameters,
// and the animation services a module keys through.
#include "host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace host;

namespace {

// Keys go in through setKey one at a time in list order, so the envelope's final key order and its
// handling of repeated times come from setKey, not from the list; defaultValue is what the
// envelope reads when it has no keys.
Envelope envelopeWith(std::initializer_list<Key> keys, double defaultValue = 0.0) {
    Envelope e(defaultValue);
    for (const Key &k : keys)
        e.setKey(k.time, k.value);
    return e;
}

// Values between keys are straight-line interpolation. For example, at 0.25 between (0, 1) and (1,
// 3) the value is 1 + 0.25 × 2 = 1.5, and at 2 between (1, 10) and (5, 30) it is 10 + (1/4) × 20 =
// 15. Outside the keys the nearest key holds, and once any key exists the default no longer
// counts.
TEST(Envelope, ValueAt) {
    struct Case {
        const char *what;
        Envelope envelope;
        double t, expected;
    };
    const Case cases[] = {
        {"no keys: the default", envelopeWith({}, 7.5), 3.0, 7.5},
        {"one key, before it", envelopeWith({{1.0, 4.0}}, 7.5), -10.0, 4.0},
        {"one key, after it", envelopeWith({{1.0, 4.0}}, 7.5), 10.0, 4.0},
        {"at a key", envelopeWith({{0.0, 1.0}, {1.0, 3.0}, {2.0, -1.0}}), 1.0, 3.0},
        {"first segment", envelopeWith({{0.0, 1.0}, {1.0, 3.0}, {2.0, -1.0}}), 0.25, 1.5},
        {"second segment", envelopeWith({{0.0, 1.0}, {1.0, 3.0}, {2.0, -1.0}}), 1.75, 0.0},
        {"before the first key", envelopeWith({{0.0, 1.0}, {1.0, 3.0}, {2.0, -1.0}}), -1.0, 1.0},
        {"after the last key", envelopeWith({{0.0, 1.0}, {1.0, 3.0}, {2.0, -1.0}}), 5.0, -1.0},
        {"uneven spacing", envelopeWith({{1.0, 10.0}, {5.0, 30.0}}), 2.0, 15.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so interpolated values such as 0.0 at
    // 1.75 need not come out bit-exact.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.envelope.valueAt(c.t), c.expected) << c.what;
}

// Keys are set out of time order to check that setKey sorts them. Repeating time 2.0 overwrites
// that key's value rather than adding a second key, and a NaN time adds nothing.
TEST(Envelope, SetKeyKeepsTimeOrderAndOneKeyPerTime) {
    Envelope e;
    for (double t : {3.0, 1.0, 5.0, 2.0, 4.0})
        e.setKey(t, t * 10);
    e.setKey(2.0, -2.0);           // replaces
    e.setKey(std::nan(""), 99.0);  // refused
    std::vector<double> times, values;
    for (const Key &k : e.keys()) {
        times.push_back(k.time);
        values.push_back(k.value);
    }
    EXPECT_EQ(times, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(values, (std::vector<double>{10, -2, 30, 40, 50}));

    // find gives the index of a key whose time matches exactly. Times between keys, outside them,
    // or in an envelope with no keys all give -1.
    for (std::ptrdiff_t i = 0; i < 5; ++i)
        EXPECT_EQ(e.find(static_cast<double>(i + 1)), i);
    EXPECT_EQ(e.find(2.5), -1);
    EXPECT_EQ(e.find(0.0), -1);
    EXPECT_EQ(e.find(6.0), -1);
    EXPECT_EQ(Envelope().find(0.0), -1);
}

std::vector<double> timesOf(const KeyList &keys) {
    std::vector<double> times;
    for (const Key &k : keys)
        times.push_back(k.time);
    return times;
}

// Key i has time i and value -i, so a list's contents can be checked by times alone.
KeyList keyListOf(int count) {
    KeyList keys;
    for (int i = 0; i < count; ++i)
        keys.push_back({double(i), -double(i)});
    return keys;
}

// The first key lives in the list itself and later ones on the heap: every
// operation must give the same keys on either side of that line.
TEST(KeyList, KeepsItsKeysAcrossCopiesMovesAndEdits) {
    // These sizes cross the boundary between the key held inside the list and the keys on the
    // heap: none, only the inline one, and one or more on the heap.
    for (int n : {0, 1, 2, 5}) {
        SCOPED_TRACE("keys: " + std::to_string(n));
        std::vector<double> expected;
        for (int i = 0; i < n; ++i)
            expected.push_back(i);

        KeyList original = keyListOf(n);
        KeyList copy(original);
        EXPECT_EQ(timesOf(copy), expected);
        KeyList moved(std::move(copy));
        EXPECT_EQ(timesOf(moved), expected);
        // The test relies on a moved-from list being empty, not merely valid.
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from list is empty

        // Assigning onto lists of 0, 1, 3 and 8 keys makes the target both shrink and grow, across
        // the inline/heap line in both directions.
        for (int other : {0, 1, 3, 8}) {
            KeyList assigned = keyListOf(other);
            assigned = original;
            EXPECT_EQ(timesOf(assigned), expected);
            KeyList moveAssigned = keyListOf(other);
            moveAssigned = std::move(assigned);
            EXPECT_EQ(timesOf(moveAssigned), expected);
        }
        // Assigning through a reference makes this a self-assignment, which must leave the keys
        // unchanged.
        KeyList &self = original;
        original = self;
        EXPECT_EQ(timesOf(original), expected);
        EXPECT_EQ(original.size(), static_cast<std::size_t>(n));
        // at() checks its bounds: one past the last key throws, and for n = 0 that is index 0.
        EXPECT_THROW(original.at(static_cast<std::size_t>(n)), std::out_of_range);

        // Emptied, the list takes keys again where it kept them.
        original.clear();
        EXPECT_TRUE(original.empty());
        original.push_back({7.0, 70.0});
        EXPECT_EQ(timesOf(original), std::vector<double>{7.0});
        EXPECT_EQ(original.at(0).value, 70.0);
    }
}

// insert returns a pointer to the new key, and erase returns a pointer to the key after the
// removed one, or end().
TEST(KeyList, InsertAndEraseAnywhere) {
    KeyList keys;
    EXPECT_EQ(keys.insert(keys.end(), {2.0, 0.0})->time, 2.0);   // into the list itself
    EXPECT_EQ(keys.insert(keys.begin(), {0.0, 0.0})->time, 0.0); // onto the heap
    EXPECT_EQ(keys.insert(keys.begin() + 1, {1.0, 0.0})->time, 1.0);
    EXPECT_EQ(keys.insert(keys.end(), {3.0, 0.0})->time, 3.0);
    EXPECT_EQ(timesOf(keys), (std::vector<double>{0, 1, 2, 3}));

    // Keys are now 0,1,2,3. Removing 1 returns key 2; removing 3 returns end(); removing 0 returns
    // key 2, which leaves only that key.
    EXPECT_EQ(keys.erase(keys.begin() + 1)->time, 2.0);
    const Key *afterLast = keys.erase(keys.end() - 1);
    EXPECT_EQ(afterLast, keys.end());
    EXPECT_EQ(keys.erase(keys.begin())->time, 2.0);
    EXPECT_EQ(timesOf(keys), std::vector<double>{2.0});
    keys.erase(keys.begin());
    EXPECT_TRUE(keys.empty());
}

// ---------------------------------------------------------------------------

TEST(Scene, NewItemHasTheNineChannelsWithDefaults) {
    // addItem with a name, position and rotation gives all nine channels in defaultChannelNames
    // order. Each channel has no keys, and its default carries the value: the position, then the
    // rotation, then scale 1,1,1.
    Host h;
    Item &item = h.scene.addItem("Cube", {1, 2, 3}, {0.1, 0.2, 0.3});
    ASSERT_EQ(item.channels.size(), defaultChannelNames.size());
    const double defaults[9] = {1, 2, 3, 0.1, 0.2, 0.3, 1, 1, 1};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_STREQ(item.channels[i].name, defaultChannelNames[i]);
        EXPECT_TRUE(item.channels[i].envelope.keys().empty());
        EXPECT_EQ(item.channels[i].envelope.defaultValue(), defaults[i]);
    }
    // find looks items up by name and returns the item's own address, or nullptr when no item has
    // that name.
    EXPECT_EQ(h.scene.find("Cube"), &item);
    EXPECT_EQ(h.scene.find("Sphere"), nullptr);
}

// The record fetched through getGlobal is the scene's own interfaceRecord. select rewrites its
// selectedItems array in the given order and ends it with nullptr, so an empty selection is a
// single nullptr.
TEST(Scene, SelectionIsKeptNullEndedInTheInterfaceRecord) {
    Host h;
    Item &a = h.scene.addItem("A");
    Item &b = h.scene.addItem("B");
    const auto *record = static_cast<InterfaceService *>(Host::getGlobal(INTERFACE_SERVICE_NAME, 0));
    ASSERT_EQ(record, &h.scene.interfaceRecord);
    ASSERT_NE(record->selectedItems, nullptr);
    EXPECT_EQ(record->selectedItems[0], nullptr);

    h.scene.select({&b, &a});
    EXPECT_EQ(record->selectedItems[0], &b);
    EXPECT_EQ(record->selectedItems[1], &a);
    EXPECT_EQ(record->selectedItems[2], nullptr);

    // A shorter selection ends one slot earlier, so no stale item is left visible. selectedItems()
    // returns the array including its terminating nullptr.
    h.scene.select({&a});
    EXPECT_EQ(record->selectedItems[0], &a);
    EXPECT_EQ(record->selectedItems[1], nullptr);
    EXPECT_EQ(h.scene.selectedItems(), (std::vector<ItemId>{&a, nullptr}));
}

TEST(Scene, TimeLivesInTheTimeRecord) {
    Host h;
    const auto *record = static_cast<TimeService *>(Host::getGlobal(TIME_SERVICE_NAME, 0));
    ASSERT_EQ(record, &h.scene.timeRecord);
    // setTime writes straight into the record that modules read through the time service.
    h.scene.setTime(2.5);
    EXPECT_EQ(record->currentTime, 2.5);
}

// Each service reference is bound to the record that Host::getGlobal gives for that name when the
// fixture is built, and every test uses those records against its own Host h.
class SceneServices : public ::testing::Test {
protected:
    Host h;
    const ItemService &items = *static_cast<ItemService *>(Host::getGlobal(ITEM_SERVICE_NAME, 0));
    const ChannelService &channels = *static_cast<ChannelService *>(Host::getGlobal(CHANNEL_SERVICE_NAME, 0));
    const EnvelopeService &keys = *static_cast<EnvelopeService *>(Host::getGlobal(ENVELOPE_SERVICE_NAME, 0));
};

// Position.X is keyed 0→0 and 2→10, so at time 0.5 it reads 2.5. Rotation.B has a single key of
// -1, which holds at every time and replaces the 0.125 default. Unkeyed channels read their
// defaults.
TEST_F(SceneServices, ItemParamReadsPositionAndRotationChannelsAtTheTime) {
    Item &item = h.scene.addItem("Null", {1, 2, 3}, {0.5, 0.25, 0.125});
    item.channel("Position.X")->envelope.setKey(0.0, 0.0);
    item.channel("Position.X")->envelope.setKey(2.0, 10.0);
    item.channel("Rotation.B")->envelope.setKey(1.0, -1.0);

    double out[3];
    items.itemParam(&item, ITEM_PARAM_WORLD_POSITION, 0.5, out);
    EXPECT_EQ(Vec3({out[0], out[1], out[2]}), Vec3({2.5, 2, 3}));
    items.itemParam(&item, ITEM_PARAM_ROTATION, 0.5, out);
    EXPECT_EQ(Vec3({out[0], out[1], out[2]}), Vec3({0.5, 0.25, -1}));

    // A missing channel reads 0; an unknown code gives zeros and is refused.
    Item &bare = h.scene.addItem("Bare", {{"Position.Y", 4.0}});
    items.itemParam(&bare, ITEM_PARAM_WORLD_POSITION, 0.0, out);
    EXPECT_EQ(Vec3({out[0], out[1], out[2]}), Vec3({0, 4, 0}));
    // Code 7 is not a parameter these tests use: out is zeroed, and the call adds one to
    // rejectedCalls.
    items.itemParam(&item, 7, 0.0, out);
    EXPECT_EQ(Vec3({out[0], out[1], out[2]}), Vec3({0, 0, 0}));
    EXPECT_EQ(h.counters.rejectedCalls, 1u);
}

// nextChannel with nullptr gives a group's first channel, and each later call gives the one after,
// until nullptr. A ChannelId is the Channel's address, as the envelope check shows.
TEST_F(SceneServices, ChannelWalkGivesTheGroupInOrder) {
    Item &item = h.scene.addItem("Cube");
    Item &other = h.scene.addItem("Other");
    ChannelGroupId group = items.itemChannelGroup(&item);

    std::vector<std::string> names;
    for (ChannelId c = channels.nextChannel(group, nullptr); c; c = channels.nextChannel(group, c)) {
        names.emplace_back(channels.channelName(c));
        EXPECT_EQ(channels.channelEnvelope(c), &static_cast<Channel *>(c)->envelope);
    }
    EXPECT_EQ(names, std::vector<std::string>(defaultChannelNames.begin(), defaultChannelNames.end()));

    // A channel of another group ends the walk instead of wandering off.
    EXPECT_EQ(channels.nextChannel(group, &other.channels[3]), nullptr);
    EXPECT_EQ(h.counters.rejectedCalls, 1u);
    // The explicit empty vector of pairs gives an item with no channels, so the walk ends on its
    // first step.
    Item &empty = h.scene.addItem("Empty", std::vector<std::pair<std::string, double>>{});
    EXPECT_EQ(channels.nextChannel(items.itemChannelGroup(&empty), nullptr), nullptr);
}

TEST_F(SceneServices, CreateKeyAddsOrReplacesAndCounts) {
    Envelope &e = h.scene.addItem("Cube").channel("Position.X")->envelope;
    EXPECT_EQ(keys.findKey(&e, 1.0), nullptr);

    // Inserting time 0.0 before time 1.0 changes the handle that findKey gives for 1.0. A key
    // handle therefore goes stale once a key is inserted ahead of it.
    KeyId k1 = keys.createKey(&e, 1.0, 5.0);
    KeyId k0 = keys.createKey(&e, 0.0, 2.0); // before: k1 is no longer valid
    ASSERT_NE(k0, nullptr);
    EXPECT_EQ(h.counters.keysCreated, 2u);
    EXPECT_EQ(keys.findKey(&e, 0.0), k0);
    ASSERT_NE(keys.findKey(&e, 1.0), nullptr);
    EXPECT_NE(keys.findKey(&e, 1.0), k1);

    // createKey at an existing time replaces that key's value and returns its current handle. It
    // counts in keysReplaced, not keysCreated, and not in valuesWritten.
    EXPECT_EQ(keys.createKey(&e, 1.0, 6.0), keys.findKey(&e, 1.0));
    EXPECT_EQ(h.counters.keysCreated, 2u);
    EXPECT_EQ(h.counters.keysReplaced, 1u);
    EXPECT_EQ(h.counters.valuesWritten, 0u);
    EXPECT_EQ(e.valueAt(1.0), 6.0);
    EXPECT_EQ(e.keys().size(), 2u);

    // A NaN time is refused with nullptr and adds no key.
    EXPECT_EQ(keys.createKey(&e, std::nan(""), 1.0), nullptr);
    EXPECT_EQ(e.keys().size(), 2u);
}

TEST_F(SceneServices, SetKeyValueWritesThroughAValidHandleOnly) {
    Envelope &e = h.scene.addItem("Cube").channel("Rotation.H")->envelope;
    e.setKey(0.0, 1.0);
    e.setKey(1.0, 2.0);
    double v = 9.0;

    // On success setKeyValue returns 1, writes the key's value and counts one valuesWritten.
    ASSERT_EQ(keys.setKeyValue(&e, keys.findKey(&e, 1.0), KEY_ATTRIBUTE_VALUE, &v), 1);
    EXPECT_EQ(e.keys()[1].value, 9.0);
    EXPECT_EQ(h.counters.valuesWritten, 1u);
    EXPECT_EQ(h.counters.keysCreated, 0u); // the C++ setKey above does not count

    struct Bad {
        const char *what;
        EnvelopeId envelope;
        KeyId key;
        int attribute;
        void *value;
    };
    double w = -1.0;
    // Each row differs from a working call in one field. The raw KeyId 3 lies past the two keys,
    // -5 is negative, attribute 1 is not the value, and a null value pointer and a null envelope
    // are each refused. Every row must return 0, leave both values unchanged and add one
    // rejectedCalls, so the total equals the six rows.
    const Bad bad[] = {
        {"no key", &e, nullptr, 0, &w},
        {"index past the end", &e, reinterpret_cast<KeyId>(intptr_t{3}), 0, &w},
        {"negative index", &e, reinterpret_cast<KeyId>(intptr_t{-5}), 0, &w},
        {"other attribute", &e, keys.findKey(&e, 0.0), 1, &w},
        {"no value", &e, keys.findKey(&e, 0.0), 0, nullptr},
        {"no envelope", nullptr, keys.findKey(&e, 0.0), 0, &w},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(keys.setKeyValue(b.envelope, b.key, b.attribute, b.value), 0) << b.what;
    EXPECT_EQ(e.keys()[0].value, 1.0);
    EXPECT_EQ(e.keys()[1].value, 9.0);
    EXPECT_EQ(h.counters.valuesWritten, 1u);
    EXPECT_EQ(h.counters.rejectedCalls, std::size(bad));

    // reset sets every counter back to zero.
    h.counters.reset();
    EXPECT_EQ(h.counters.valuesWritten, 0u);
    EXPECT_EQ(h.counters.rejectedCalls, 0u);
}

// The scattered layout changes where the records lie, never what the
// services give: the same channels in the same order, the same values and
// keys, and the same refusal of another group's channel.
TEST_F(SceneServices, ScatteredItemsServeAsItemsInOrderDo) {
    Item &ordered = h.scene.addItem("ordered", {1, 2, 3});
    std::vector<NewItem> described;
    for (int i = 0; i < 64; ++i)
        described.push_back({"s" + std::to_string(i), {1.0 * i, 2.0, 3.0}, {0.5, 0.25 * i, 0.125}});
    // addScatteredItems returns the new items in the order described. They join the scene after
    // the ordered item, for 65 items, and find reaches them by name.
    const std::vector<Item *> scattered = h.scene.addScatteredItems(described, 7);
    ASSERT_EQ(scattered.size(), described.size());
    EXPECT_EQ(h.scene.items().size(), 65u);
    EXPECT_EQ(h.scene.find("s5"), scattered[5]);

    // Every scattered item must walk the same nine channels. Its defaults must come from its
    // description, whatever its place in memory.
    for (std::size_t i = 0; i < scattered.size(); ++i) {
        Item *item = scattered[i];
        ChannelGroupId group = items.itemChannelGroup(item);
        std::vector<std::string> names;
        for (ChannelId c = channels.nextChannel(group, nullptr); c; c = channels.nextChannel(group, c))
            names.emplace_back(channels.channelName(c));
        ASSERT_EQ(names, std::vector<std::string>(defaultChannelNames.begin(), defaultChannelNames.end())) << i;
        double out[3];
        items.itemParam(item, ITEM_PARAM_WORLD_POSITION, 0.0, out);
        EXPECT_EQ(Vec3({out[0], out[1], out[2]}), described[i].position) << i;
        items.itemParam(item, ITEM_PARAM_ROTATION, 0.0, out);
        EXPECT_EQ(Vec3({out[0], out[1], out[2]}), described[i].rotation) << i;
        EXPECT_EQ(item->channel("Scale.Y")->envelope.defaultValue(), 1.0);
    }

    // Keys go where they go in any envelope, past the first in its own block.
    Envelope &e = scattered[3]->channel("Rotation.P")->envelope;
    // Keys are created in the order 2,0,1,3 in a scattered item's envelope. All four must be kept,
    // and the handle found for 1.0 must still write that key's value.
    for (double t : {2.0, 0.0, 1.0, 3.0}) keys.createKey(&e, t, 10 * t);
    EXPECT_EQ(e.keys().size(), 4u);
    double w = -1.0;
    EXPECT_EQ(keys.setKeyValue(&e, keys.findKey(&e, 1.0), 0, &w), 1);
    EXPECT_EQ(e.valueAt(1.0), -1.0);

    // Refusing another group's channel works in both directions between the ordered and scattered
    // layouts, which adds two rejections.
    EXPECT_EQ(channels.nextChannel(items.itemChannelGroup(scattered[0]), &ordered.channels[2]), nullptr);
    EXPECT_EQ(channels.nextChannel(items.itemChannelGroup(&ordered), &scattered[1]->channels[2]), nullptr);
    EXPECT_EQ(h.counters.rejectedCalls, 2u);

    // Neighbouring items are not neighbours in memory: their addresses are
    // out of order.
    int outOfOrder = 0;
    // std::less gives a total order even on pointers to unrelated objects. Each neighbouring pair
    // whose later item lies at a lower address counts, and more than 8 of the 63 pairs must do so.
    for (std::size_t i = 1; i < scattered.size(); ++i)
        outOfOrder += std::less<Item *>()(scattered[i], scattered[i - 1]);
    EXPECT_GT(outOfOrder, 8);
}

} // namespace

// A child's world position goes through each parent's scale, then bank,
// pitch and heading, then position; the child's own channels stay its own.
TEST(SceneParents, WorldPositionGoesThroughEveryParentAtTheTime) {
    // acos(0) is a quarter turn, π/2. In "bank before pitch before heading", pitch takes (0,1,0)
    // to (0,0,1), then heading takes that to (1,0,0). In "scale before the turn", scale Z 3 makes
    // (0,0,1) into (0,0,3), heading takes that to (3,0,0), and position (0,0,5) gives (3,0,5).
    const double quarter = std::acos(0.0);
    struct Case {
        const char *what;
        Vec3 parentPosition, parentRotation, parentScale, childPosition, world;
    } cases[] = {
        {"no turn: positions add", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 2, 3}},
        {"heading +90 takes +Z to +X", {0, 0, 0}, {quarter, 0, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}},
        {"pitch +90 takes +Y to +Z", {0, 0, 0}, {0, quarter, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}},
        {"bank +90 takes +X to +Y", {0, 0, 0}, {0, 0, quarter}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        {"bank before pitch before heading", {0, 0, 0}, {quarter, quarter, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}},
        {"scale before the turn", {0, 0, 5}, {quarter, 0, 0}, {1, 1, 3}, {0, 0, 1}, {3, 0, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        Item &parent = scene.addItem("parent", c.parentPosition, c.parentRotation);
        // Entries 6 to 8 of defaultChannelNames are the scale channels. A single key at time 0
        // holds the value at every time.
        for (int i = 0; i < 3; ++i)
            parent.channel(defaultChannelNames[6 + std::size_t(i)])->envelope.setKey(0.0, c.parentScale[std::size_t(i)]);
        Item &child = scene.addItem("child", c.childPosition);
        scene.setParent(child, &parent);
        const Vec3 world = scene.worldPosition(child, 0.0);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(world[i], c.world[i], 1e-12) << i;
        // position() reads only the child's own channels, so the parent does not change it.
        EXPECT_EQ(scene.position(child, 0.0), c.childPosition);
    }

    // Keys: the parent's motion moves the grandchild at each time.
    Scene scene;
    Item &root = scene.addItem("root");
    root.channel("Position.X")->envelope.setKey(0.0, 0.0);
    root.channel("Position.X")->envelope.setKey(1.0, 10.0);
    Item &middle = scene.addItem("middle", {0, 1, 0});
    Item &leaf = scene.addItem("leaf", {0, 0, 1});
    scene.setParent(middle, &root);
    scene.setParent(leaf, &middle);
    // At time 0.5 root's X is 5. The middle item adds (0,1,0) and the leaf (0,0,1), giving
    // (5,1,1). With its parent cleared, the leaf reads only its own position.
    EXPECT_EQ(scene.worldPosition(leaf, 0.5), (Vec3{5, 1, 1}));
    scene.setParent(leaf, nullptr);
    EXPECT_EQ(scene.worldPosition(leaf, 0.5), (Vec3{0, 0, 1}));
}

TEST(SceneParents, ALoopOrAChainDeeperThanTheLimitIsRefused) {
    Scene scene;
    std::vector<Item *> chain;
    // maxParentDepth + 2 items: enough for a chain at the limit plus one item to push it past.
    for (int i = 0; i <= Scene::maxParentDepth + 1; ++i)
        chain.push_back(&scene.addItem("i" + std::to_string(i)));
    // An item cannot be its own parent.
    EXPECT_THROW(scene.setParent(*chain[0], chain[0]), std::invalid_argument);
    // chain[k]'s parent is chain[k-1]: chain[64] has 64 parents above it.
    for (int k = 1; k <= Scene::maxParentDepth; ++k)
        scene.setParent(*chain[std::size_t(k)], chain[std::size_t(k - 1)]);
    EXPECT_EQ(chain[Scene::maxParentDepth]->parent, chain[Scene::maxParentDepth - 1]);
    // One more link would put maxParentDepth + 1 parents above the last item. It throws and leaves
    // that item's parent unset.
    EXPECT_THROW(scene.setParent(*chain[Scene::maxParentDepth + 1], chain[Scene::maxParentDepth]), std::invalid_argument);
    EXPECT_EQ(chain[Scene::maxParentDepth + 1]->parent, nullptr);
    // chain[0] under chain[3] would close a loop. The error message must name the item, in quotes,
    // and the refused call must leave chain[0] without a parent.
    try {
        scene.setParent(*chain[0], chain[3]);
        ADD_FAILURE() << "a loop was made";
    } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find("\"i0\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(chain[0]->parent, nullptr);
}
