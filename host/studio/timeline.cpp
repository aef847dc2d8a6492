// timeline.cpp: the keys and the sampled motion behind the studio's time bar.
#include "studio/timeline.h"

#include "replay/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace studio {

using nlohmann::json;

namespace {

// A number to the unit, written short: a whole one without its ".0".
json rounded(double v, double unit) {
    if (!std::isfinite(v))
        return nullptr;
    const double r = std::round(v / unit) * unit;
    if (std::fabs(r) < 1e15 && r == std::floor(r))
        return static_cast<std::int64_t>(r);
    return r;
}

// Samples of `width` numbers each, cut to the first where they are all the
// same: an item that moves along a view's depth only, or does not turn,
// stands still in that view, and one sample says so.
json held(json samples, std::size_t width) {
    for (std::size_t i = width; i < samples.size(); ++i)
        if (samples[i] != samples[i % width])
            return samples;
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(std::min(width, samples.size())), samples.end());
    return samples;
}

bool moves(std::string_view channel) { return channel.rfind("Position.", 0) == 0 || channel.rfind("Rotation.", 0) == 0; }

// An item moves when one of its position or rotation channels has two keys
// or more: with fewer, every channel holds one value at every time.
bool hasMotion(const host::Item &item) {
    for (const host::Channel &channel : item.channels)
        if (moves(channel.name) && channel.envelope.keys().size() > 1)
            return true;
    return false;
}

json keysOf(const host::Scene &scene, std::size_t &leftOut) {
    // Sorted, so that a large selection of a large scene costs n log n.
    std::vector<ItemId> selection = scene.selectedItems();
    std::sort(selection.begin(), selection.end());
    json out = json::array();
    std::size_t listed = 0;
    leftOut = 0;
    for (const host::Item &item : scene.items()) {
        if (!std::binary_search(selection.begin(), selection.end(), static_cast<const void *>(&item)))
            continue;
        for (const host::Channel &channel : item.channels) {
            const host::KeyList &keys = channel.envelope.keys();
            if (keys.empty())
                continue;
            const std::size_t room = maxListedKeys - listed;
            const std::size_t shown = std::min(room, keys.size());
            leftOut += keys.size() - shown;
            if (shown == 0)
                continue;
            json times = json::array(), values = json::array();
            for (std::size_t k = 0; k < shown; ++k) {
                times.push_back(keys[k].time);
                values.push_back(std::isfinite(keys[k].value) ? json(keys[k].value) : json(nullptr));
            }
            listed += shown;
            out.push_back({{"item", item.name}, {"channel", channel.name}, {"times", times}, {"values", values}});
        }
    }
    return out;
}

} // namespace

json timelineJson(const host::Scene &scene, const std::vector<host::Viewport> &viewports) {
    double start = scene.time(), end = scene.time();
    for (const host::Item &item : scene.items())
        for (const host::Channel &channel : item.channels)
            if (!channel.envelope.keys().empty()) {
                start = std::min(start, channel.envelope.keys().front().time);
                end = std::max(end, channel.envelope.keys().back().time);
            }
    if (!std::isfinite(start) || !std::isfinite(end))
        start = end = 0.0;

    // A second at least, so that keys at one time, or none, still sit on a
    // bar that reads.
    end = std::max(end, start + 1.0);
    // Samples fall on frames, from the frame at or before the start to the
    // one at or after the end.
    double first = std::floor(start * framesPerSecond);
    double last = std::ceil(end * framesPerSecond);
    // Where frames can no longer be counted one by one (from about 3e14 s
    // at 30 fps; past about 6e306 s they overflow), the current time is
    // sampled alone, on the narrowest bar round it.
    const double now = std::isfinite(scene.time()) ? scene.time() : 0.0;
    const bool beyondFrames = !(std::abs(now) * framesPerSecond < 0x1p53);
    if (beyondFrames) {
        start = std::max(std::nextafter(now, -HUGE_VAL), -std::numeric_limits<double>::max());
        end = std::min(std::nextafter(now, HUGE_VAL), std::numeric_limits<double>::max());
        first = 0.0;
        last = 0.0;
    } else if (!std::isfinite(first) || !std::isfinite(last - first)) {
        // Key times past what frames can count: a second from the current
        // time alone.
        first = std::floor(now * framesPerSecond);
        last = first + framesPerSecond;
        start = first / framesPerSecond;
        end = last / framesPerSecond;
    }
    // The samples are shared out among the moving items: many items get
    // fewer samples each, and past half the budget the rest get no path.
    std::vector<const host::Item *> moving;
    for (const host::Item &item : scene.items())
        if (hasMotion(item) && moving.size() < maxPathSamples / 2)
            moving.push_back(&item);
    std::size_t pathsLeftOut = 0;
    for (const host::Item &item : scene.items())
        pathsLeftOut += hasMotion(item);
    pathsLeftOut -= moving.size();
    const std::size_t samplesEach = moving.empty() ? maxSamples : std::min(maxSamples, maxPathSamples / moving.size());

    const double span = last - first;
    const double stride = std::max(1.0, std::ceil(span / static_cast<double>(samplesEach - 1)));
    const std::size_t count = std::min(samplesEach, static_cast<std::size_t>(std::ceil(span / stride)) + 1);

    json paths = json::array();
    std::vector<host::Vec3> positions(count), rotations(count);
    for (const host::Item *item : moving) {
        for (std::size_t k = 0; k < count; ++k) {
            const double t = beyondFrames ? now : (first + static_cast<double>(k) * stride) / framesPerSecond;
            positions[k] = scene.worldPosition(*item, t);
            rotations[k] = scene.rotation(*item, t);
        }
        json views = json::array();
        for (const host::Viewport &view : viewports) {
            const std::size_t turn = replay::rotationShownIn(view.view);
            json xy = json::array(), turns = json::array();
            for (std::size_t k = 0; k < count; ++k) {
                double x = 0, y = 0, depth = 0;
                view.project(positions[k], x, y, depth);
                xy.push_back(rounded(x, 0.1));
                xy.push_back(rounded(y, 0.1));
                turns.push_back(rounded(rotations[k][turn], 1e-4));
            }
            views.push_back({{"xy", held(std::move(xy), 2)}, {"turn", held(std::move(turns), 1)}});
        }
        paths.push_back({{"item", item->name}, {"views", std::move(views)}});
    }

    std::size_t leftOut = 0;
    json keys = keysOf(scene, leftOut);
    return {{"fps", framesPerSecond}, {"start", start}, {"end", end},
            {"first", first}, {"stride", stride}, {"count", count},
            {"keys", std::move(keys)}, {"keysLeftOut", leftOut},
            {"paths", std::move(paths)}, {"pathsLeftOut", pathsLeftOut}};
}

} // namespace studio
