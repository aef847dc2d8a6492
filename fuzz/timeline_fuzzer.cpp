// fuzz_timeline: the studio's time bar data on any scenario's scene: the
// items, their keys (any times and values a file can hold), the selection,
// the viewports and the current time. Whatever the keys, the answer is
// bounded (no more samples than the caps allow; in every view a place and
// a turn per sample, or one of each where they hold still) and is JSON that
// prints; anything else ends the run as a finding.
#include "replay/input_error.h"
#include "replay/scenario.h"
#include "studio/timeline.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    replay::Scenario scenario;
    try {
        scenario = replay::parseScenario(std::string(reinterpret_cast<const char *>(data), size), "fuzz.json", ".");
    } catch (const replay::InputError &) {
        return 0;
    }
    host::Scene scene;
    scene.setTime(scenario.time);
    std::vector<host::Item *> selection;
    for (const replay::ItemSetup &setup : scenario.items) {
        host::Item &item = scene.addItem(setup.name, setup.position, setup.rotation);
        for (const replay::ChannelKeys &keys : setup.keys)
            if (host::Channel *channel = item.channel(keys.channel))
                for (const host::Key &key : keys.keys)
                    channel->envelope.setKey(key.time, key.value);
    }
    for (const std::string &name : scenario.selection)
        selection.push_back(scene.find(name));
    scene.select(selection);
    std::vector<host::Viewport> viewports;
    for (const replay::ViewportSetup &v : scenario.viewports) {
        host::Viewport view;
        view.view = v.view;
        view.pixelsPerUnit = v.pixelsPerUnit;
        view.centerX = v.centerX;
        view.centerY = v.centerY;
        viewports.push_back(view);
    }

    const nlohmann::json timeline = studio::timelineJson(scene, viewports);
    const std::size_t count = timeline["count"];
    if (count < 1 || count > studio::maxSamples || count * timeline["paths"].size() > studio::maxPathSamples)
        std::abort();
    for (const nlohmann::json &path : timeline["paths"])
        for (const nlohmann::json &view : path["views"]) {
            const std::size_t xy = view["xy"].size(), turns = view["turn"].size();
            if ((xy != 2 * count && xy != 2) || (turns != count && turns != 1))
                std::abort();
        }
    (void)timeline.dump();
    return 0;
}
