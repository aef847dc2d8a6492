// scene.cpp: envelopes, items and the scene's selection and clock.
#include "host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace host {

// Indices 0–2 are position, 3–5 rotation and 6–8 scale; channelValues, scale and addScatteredItems
// rely on this order.
const std::array<const char *, 9> defaultChannelNames{
    "Position.X", "Position.Y", "Position.Z",
    "Rotation.H", "Rotation.P", "Rotation.B",
    "Scale.X",    "Scale.Y",    "Scale.Z",
};

namespace {

// The channel of that name without building a std::string for it. A
// default channel's name is the very text of defaultChannelNames.
Channel *channelNamed(const Item &item, const char *name) {
    // A channel added with a default name carries the array's own pointer, so the pointer
    // comparison usually matches before strcmp is needed. The first channel with the name wins.
    for (Channel &channel : item.channels)
        if (channel.name == name || std::strcmp(channel.name, name) == 0)
            return &channel;
    return nullptr;
}

// The seeded order addScatteredItems allocates in: a 64-bit linear
// congruential generator, the same in every build.
struct Shuffler {
    std::uint64_t state;
    // below takes the top 31 bits of the state, modulo n, and gives 0 to n - 1. shuffle only calls
    // it with n of 2 or more.
    std::size_t below(std::size_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>((state >> 33) % n);
    }
    template <class T>
    void shuffle(std::vector<T> &v) {
        // Fisher–Yates from the back, so a given seed always gives the same order.
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[below(i)]);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// KeyList
// ---------------------------------------------------------------------------

KeyList::KeyList(const KeyList &other) {
    // A capacity of 1 keeps the single key in one_, and a larger one keeps them in the heap_
    // array. reserve switches to a heap array only when the other list needs more room.
    reserve(other.size_);
    std::copy(other.begin(), other.end(), data());
    size_ = other.size_;
}

KeyList &KeyList::operator=(const KeyList &other) {
    // Building a copy first and then moving it in means a failing allocation leaves this list as
    // it was.
    if (this != &other)
        *this = KeyList(other);
    return *this;
}

KeyList::KeyList(KeyList &&other) noexcept { *this = std::move(other); }

KeyList &KeyList::operator=(KeyList &&other) noexcept {
    if (this == &other)
        return *this;
    // Frees this list's own heap array before taking the other's array or inline key.
    release();
    if (other.capacity_ > 1)
        heap_ = other.heap_;
    else
        one_ = other.one_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    // The source goes back to the empty inline state, so it never frees the array it handed over.
    other.one_ = {};
    other.size_ = 0;
    other.capacity_ = 1;
    return *this;
}

void KeyList::release() noexcept {
    // Only capacities above 1 own a heap array.
    if (capacity_ > 1)
        delete[] heap_;
    one_ = {};
    size_ = 0;
    capacity_ = 1;
}

void KeyList::reserve(std::size_t capacity) {
    // reserve never shrinks. capacity_ is 32 bits, so larger requests throw before anything
    // changes.
    if (capacity <= capacity_)
        return;
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many keys in one envelope");
    // The old keys are copied into the new array, and only then is the old heap array freed.
    Key *keys = new Key[capacity];
    std::copy(begin(), end(), keys);
    if (capacity_ > 1)
        delete[] heap_;
    heap_ = keys;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

const Key &KeyList::at(std::size_t i) const {
    if (i >= size_)
        throw std::out_of_range("no key " + std::to_string(i) + " among " + std::to_string(size_));
    return data()[i];
}

void KeyList::push_back(Key key) {
    if (size_ == capacity_)
        reserve(std::size_t{capacity_} * 2);
    data()[size_++] = key;
}

Key *KeyList::insert(const Key *at, Key key) {
    // The index is taken before push_back, because growing can move the keys and leave `at`
    // dangling. The key is appended and then rotated into place: with times 1 and 3, inserting 2
    // at index 1 gives 1, 3, 2, and the rotation gives 1, 2, 3.
    const std::size_t index = static_cast<std::size_t>(at - data());
    push_back(key);
    Key *keys = data();
    std::rotate(keys + index, keys + size_ - 1, keys + size_);
    return keys + index;
}

// `at` must point at a key of this list; nothing checks it. The later keys shift down by one, and
// the returned pointer is to the key that now has that index, or the end when the last key was
// erased.
Key *KeyList::erase(const Key *at) {
    Key *keys = data();
    const std::size_t index = static_cast<std::size_t>(at - keys);
    std::copy(keys + index + 1, keys + size_, keys + index);
    --size_;
    return keys + index;
}

// ---------------------------------------------------------------------------
// Envelope
// ---------------------------------------------------------------------------

double Envelope::valueAt(double t) const {
    // An envelope without keys returns its default value at every time.
    if (keys_.empty())
        return defaultValue_;
    // Before the first key and after the last one, the value holds constant. The negated
    // comparisons also send a NaN time to the first key's value.
    if (!(t > keys_.front().time))
        return keys_.front().value;
    if (!(t < keys_.back().time))
        return keys_.back().value;
    // front.time < t < back.time: `next` is the first key at or after t and
    // has a key before it.
    const Key *next = firstAtOrAfter(t);
    if (next->time == t)
        return next->value;
    const Key *prev = next - 1;
    // For example, keys (0, 10) and (2, 20) at t = 0.5 give f = 0.25 and a value of 12.5.
    double f = (t - prev->time) / (next->time - prev->time);
    return prev->value + (next->value - prev->value) * f;
}

void Envelope::setKey(double t, double value) {
    // A NaN time would break the time order, so it is ignored.
    if (std::isnan(t))
        return;
    // Appending after the last key is the common case and keeps the keys sorted without a search.
    if (keys_.empty() || keys_.back().time < t) {
        keys_.push_back({t, value});
        return;
    }
    const Key *at = firstAtOrAfter(t);
    // A key at an existing time replaces that key's value, so times stay unique. Otherwise the new
    // key goes in before the first later key. `at` is const, so the index is used to write.
    if (at != keys_.end() && at->time == t)
        keys_[static_cast<std::size_t>(at - keys_.begin())].value = value;
    else
        keys_.insert(at, {t, value});
}

// ---------------------------------------------------------------------------
// Item
// ---------------------------------------------------------------------------

Channel &ChannelList::operator[](std::size_t i) const {
    // Walks the group's linked list from its first channel, so the cost grows with i. An i at or
    // beyond the count is not checked.
    Channel *channel = group_->first;
    while (i-- > 0)
        channel = channel->next;
    return *channel;
}

Channel *Item::channel(const std::string &name) { return channelNamed(*this, name.c_str()); }
const Channel *Item::channel(const std::string &name) const { return channelNamed(*this, name.c_str()); }

// ---------------------------------------------------------------------------
// Scene
// ---------------------------------------------------------------------------

Scene::Scene() { interfaceRecord.selectedItems = selection_.data(); }

Scene::~Scene() = default;

// All nine default channels are created, with scale starting at 1.
Item &Scene::addItem(const std::string &name, Vec3 position, Vec3 rotation) {
    const double defaults[9] = {position[0], position[1], position[2],
                                rotation[0], rotation[1], rotation[2],
                                1.0,         1.0,         1.0};
    std::vector<std::pair<const char *, double>> channels;
    for (std::size_t i = 0; i < defaultChannelNames.size(); ++i)
        channels.emplace_back(defaultChannelNames[i], defaults[i]);
    return addInOrder(name, channels);
}

Item &Scene::addItem(const std::string &name, const std::vector<std::pair<std::string, double>> &channels) {
    std::vector<std::pair<const char *, double>> kept;
    // Default names reuse the array's text. Other names are kept once in channelNames_, and a
    // duplicate gets the string already kept, so each channel's name pointer stays valid.
    for (const auto &[channelName, value] : channels)
        kept.emplace_back(keptName(channelName), value);
    return addInOrder(name, kept);
}

Item &Scene::addInOrder(const std::string &name, const std::vector<std::pair<const char *, double>> &channels) {
    ChannelGroup &group = orderedGroups_.make();
    // `link` always points at the slot the next channel goes into, which keeps the channels in the
    // order given.
    Channel **link = &group.first;
    for (const auto &[channelName, value] : channels) {
        Channel &channel = orderedChannels_.make(channelName, orderedEnvelopes_.make(value), group);
        *link = &channel;
        link = &channel.next;
    }
    group.count = channels.size();
    Item &item = orderedItems_.make(Item{name, {}});
    item.channels.group_ = &group;
    // Items are appended in the order added, so find returns the earliest item with a name.
    items_.push_back(&item);
    return item;
}

std::vector<Item *> Scene::addScatteredItems(const std::vector<NewItem> &items, std::uint64_t seed) {
    const std::size_t channelCount = defaultChannelNames.size();
    const std::size_t first = scatteredItems_.size();
    const std::size_t firstGroup = scatteredGroups_.size();
    const std::size_t firstEnvelope = scatteredEnvelopes_.size();
    scatteredItems_.resize(first + items.size());
    scatteredGroups_.resize(firstGroup + items.size());
    // The slots are sized first so that the shuffled passes can fill them in any order. Channels
    // share the envelopes' indexing: firstEnvelope + item * 9 + channel.
    scatteredEnvelopes_.resize(firstEnvelope + items.size() * channelCount);
    scatteredChannels_.resize(firstEnvelope + items.size() * channelCount);

    // One allocation each, in a shuffled order. A channel refers to its
    // envelope, so channels and key arrays come in a second shuffled pass,
    // after every envelope exists.
    enum Kind : std::uint8_t { itemBlock, groupBlock, envelopeBlock, channelBlock, keyBlock };
    struct Allocation {
        Kind kind;
        std::size_t item, channel;
    };
    std::vector<Allocation> records, dependent;
    for (std::size_t i = 0; i < items.size(); ++i) {
        records.push_back({itemBlock, i, 0});
        records.push_back({groupBlock, i, 0});
        for (std::size_t c = 0; c < channelCount; ++c) {
            records.push_back({envelopeBlock, i, c});
            dependent.push_back({channelBlock, i, c});
            dependent.push_back({keyBlock, i, c});
        }
    }
    Shuffler shuffler{seed};
    // The same seed always gives the same allocation order.
    shuffler.shuffle(records);
    shuffler.shuffle(dependent);

    auto envelopeOf = [&](std::size_t i, std::size_t c) -> std::unique_ptr<Envelope> & {
        return scatteredEnvelopes_[firstEnvelope + i * channelCount + c];
    };
    for (const Allocation &a : records) {
        const NewItem &item = items[a.item];
        switch (a.kind) {
        case itemBlock: scatteredItems_[first + a.item] = std::make_unique<Item>(Item{item.name, {}}); break;
        case groupBlock: scatteredGroups_[firstGroup + a.item] = std::make_unique<ChannelGroup>(); break;
        case envelopeBlock: {
            const std::size_t c = a.channel;
            // Channels 0–2 start at the position, 3–5 at the rotation, and 6–8 at 1.
            const double value = c < 3 ? item.position[c] : c < 6 ? item.rotation[c - 3] : 1.0;
            envelopeOf(a.item, c) = std::make_unique<Envelope>(value);
            break;
        }
        // Channel and key blocks are only ever in `dependent`.
        default: break;
        }
    }
    for (const Allocation &a : dependent) {
        Envelope &envelope = *envelopeOf(a.item, a.channel);
        if (a.kind == keyBlock) {
            // Room for two keys makes the capacity 2, so the envelope moves to a heap array here.
            envelope.keys().reserve(2);
            continue;
        }
        scatteredChannels_[firstEnvelope + a.item * channelCount + a.channel] =
            std::make_unique<Channel>(defaultChannelNames[a.channel], envelope, *scatteredGroups_[firstGroup + a.item]);
    }

    std::vector<Item *> added;
    // The channels are linked in index order whatever order they were allocated in, so the item's
    // channel c has the name defaultChannelNames[c].
    for (std::size_t i = 0; i < items.size(); ++i) {
        ChannelGroup &group = *scatteredGroups_[firstGroup + i];
        Channel **link = &group.first;
        for (std::size_t c = 0; c < channelCount; ++c) {
            Channel *channel = scatteredChannels_[firstEnvelope + i * channelCount + c].get();
            *link = channel;
            link = &channel->next;
        }
        group.count = channelCount;
        Item *item = scatteredItems_[first + i].get();
        item->channels.group_ = &group;
        items_.push_back(item);
        added.push_back(item);
    }
    return added;
}

const char *Scene::keptName(const std::string &name) {
    for (const char *known : defaultChannelNames)
        if (name == known)
            return known;
    return channelNames_.insert(name).first->c_str();
}

Item *Scene::find(const std::string &name) {
    for (Item *item : items_)
        if (item->name == name)
            return item;
    return nullptr;
}

// The selection is stored followed by a null. The record's pointer is set again after every
// change, because assign and push_back can move the vector's buffer. An empty selection is just
// the null.
void Scene::select(const std::vector<Item *> &items) {
    selection_.assign(items.begin(), items.end());
    selection_.push_back(nullptr);
    interfaceRecord.selectedItems = selection_.data();
}

namespace {

// The values of the three default channels from `first` on.
Vec3 channelValues(const Item &item, std::size_t first, double t) {
    // A missing channel leaves that component at 0.
    const char *const *names = &defaultChannelNames[first];
    Vec3 out{};
    for (int i = 0; i < 3; ++i)
        if (const Channel *channel = channelNamed(item, names[i]))
            out[i] = channel->envelope.valueAt(t);
    return out;
}

} // namespace

Vec3 Scene::position(const Item &item, double t) const { return channelValues(item, 0, t); }
Vec3 Scene::rotation(const Item &item, double t) const { return channelValues(item, 3, t); }

Vec3 Scene::scale(const Item &item, double t) const {
    // A missing scale channel counts as 1.
    Vec3 out{1.0, 1.0, 1.0};
    for (int i = 0; i < 3; ++i)
        if (const Channel *channel = channelNamed(item, defaultChannelNames[6 + i]))
            out[i] = channel->envelope.valueAt(t);
    return out;
}

Vec3 placeInParent(const Vec3 &local, const Vec3 &at, const Vec3 &r, const Vec3 &s) {
    // The point is scaled first, then turned by bank about Z, pitch about X and heading about Y,
    // and finally moved by `at`. For example, (1, 0, 0) with a heading of π/2 becomes (0, 0, -1)
    // before the move.
    Vec3 p{local[0] * s[0], local[1] * s[1], local[2] * s[2]};
    const double cb = std::cos(r[2]), sb = std::sin(r[2]);
    p = {cb * p[0] - sb * p[1], sb * p[0] + cb * p[1], p[2]};
    const double cp = std::cos(r[1]), sp = std::sin(r[1]);
    p = {p[0], cp * p[1] - sp * p[2], sp * p[1] + cp * p[2]};
    const double ch = std::cos(r[0]), sh = std::sin(r[0]);
    p = {ch * p[0] + sh * p[2], p[1], -sh * p[0] + ch * p[2]};
    return {p[0] + at[0], p[1] + at[1], p[2] + at[2]};
}

Vec3 Scene::worldPosition(const Item &item, double t) const {
    Vec3 p = position(item, t);
    // Each ancestor in turn places the point using its own local position, rotation and scale at
    // t, going upward until an item without a parent.
    for (const Item *up = item.parent; up; up = up->parent)
        p = placeInParent(p, position(*up, t), rotation(*up, t), scale(*up, t));
    return p;
}

void Scene::setParent(Item &item, const Item *parent) {
    int above = 0;
    // Walks up from the new parent. Meeting the item itself means a cycle, and more than
    // maxParentDepth ancestors is refused. Either throw leaves the parent unchanged, and a null
    // parent makes the item a root.
    for (const Item *up = parent; up; up = up->parent) {
        if (up == &item)
            throw std::invalid_argument("\"" + item.name + "\" cannot have \"" + parent->name +
                                        "\" as its parent: \"" + parent->name + "\" is below it");
        if (++above > maxParentDepth)
            throw std::invalid_argument("\"" + item.name + "\" would have more than " +
                                        std::to_string(maxParentDepth) + " parents above it");
    }
    item.parent = parent;
}

} // namespace host
