// scene.h: the headless host's scene: items, their channel groups and
// channels, and the keyed envelopes behind them, as the item, channel and
// envelope services read and write them.
#pragma once

#include "host_interface.h"
#include "pointee_iterator.h"
#include "record_pool.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

using Vec3 = std::array<double, 3>;

struct Key {
    double time;
    double value;
};

// The keys of one envelope, a growable array. The first key is kept in the
// list itself, so a channel keyed once, as most are, needs no allocation and
// no memory beyond its channel record; more keys move to one heap array,
// which clear() keeps for the keys to come.
class KeyList {
public:
    KeyList() noexcept {}
    KeyList(const KeyList &other);
    KeyList &operator=(const KeyList &other);
    KeyList(KeyList &&other) noexcept;
    KeyList &operator=(KeyList &&other) noexcept;
    ~KeyList() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Key *data() { return capacity_ > 1 ? heap_ : &one_; }
    const Key *data() const { return capacity_ > 1 ? heap_ : &one_; }
    Key *begin() { return data(); }
    Key *end() { return data() + size_; }
    const Key *begin() const { return data(); }
    const Key *end() const { return data() + size_; }
    Key &operator[](std::size_t i) { return data()[i]; }
    const Key &operator[](std::size_t i) const { return data()[i]; }
    const Key &at(std::size_t i) const; // throws std::out_of_range past the end
    Key &at(std::size_t i) { return const_cast<Key &>(static_cast<const KeyList &>(*this).at(i)); }
    Key &front() { return data()[0]; }
    const Key &front() const { return data()[0]; }
    Key &back() { return data()[size_ - 1]; }
    const Key &back() const { return data()[size_ - 1]; }

    void clear() { size_ = 0; }
    void push_back(Key key);
    Key *insert(const Key *at, Key key); // before `at`; gives the new key
    Key *erase(const Key *at);           // gives the key that followed it
    // Room for `capacity` keys; more than one puts them in a heap block.
    void reserve(std::size_t capacity);

private:
    void release() noexcept;

    union {
        Key one_{}; // the storage while capacity_ is 1
        Key *heap_; // the storage once it is more
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
};

// The keys of one channel, sorted by time, at most one per time.
class Envelope {
public:
    explicit Envelope(double defaultValue = 0.0) : defaultValue_(defaultValue) {}

    // The key at t, else linear interpolation between the neighbouring keys,
    // constant beyond the ends, the default without keys.
    double valueAt(double t) const;
    // Index of the key at exactly t, or -1. O(log n).
    std::ptrdiff_t find(double t) const {
        const Key *at = firstAtOrAfter(t);
        return at != keys_.end() && at->time == t ? at - keys_.begin() : -1;
    }
    // Adds a key or replaces the value of the key at t. Amortised O(1) when
    // t is after every key. A NaN time is ignored: it has no place in the order.
    void setKey(double t, double value);

    const KeyList &keys() const { return keys_; }
    KeyList &keys() { return keys_; }
    double defaultValue() const { return defaultValue_; }

private:
    // The first key at or after t, by binary search; the end when none is.
    const Key *firstAtOrAfter(double t) const {
        return std::lower_bound(keys_.begin(), keys_.end(), t, [](const Key &key, double time) { return key.time < time; });
    }

    KeyList keys_;
    double defaultValue_;
};

struct ChannelGroup;

// A channel of an item. Its envelope is a record of its own, as in an
// application's scene; a copy of a Channel would share the envelope, so
// there are none.
struct Channel {
    Channel(const char *channelName, Envelope &channelEnvelope, const ChannelGroup &owner)
        : name(channelName), envelope(channelEnvelope), group(&owner) {}
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    const char *name;           // NUL-ended; the scene keeps the text
    Envelope &envelope;
    Channel *next = nullptr;    // the group's next channel, null after the last
    const ChannelGroup *group;  // the group it belongs to
};

// An item's channel group: its channels, linked in order.
struct ChannelGroup {
    Channel *first = nullptr;
    std::size_t count = 0;
};

// An item's channels, in order: a view of its channel group, fixed when the
// item is added.
class ChannelList {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Channel;
        using difference_type = std::ptrdiff_t;
        using pointer = Channel *;
        using reference = Channel &;

        iterator() = default;
        explicit iterator(Channel *at) : at_(at) {}
        Channel &operator*() const { return *at_; }
        Channel *operator->() const { return at_; }
        iterator &operator++() {
            at_ = at_->next;
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            at_ = at_->next;
            return was;
        }
        bool operator==(const iterator &other) const { return at_ == other.at_; }
        bool operator!=(const iterator &other) const { return at_ != other.at_; }

    private:
        Channel *at_ = nullptr;
    };

    iterator begin() const { return iterator(group_->first); }
    iterator end() const { return iterator(); }
    std::size_t size() const { return group_->count; }
    bool empty() const { return group_->count == 0; }
    Channel &operator[](std::size_t i) const; // the i-th, by walking the group
    Channel &front() const { return *group_->first; }
    ChannelGroup &group() const { return *group_; }

private:
    friend class Scene;
    ChannelGroup *group_ = nullptr;
};

// An item and its channel group. Addresses are stable for the life of the
// scene: ItemId is an Item*, ChannelGroupId a ChannelGroup*, ChannelId a
// Channel*, EnvelopeId an Envelope*.
struct Item {
    std::string name;
    ChannelList channels; // the channel group, in order
    // The item whose transform this one's channels are relative to, or null
    // for an item placed in the world. Set through Scene::setParent.
    const Item *parent = nullptr;

    Channel *channel(const std::string &name);
    const Channel *channel(const std::string &name) const;
};

// The nine channels an item has by default, in this order.
extern const std::array<const char *, 9> defaultChannelNames;

// The scene's items in the order they were added, as a range of Item.
class ItemList {
public:
    using iterator = PointeeIterator<const Item>;

    explicit ItemList(const std::vector<Item *> &items) : items_(&items) {}
    iterator begin() const { return iterator(items_->begin()); }
    iterator end() const { return iterator(items_->end()); }
    std::size_t size() const { return items_->size(); }

private:
    const std::vector<Item *> *items_;
};

// What addScatteredItems makes an item from.
struct NewItem {
    std::string name;
    Vec3 position{};
    Vec3 rotation{};
};

class Scene {
public:
    Scene();
    ~Scene();
    // The service records point into the scene: it stays where it is.
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // An item with the nine default channels; position and rotation become
    // the channels' defaults (no keys), scale defaults to 1.
    Item &addItem(const std::string &name, Vec3 position = {}, Vec3 rotation = {});
    // An item with exactly these channels (name, default value), e.g. to leave
    // one out or to use another name.
    Item &addItem(const std::string &name, const std::vector<std::pair<std::string, double>> &channels);

    // Items as addItem(name, position, rotation) makes them, laid out as an
    // application's scene is after a session of edits rather than in order:
    // every item, channel group, channel, envelope and key array is a heap
    // block of its own, allocated in an order shuffled by `seed`, so that
    // neither neighbouring items nor an item's own records are neighbours in
    // memory. Each envelope's keys are in their own block from the start.
    // Gives the new items in the order of `items`.
    std::vector<Item *> addScatteredItems(const std::vector<NewItem> &items, std::uint64_t seed);

    Item *find(const std::string &name); // the first item of that name, or null
    ItemList items() const { return ItemList(items_); }

    // The selection, in order; selectedItems() gives it null-ended.
    // interfaceRecord.selectedItems follows every change.
    void select(const std::vector<Item *> &items);
    const std::vector<ItemId> &selectedItems() const { return selection_; } // ends with nullptr

    // The current time. Kept in the "LW Time Info" record itself, which
    // modules read at each use.
    double time() const { return timeRecord.currentTime; }
    void setTime(double t) { timeRecord.currentTime = t; }

    // The data records handed out as "LW Time Info" and "LW Interface Info 5".
    TimeService timeRecord{0.0};
    InterfaceService interfaceRecord{nullptr}; // points into the selection

    // Position or rotation (code 5) at t: the item's own Position.* or
    // Rotation.* channels' values; a missing channel reads 0.
    Vec3 position(const Item &item, double t) const;
    Vec3 rotation(const Item &item, double t) const;
    // Scale at t: the Scale.* channels' values; a missing channel reads 1.
    Vec3 scale(const Item &item, double t) const;
    // Where the item is in the world at t (code 8): its own position carried
    // through each parent's translation, rotation (heading about Y, then
    // pitch about X, then bank about Z) and scale. Without a parent it is the
    // item's own position.
    Vec3 worldPosition(const Item &item, double t) const;
    // A point given in the item's own frame (its mesh's), in the world at t.
    Vec3 worldPoint(const Item &item, const Vec3 &local, double t) const;

    // Makes `parent` (null: none) the item's parent. Refused with
    // std::invalid_argument when it would close a loop or put more than
    // maxParentDepth parents above `item` itself. Items below `item` are not
    // looked at, so they can end up with more parents above them: a caller
    // that builds a hierarchy from a file checks the whole of it first.
    void setParent(Item &item, const Item *parent);
    static constexpr int maxParentDepth = 64;

private:
    Item &addInOrder(const std::string &name, const std::vector<std::pair<const char *, double>> &channels);
    const char *keptName(const std::string &name);

    std::vector<Item *> items_; // every item, in the order added
    // What addItem makes, in the order the items were added, each kind of
    // record in a run of its own: a drag step, which keys a few channels of
    // every selected item, reads envelopes only, a short stride apart.
    RecordPool<Item> orderedItems_;
    RecordPool<ChannelGroup> orderedGroups_;
    RecordPool<Channel> orderedChannels_;
    RecordPool<Envelope> orderedEnvelopes_;
    // What addScatteredItems makes, a heap block each.
    std::vector<std::unique_ptr<Item>> scatteredItems_;
    std::vector<std::unique_ptr<ChannelGroup>> scatteredGroups_;
    std::vector<std::unique_ptr<Channel>> scatteredChannels_;
    std::vector<std::unique_ptr<Envelope>> scatteredEnvelopes_;
    std::set<std::string, std::less<>> channelNames_; // the texts of channel names not among the defaults
    std::vector<ItemId> selection_{nullptr};
};

// A point given in a parent's frame, in the frame the parent is placed in:
// scaled by the parent's scale, turned by its bank about Z, pitch about X
// and heading about Y (R_Y(H)·R_X(P)·R_Z(B)), moved by its position.
Vec3 placeInParent(const Vec3 &local, const Vec3 &parentPosition, const Vec3 &parentRotation, const Vec3 &parentScale);

// Counters a test can read and reset. Only calls made through the service
// records count; the C++ API above (Envelope::setKey, ...) does not.
struct Counters {
    std::uint64_t keysCreated = 0;     // createKey calls that added a key
    std::uint64_t keysReplaced = 0;    // createKey calls at the time of an existing key (its value is replaced)
    std::uint64_t valuesWritten = 0;   // setKeyValue calls that wrote a key's value
    std::uint64_t rejectedCalls = 0;   // service calls refused: a null or unknown handle, a bad key or attribute

    void reset() { *this = Counters{}; }
};

} // namespace host
