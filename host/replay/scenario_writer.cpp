// scenario_writer.cpp: writing a scenario file, field by field in the order
// the format's description gives them.
#include "replay/scenario_writer.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace replay {

using Json = nlohmann::ordered_json;

namespace {

// A whole number is written without a fraction, so pixels read as pixels;
// -0 stays a double, so that its sign is kept.
Json number(double v) {
    // The bound of 2^53 keeps the cast to a 64-bit integer exact and in range. For example, 3.0 is
    // written as 3 and 2.5 as 2.5, while -0.0 fails the sign test and stays a double. NaN fails
    // the floor test, and infinity fails the bound, so both are written as doubles.
    if (std::floor(v) == v && std::fabs(v) < 9007199254740992.0 && !(v == 0.0 && std::signbit(v)))
        return static_cast<std::int64_t>(v);
    return v;
}

// `size` is 2 for pixel and offset cursors, which use only x and y; only the first `size`
// components are written.
Json numbers(const host::Vec3 &v, std::size_t size = 3) {
    Json out = Json::array();
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(number(v[i]));
    return out;
}

// {"a": 1, "b": [1, 2]}: one line, with a space after each separator, so
// a person can read and edit the file.
std::string oneLine(const Json &value) {
    // Keys go through Json(...).dump() so that they are quoted and escaped. ordered_json keeps
    // insertion order, so an object's fields come out in the order the code set them, for example
    // "do" first in a step.
    if (value.is_object()) {
        std::string out = "{";
        for (auto it = value.begin(); it != value.end(); ++it)
            out += (it == value.begin() ? "" : ", ") + Json(it.key()).dump() + ": " + oneLine(it.value());
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            out += (i ? ", " : "") + oneLine(value[i]);
        return out + "]";
    }
    return value.dump();
}

// A field is set only when it differs from its default: zero for position and rotation, empty for
// keys, missing and parent. Keys become an object from channel name to [time, value] pairs; a
// later ChannelKeys with the same channel replaces an earlier one.
Json itemJson(const ItemSetup &item) {
    Json out = {{"name", item.name}};
    if (item.position != host::Vec3{})
        out["position"] = numbers(item.position);
    if (item.rotation != host::Vec3{})
        out["rotation"] = numbers(item.rotation);
    if (!item.keys.empty()) {
        Json keys = Json::object();
        for (const ChannelKeys &channel : item.keys) {
            Json list = Json::array();
            for (const host::Key &key : channel.keys)
                list.push_back({number(key.time), number(key.value)});
            keys[channel.channel] = list;
        }
        out["keys"] = keys;
    }
    // The scale defaults to 1, 1, 1 rather than zero, matching ItemSetup's initializer.
    if (item.scale != host::Vec3{1.0, 1.0, 1.0})
        out["scale"] = numbers(item.scale);
    if (!item.missing.empty())
        out["missing"] = item.missing;
    if (!item.parent.empty())
        out["parent"] = item.parent;
    return out;
}

// Values are compared against a default-constructed ViewportSetup, so changing a default there
// changes what is left out. The center is written as one pair when either coordinate differs.
Json viewportJson(const ViewportSetup &v) {
    const ViewportSetup defaults;
    Json out = {{"view", viewName(v.view)}};
    if (v.grid != defaults.grid)
        out["grid"] = number(v.grid);
    if (v.pixelsPerUnit != defaults.pixelsPerUnit)
        out["scale"] = number(v.pixelsPerUnit);
    if (v.centerX != defaults.centerX || v.centerY != defaults.centerY)
        out["center"] = {number(v.centerX), number(v.centerY)};
    return out;
}

// Each cursor kind writes its own key. For a drag, `at` gives "at" or "pixel" and the offset `by`
// gives "by"; a cursor of kind none writes nothing.
void putCursor(Json &out, const Cursor &cursor) {
    switch (cursor.kind) {
    case Cursor::Kind::world: out["at"] = numbers(cursor.value); break;
    case Cursor::Kind::pixel: out["pixel"] = numbers(cursor.value, 2); break;
    case Cursor::Kind::offset: out["by"] = numbers(cursor.value, 2); break;
    case Cursor::Kind::none: break;
    }
}

void putControl(Json &out, const Step &step) {
    out["control"] = step.control;
    if (step.nth != 1)
        out["nth"] = step.nth;
}

// Only down, drag and frame write a viewport, and only when it is not 0. Move and up act in the
// viewport the press chose, so they carry none.
Json stepJson(const Step &step) {
    Json out = {{"do", actionName(step.action)}};
    switch (step.action) {
    case Action::down:
    case Action::drag:
        if (step.viewport != 0)
            out["viewport"] = step.viewport;
        putCursor(out, step.at);
        if (step.action == Action::drag)
            putCursor(out, step.by);
        break;
    case Action::move:
    case Action::up: putCursor(out, step.at); break;
    case Action::type:
        putControl(out, step);
        out["value"] = number(step.value);
        break;
    case Action::choose:
        putControl(out, step);
        // An index wins over text when both could apply.
        if (step.entryIndex)
            out["entry"] = *step.entryIndex;
        else
            out["entry"] = step.entryText;
        break;
    case Action::press: putControl(out, step); break;
    case Action::nudge:
        putControl(out, step);
        out["positions"] = step.positions;
        break;
    case Action::pick:
        // Picking no item is written as an explicit null, so the "item" key is always present.
        out["item"] = step.item ? Json(*step.item) : Json(nullptr);
        if (step.nth != 1)
            out["nth"] = step.nth;
        break;
    case Action::time: out["value"] = number(step.value); break;
    case Action::select: out["items"] = step.items; break;
    case Action::frame:
        if (step.viewport != 0)
            out["viewport"] = step.viewport;
        out["scale"] = number(step.scale);
        out["center"] = {number(step.centerX), number(step.centerY)};
        break;
    case Action::activate:
    case Action::close:
    case Action::done: break;
    }
    // The modifier flag is written for any action that has it set.
    if (step.modifier)
        out["modifier"] = true;
    return out;
}

// "  \"key\": [\n    a,\n    b\n  ]": a list with one element a line.
std::string listField(const std::string &key, const std::vector<Json> &elements) {
    // An empty list closes on the same line as "[]"; otherwise each element gets its own indented
    // line.
    std::string out = "  " + Json(key).dump() + ": [";
    for (std::size_t i = 0; i < elements.size(); ++i)
        out += std::string(i ? "," : "") + "\n    " + oneLine(elements[i]);
    return out + (elements.empty() ? "]" : "\n  ]");
}

} // namespace

std::string stepText(const Step &step) { return oneLine(stepJson(step)); }

// The module always comes first. Time is left out at 0, and a scene file takes the place of the
// item list. Steps come last, so that step lines from stepText can follow the object as a
// recording appends them.
std::string scenarioText(const Scenario &scenario) {
    std::vector<std::string> fields;
    fields.push_back("  \"module\": " + Json(scenario.module).dump());
    if (scenario.time != 0.0)
        fields.push_back("  \"time\": " + number(scenario.time).dump());
    std::vector<Json> items, viewports, steps;
    if (!scenario.sceneFile.empty()) {
        fields.push_back("  \"scene\": " + Json(scenario.sceneFile).dump());
    } else {
        for (const ItemSetup &item : scenario.items)
            items.push_back(itemJson(item));
        fields.push_back(listField("items", items));
    }
    fields.push_back("  \"selection\": " + oneLine(Json(scenario.selection)));
    for (const ViewportSetup &v : scenario.viewports)
        viewports.push_back(viewportJson(v));
    fields.push_back(listField("viewports", viewports));
    for (const Step &step : scenario.steps)
        steps.push_back(stepJson(step));
    fields.push_back(listField("steps", steps));

    // Every field but the last is followed by a comma.
    std::string out = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += fields[i] + (i + 1 < fields.size() ? ",\n" : "\n");
    return out + "}\n";
}

} // namespace replay
