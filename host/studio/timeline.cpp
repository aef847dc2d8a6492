// timeline.cpp: the keys and the sampled motion behind the studio's time bar.
#include "timeline.h"

#include "svg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace studio {

using nlohmann::json;

namespace {

json rounded(double v, double unit) {
    return std::isfinite(v) ? json(std::round(v / unit) * unit) : json(nullptr);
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

bool selected(const host::Scene &scene, const host::Item &item) {
    const std::vector<ItemId> &selection = scene.selectedItems();
    return std::find(selection.begin(), selection.end(), &item) != selection.end();
}

json keysOf(const host::Scene &scene, std::size_t &leftOut) {
    json out = json::array();
    std::size_t listed = 0;
    leftOut = 0;
    for (const host::Item &item : scene.items()) {
        if (!selected(scene, item))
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
    if (!std::isfinite(first) || !std::isfinite(last - first)) {
        // Key times past what frames can count: the current time alone.
        first = std::isfinite(scene.time() * framesPerSecond) ? std::floor(scene.time() * framesPerSecond) : 0.0;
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
    for (const host::Item *moved : moving) {
        const host::Item &item = *moved;
        json views = json::array();
        for (const host::Viewport &view : viewports) {
            const std::size_t turn = toolhost::rotationShownIn(view.view);
            json samples = json::array();
            for (std::size_t k = 0; k < count; ++k) {
                const double t = (first + static_cast<double>(k) * stride) / framesPerSecond;
                double x = 0, y = 0, depth = 0;
                view.project(scene.position(item, t), x, y, depth);
                samples.push_back(rounded(x, 0.1));
                samples.push_back(rounded(y, 0.1));
                samples.push_back(rounded(scene.rotation(item, t)[turn], 1e-4));
            }
            views.push_back(std::move(samples));
        }
        paths.push_back({{"item", item.name}, {"views", std::move(views)}});
    }

    std::size_t leftOut = 0;
    json keys = keysOf(scene, leftOut);
    return {{"fps", framesPerSecond}, {"start", start}, {"end", end},
            {"first", first}, {"stride", stride}, {"count", count},
            {"keys", std::move(keys)}, {"keysLeftOut", leftOut},
            {"paths", std::move(paths)}, {"pathsLeftOut", pathsLeftOut}};
}

} // namespace studio
