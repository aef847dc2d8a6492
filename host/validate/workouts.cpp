// workouts.cpp: scenes and step runs shared by the checks.
#include "validate/workouts.h"

#include <string_view>

namespace validate {

// Each item's position and rotation come from its number s: item 2 sits at (1, 1.5, 1.5) with
// rotation (0.2, -0.1, 0.2). The bystanders use the same formula with s = 7 and s = -3, which
// places them apart from the low-numbered items.
void standardScene(Session &session, int count, const char *lacking) {
    auto addOne = [&](const std::string &name, int i, bool keyed, bool without) {
        const double s = static_cast<double>(i);
        const host::Vec3 position{1.5 * s - 2.0, 0.25 * s + 1.0, 3.0 - 0.75 * s};
        const host::Vec3 rotation{0.1 * s, -0.05 * s, 0.2};
        host::Item *item;
        if (without) {
            std::vector<std::pair<std::string, double>> channels;
            // The initial values are paired by index with host::defaultChannelNames: the position,
            // then the rotation, then a scale of 1 on each axis. The loop below drops only the
            // name equal to `lacking`.
            const double defaults[9] = {position[0], position[1], position[2], rotation[0], rotation[1],
                                        rotation[2], 1.0,         1.0,         1.0};
            for (std::size_t c = 0; c < host::defaultChannelNames.size(); ++c)
                if (std::string(host::defaultChannelNames[c]) != lacking)
                    channels.emplace_back(host::defaultChannelNames[c], defaults[c]);
            item = &session.addItem(name, channels);
        } else {
            item = &session.addItem(name, position, rotation);
        }
        if (!keyed) return;
        // Every channel gets two keys, each half a unit from its initial value: a channel starting
        // at 3 gets 2.5 at t=0 and 3.5 at t=2. Item 0 also gets a key at t=1 that holds the
        // initial value, on each channel whose name does not start with "Scale.".
        for (host::Channel &channel : item->channels) {
            const double v = channel.envelope.defaultValue();
            channel.envelope.setKey(0.0, v - 0.5);
            channel.envelope.setKey(2.0, v + 0.5);
            if (i == 0 && std::string_view(channel.name).rfind("Scale.", 0) != 0) channel.envelope.setKey(1.0, v);
        }
    };
    // Only items 0 to 99 get keys. Only item 0 is built from a channel list, and only when
    // `lacking` is not null.
    for (int i = 0; i < count; ++i) addOne("item " + std::to_string(i), i, i < 100, i == 0 && lacking);
    // The bystanders are added after the `count` selectable items, outside the numbers
    // firstItems(count) gives.
    addOne("bystander 0", 7, true, false);
    addOne("bystander 1", -3, true, false);
    // Time 1 lies midway between the keys at t=0 and t=2.
    session.scene().setTime(1.0);
}

// A count of 3 gives {0, 1, 2}, and a count of 0 gives an empty list.
std::vector<int> firstItems(int count) {
    std::vector<int> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) items[static_cast<std::size_t>(i)] = i;
    return items;
}

Step selectStep(std::vector<int> items) {
    Step step;
    step.action = Action::select;
    step.items = std::move(items);
    return step;
}

Step activateStep(host::Faults faults) {
    Step step;
    step.action = Action::activate;
    step.faults = std::move(faults);
    return step;
}

Step simpleStep(Action action, int index) {
    Step step;
    step.action = action;
    step.index = index;
    return step;
}

// Built on simpleStep, so the step carries `index` as well as the number.
Step numberStep(Action action, double number, int index) {
    Step step = simpleStep(action, index);
    step.number = number;
    return step;
}

Step eventStep(Action action, const ToolEvent &event) {
    Step step;
    step.action = action;
    step.event = event;
    return step;
}

namespace {

// Shared tail of drag and handleDrag: a move for each point from index `from` on, then an up at
// the last point. Deltas are measured from the first point and truncated to int: with the first
// point at (350, 260), a point at (410, 215) gives (60, -45). The up repeats the last point's
// position and delta. An empty list gives no steps.
std::vector<Step> movesAndUp(const host::Host &host, int viewport, const std::vector<std::array<double, 2>> &pixels,
                             std::size_t from, int flags) {
    std::vector<Step> steps;
    if (pixels.empty()) return steps;
    const auto &first = pixels.front();
    auto at = [&](const std::array<double, 2> &p) {
        return eventAt(host, viewport, p[0], p[1], static_cast<int>(p[0] - first[0]), static_cast<int>(p[1] - first[1]),
                       flags);
    };
    for (std::size_t i = from; i < pixels.size(); ++i) steps.push_back(eventStep(Action::move, at(pixels[i])));
    steps.push_back(eventStep(Action::up, at(pixels.back())));
    return steps;
}

} // namespace

// The down takes the first point with a zero delta, so the moves start at index 1. A single point
// gives a down and an up at the same place.
std::vector<Step> drag(const host::Host &host, int viewport, const std::vector<std::array<double, 2>> &pixels,
                       int flags) {
    std::vector<Step> steps;
    if (pixels.empty()) return steps;
    steps.push_back(eventStep(Action::down, eventAt(host, viewport, pixels[0][0], pixels[0][1], 0, 0, flags)));
    for (Step &s : movesAndUp(host, viewport, pixels, 1, flags)) steps.push_back(std::move(s));
    return steps;
}

// The press carries only the viewport and the flags, with the rest of the event zeroed. The moves
// start at index 0, so the first one goes to the first pixel with a zero delta.
std::vector<Step> handleDrag(const host::Host &host, int viewport, const std::vector<std::array<double, 2>> &pixels,
                             int flags) {
    ToolEvent press{};
    press.viewport = viewport;
    press.eventFlags = flags;
    std::vector<Step> steps{eventStep(Action::pressHandle, press)};
    for (Step &s : movesAndUp(host, viewport, pixels, 0, flags)) steps.push_back(std::move(s));
    return steps;
}

// Steps are built from the panel as it stands at the call. No panel gives no steps.
std::vector<Step> workEveryControl(Session &session) {
    std::vector<Step> steps;
    host::Panel *panel = session.panel();
    if (!panel) return steps;
    auto work = [&](std::size_t index, double number, int position) {
        Step step = simpleStep(Action::work, static_cast<int>(index));
        step.number = number;
        step.position = position;
        steps.push_back(step);
    };
    for (std::size_t i = 0; i < panel->controls.size(); ++i) {
        const host::Control &c = panel->controls[i];
        if (c.kind == host::ControlKind::floatField) {
            work(i, 2.0, 0);
        } else if (c.kind == host::ControlKind::choice) {
            // Entries are chosen from last to first, which leaves the choice on entry 0: a choice
            // with three entries gets positions 2, 1, then 0.
            for (std::size_t e = c.entries.size(); e-- > 0;) work(i, 0, static_cast<int>(e));
        } else if (c.kind == host::ControlKind::dragButton) {
            // The drag goes to positions 10, 20 and 30, then back to 25, so the last move reverses
            // direction.
            for (int position : {10, 20, 30, 25}) work(i, 0, position);
        } else if (c.kind == host::ControlKind::itemList) {
            // At most the first four items are picked, then -1 picks none.
            for (std::size_t item = 0; item < session.items().size() && item < 4; ++item)
                work(i, 0, static_cast<int>(item));
            work(i, 0, -1);
        } else {
            work(i, 0, 0);
        }
    }
    return steps;
}

void workout(Checker &checker) {
    const host::Host &host = checker.session().host();
    for (int v = 0; v < static_cast<int>(host.viewports.size()); ++v) {
        checker.run(drag(host, v, {{350, 260}, {380, 270}, {410, 215}, {300, 290}}));
        checker.run(drag(host, v, {{330, 250}, {345, 235}}, EVENT_FLAG_MODIFIER));
        checker.run(handleDrag(host, v, {{335, 245}, {352, 231}}));
    }
    checker.run(workEveryControl(checker.session()));
    checker.run(simpleStep(Action::draw, 0));
    checker.run(numberStep(Action::setTime, 2.0));
    checker.run(drag(host, 0, {{350, 260}, {390, 240}}));
    checker.run(workEveryControl(checker.session())); // Apply again, at the new time
    for (Action query : {Action::help, Action::dirty, Action::count}) checker.run(simpleStep(query));
    checker.run(simpleStep(Action::handle, 0));
    checker.run(simpleStep(Action::adjust, 0));
    // The event code travels in the step's index field.
    checker.run(simpleStep(Action::event, TOOL_EVENT_REFRESH));
    // Returns the scene to time 1, the time standardScene set.
    checker.run(numberStep(Action::setTime, 1.0));
}

} // namespace validate
