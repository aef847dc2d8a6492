// channel_policy.cpp: which channels a module may key.
#include "validate/channel_policy.h"

#include <algorithm>
#include <stdexcept>

namespace validate {

namespace {

// A pattern ending in ".*" matches any channel that starts with the pattern minus its asterisk,
// and any other pattern must equal the channel exactly. For example, "Scale.*" gives the prefix
// "Scale.", which matches "Scale.X" but not "Scale" or "ScaleX".
bool matches(std::string_view pattern, std::string_view channel) {
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
        const std::string_view prefix = pattern.substr(0, pattern.size() - 1); // keeps the '.'
        // substr stops at the channel's end, so a channel shorter than the prefix gives a shorter
        // view and the comparison fails.
        return channel.substr(0, prefix.size()) == prefix;
    }
    return pattern == channel;
}

} // namespace

bool ChannelPolicy::allows(std::string_view channel) const {
    // A policy that allows anything but Scale ignores its list entirely.
    if (anyButScale) return !matches("Scale.*", channel);
    for (const std::string &pattern : allowed)
        if (matches(pattern, channel)) return true;
    return false;
}

std::string ChannelPolicy::describe() const {
    if (anyButScale) return "any channel but Scale.*";
    std::string text;
    for (const std::string &pattern : allowed) text += (text.empty() ? "" : ", ") + pattern;
    return text;
}

ChannelPolicy policyForServer(std::string_view serverName) {
    static const struct {
        std::string_view server;
        std::vector<std::string> channels;
    } known[] = {
        {"Kelzu_Pellwyn", {"Position.X", "Position.Y", "Position.Z"}},
        {"Kelzu_Tamsery", {"Position.X", "Position.Y", "Position.Z", "Rotation.H", "Rotation.P", "Rotation.B"}},
        {"Kelzu_Vestral++", {"Rotation.H", "Rotation.P", "Rotation.B"}},
    };
    for (const auto &tool : known)
        if (tool.server == serverName) return ChannelPolicy{tool.channels, false};
    // A server name not in the table, including an empty one, gets the policy that allows every
    // channel except Scale.*.
    return ChannelPolicy{{}, true};
}

ChannelPolicy policyFromList(std::string_view list) {
    ChannelPolicy policy;
    std::size_t from = 0;
    // The <= runs one more pass after the last comma, so every name, the last included, must be
    // non-empty. An empty list, or a leading, trailing or doubled comma, throws. Names are kept as
    // written, spaces included.
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string_view name = list.substr(from, comma - from);
        if (name.empty()) throw std::invalid_argument("an empty channel name in \"" + std::string(list) + "\"");
        policy.allowed.emplace_back(name);
        // After the last name, comma equals list.size(), so from becomes size + 1 and the loop
        // ends.
        from = comma + 1;
    }
    return policy;
}

} // namespace validate
