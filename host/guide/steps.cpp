// steps.cpp: the words for each kind of step.
#include "guide/steps.h"

#include "guide/figures.h"
#include "replay/session.h"

#include <cmath>

namespace guide {

namespace {

using replay::Action;
using replay::Cursor;
using replay::Step;

std::string pixels(double n) { return number(std::fabs(n)) + (std::fabs(n) == 1 ? " pixel" : " pixels"); }

// "50 pixels to the right and 30 pixels down"; "without moving" for none.
std::string movement(double dx, double dy) {
    std::string out;
    if (dx != 0)
        out = pixels(dx) + (dx > 0 ? " to the right" : " to the left");
    if (dy != 0)
        out += (out.empty() ? "" : " and ") + pixels(dy) + (dy > 0 ? " down" : " up");
    return out.empty() ? "without moving" : out;
}

std::string viewOf(const replay::Scenario &scenario, int viewport) {
    if (viewport >= 0 && static_cast<std::size_t>(viewport) < scenario.viewports.size())
        return std::string("the ") + replay::viewName(scenario.viewports[static_cast<std::size_t>(viewport)].view) +
               " view";
    return "viewport " + std::to_string(viewport);
}

std::string modifier(const Step &step) { return step.modifier ? ", holding the modifier key" : ""; }

// A float field by the heading of its column: the nearest heading above it
// whose left edge is at or left of the field's. A panel without headings
// names the field by its label alone.
std::string fieldName(const host::Panel &panel, const std::string &label, int nth) {
    int seen = 0;
    for (const host::Control &field : panel.controls) {
        if (field.kind != host::ControlKind::floatField || replay::trimmed(field.label) != label || ++seen != nth)
            continue;
        const host::Control *heading = nullptr;
        for (const host::Control &c : panel.controls)
            if (c.kind == host::ControlKind::text && c.y < field.y && c.x <= field.x && (!heading || c.x > heading->x))
                heading = &c;
        return heading ? replay::trimmed(heading->label) + " " + label : label;
    }
    return label;
}

// The entry a choose step picks, by its text even when the step gives its index.
std::string entryText(const host::Panel &panel, const Step &step) {
    if (!step.entryIndex)
        return step.entryText;
    for (const host::Control &c : panel.controls)
        if (c.kind == host::ControlKind::choice && replay::trimmed(c.label) == step.control && *step.entryIndex >= 0 &&
            static_cast<std::size_t>(*step.entryIndex) < c.entries.size())
            return c.entries[static_cast<std::size_t>(*step.entryIndex)];
    return "entry " + std::to_string(*step.entryIndex + 1);
}

// What the steps so far left behind that the words for the next one need.
struct Told {
    bool picked = false;  // the tool was picked before
    std::string nudged;   // the field whose drag button the last nudge held, if any
    int lastPosition = 0; // that button's last position
};

// A drag button counts each movement up or down from where it was; the
// first movement on a button it does not hold already only takes hold of it.
std::string nudgeWords(const Step &step, const std::string &field, Told &told) {
    const bool held = told.nudged == field && !step.positions.empty();
    int up = 0, down = 0, last = told.lastPosition;
    for (std::size_t i = 0; i < step.positions.size(); ++i) {
        if (i > 0 || held)
            (step.positions[i] > last ? up : down) += 1;
        last = step.positions[i];
    }
    if (!step.positions.empty()) {
        told.nudged = field;
        told.lastPosition = last;
    }
    std::string out = "Drag the small button beside " + field;
    if (up)
        out += ", " + std::to_string(up) + (up == 1 ? " step up" : " steps up");
    if (down)
        out += std::string(up ? " and " : ", ") + std::to_string(down) + (down == 1 ? " step down" : " steps down");
    return out + (held ? "." : " (its first step only takes hold of it).");
}

std::string names(const std::vector<std::string> &items) {
    if (items.empty())
        return "nothing";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

std::string describe(const replay::Scenario &scenario, const host::Panel &panel, const Step &step, Told &told) {
    switch (step.action) {
    case Action::activate:
        told.nudged.clear(); // a new panel: new drag buttons
        if (told.picked)
            return "Pick " + toolName(panel) + " again: the tool starts anew and its panel opens.";
        told.picked = true;
        return "Pick " + toolName(panel) + ": its panel opens.";
    case Action::down:
        return "Press the mouse button in " + viewOf(scenario, step.viewport) +
               (step.at.kind == Cursor::Kind::world ? " on the point " + position(step.at.value) : "") + ".";
    case Action::move:
        if (step.at.kind == Cursor::Kind::world)
            return "Move the mouse to " + position(step.at.value) + modifier(step) + ".";
        if (step.at.kind == Cursor::Kind::offset)
            return "Move the mouse " + movement(step.at.value[0], step.at.value[1]) + " from the press" +
                   modifier(step) + ".";
        return "Move the mouse" + modifier(step) + ".";
    case Action::up:
        return "Release the button" + modifier(step) + ".";
    case Action::drag:
        return "Drag in " + viewOf(scenario, step.viewport) + " " + movement(step.by.value[0], step.by.value[1]) +
               modifier(step) + ".";
    case Action::type:
        return "Type " + number(step.value) + " into " + fieldName(panel, step.control, step.nth) + ".";
    case Action::choose:
        return "Choose “" + entryText(panel, step) + "” in " + step.control + ".";
    case Action::press:
        return "Press " + step.control + ".";
    case Action::nudge:
        return nudgeWords(step, fieldName(panel, step.control, step.nth), told);
    case Action::pick:
        return step.item ? "Pick " + *step.item + " in the item list." : "Pick no item in the item list.";
    case Action::close:
        return "Close the panel.";
    case Action::time:
        return "Go to " + number(step.value) + " seconds.";
    case Action::select:
        return "Select " + names(step.items) + ".";
    case Action::frame:
        return "Frame " + viewOf(scenario, step.viewport) + " at " + number(step.scale) + " pixels a unit, the origin at " +
               number(step.centerX) + ", " + number(step.centerY) + ".";
    case Action::done:
        return "Leave the tool.";
    }
    return "";
}

} // namespace

std::string toolName(const host::Panel &panel) {
    const std::string prefix = "Kelzu ";
    return panel.title.rfind(prefix, 0) == 0 ? panel.title.substr(prefix.size()) : panel.title;
}

std::vector<std::string> describeSteps(const replay::Scenario &scenario, const host::Panel &panel) {
    std::vector<std::string> out;
    Told told;
    for (const Step &step : scenario.steps)
        out.push_back(describe(scenario, panel, step, told));
    return out;
}

} // namespace guide
