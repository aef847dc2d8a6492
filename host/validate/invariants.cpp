// invariants.cpp: comparing two snapshots of the scene's keys.
#include "validate/invariants.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace validate {

namespace {

// Keys are compared bit for bit, so a NaN that stays NaN is no change and
// -0 replacing 0 is one.
bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Seventeen significant digits are enough for any double to read back as the same value, so two
// keys that differ only in their last bit print differently; 0.1 prints as 0.10000000000000001.
std::string number(double v) {
    std::ostringstream text;
    text.precision(17);
    text << v;
    return text.str();
}

// Binds one channel of one item to the step's rules and to the caller's list of broken rules. It
// holds references, so it lives only for one channel's pass in brokenRules.
struct ChannelCheck {
    const host::Item &item;
    const host::Channel &channel;
    const StepRules &rules;
    std::vector<std::string> &broken;

    void report(const std::string &what) const { broken.push_back(item.name + " " + channel.name + ": " + what); }

    // A key that is new or has a new value.
    void written(const host::Key &key, bool isNew) const {
        // A written key can break several rules at once, and each becomes its own line. isNew only
        // chooses the wording: "a key added at t=1" or "the key at t=1 ... changed".
        const std::string what = (isNew ? "a key added at t=" : "the key at t=") + number(key.time);
        if (!std::isfinite(key.value)) report(what + (isNew ? " holds " : " was set to ") + number(key.value));
        if (key.time != rules.time)
            report(what + (isNew ? "" : " changed") + ", not at the current time " + number(rules.time));
        if (!rules.keyable->count(&item)) report(what + (isNew ? "" : " changed") + " on an item that was not selected");
        if (!rules.policy->allows(channel.name))
            report(what + (isNew ? "" : " changed") + " on a channel the module may not key (it may key " +
                   rules.policy->describe() + ")");
    }
};

} // namespace

KeySnapshot takeSnapshot(const host::Scene &scene) {
    KeySnapshot snapshot;
    for (const host::Item &item : scene.items())
        for (const host::Channel &channel : item.channels) {
            // Each channel's entry is the size of keys before its keys are appended. With two
            // channels holding 2 and 0 keys, firstKey ends as {0, 2, 2}.
            snapshot.firstKey.push_back(snapshot.keys.size());
            const auto &keys = channel.envelope.keys();
            snapshot.keys.insert(snapshot.keys.end(), keys.begin(), keys.end());
        }
    // The closing entry lets channel c's keys always run from firstKey[c] to firstKey[c + 1], the
    // last channel included.
    snapshot.firstKey.push_back(snapshot.keys.size());
    return snapshot;
}

std::vector<std::string> brokenRules(const host::Scene &scene, const KeySnapshot &before, const KeySnapshot &after,
                                     const StepRules &rules) {
    std::vector<std::string> broken;
    // Both snapshots must come from the same items and channels, in the same order as this walk of
    // the scene, or c pairs up different channels.
    std::size_t c = 0; // channel number in both snapshots
    for (const host::Item &item : scene.items())
        for (const host::Channel &channel : item.channels) {
            const ChannelCheck check{item, channel, rules, broken};
            const host::Key *b = before.keys.data() + before.firstKey[c];
            const host::Key *bEnd = before.keys.data() + before.firstKey[c + 1];
            const host::Key *a = after.keys.data() + after.firstKey[c];
            const host::Key *aEnd = after.keys.data() + after.firstKey[c + 1];
            ++c;
            const std::size_t n = static_cast<std::size_t>(aEnd - a);
            // Equal counts and equal bytes mean the channel was not touched, so the merge below
            // runs only for channels that differ.
            if (bEnd - b == aEnd - a && (n == 0 || std::memcmp(b, a, n * sizeof *a) == 0))
                continue; // untouched: the common case
            // Both runs are sorted by time: walk them together.
            while (b != bEnd || a != aEnd) {
                // The merge compares times: before {0, 1} and after {1, 2} gives t=0 removed, the
                // values at t=1 compared, and t=2 added.
                if (a == aEnd || (b != bEnd && b->time < a->time)) {
                    check.report("the key at t=" + number(b->time) + " was removed");
                    ++b;
                } else if (b == bEnd || a->time < b->time) {
                    check.written(*a, true);
                    ++a;
                } else {
                    // Equal times with the same bits are skipped, so a key rewritten with its old
                    // value breaks no rule.
                    if (!sameValue(a->value, b->value)) check.written(*a, false);
                    ++a;
                    ++b;
                }
            }
        }
    return broken;
}

} // namespace validate
