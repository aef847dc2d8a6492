// state.cpp: the session read back for the page. Window pixels come from the
// host's own viewports, so the page draws exactly where the tool's events
// land.
#include "studio/state.h"

#include "replay/report.h"
#include "replay/svg.h"
#include "studio/timeline.h"

#include <cmath>
#include <cstdio>

namespace studio {

using nlohmann::json;
using replay::Outcome;

namespace {

// Numbers the page can hold: JSON has no NaN or infinity, so a value a
// module broke is shown as null and its text says what it was.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

json keyJson(const replay::KeyAt &k) {
    return {{"key", k.keyed}, {"value", number(k.value)}, {"text", replay::formatNumber(k.value)}};
}

json pixel(const host::Viewport &view, const host::Vec3 &world) {
    double x = 0, y = 0, depth = 0;
    view.project(world, x, y, depth);
    return {number(x), number(y)};
}

std::string colour(const std::array<float, 4> &rgba) {
    auto byte = [](float c) { return static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, c)) * 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(rgba[0]), byte(rgba[1]), byte(rgba[2]));
    return text;
}

json viewportJson(replay::Session &session, const Outcome &outcome, const replay::ViewportSetup &home, int index) {
    const host::Viewport &view = session.host().viewports[static_cast<std::size_t>(index)];
    const std::size_t turn = replay::rotationShownIn(view.view);
    json items = json::array();
    for (const replay::ItemPose &item : outcome.items) {
        json shown = {{"name", item.name},
                      {"selected", item.selected},
                      {"before", pixel(view, item.positionBefore)},
                      {"after", pixel(view, item.positionAfter)},
                      {"turnBefore", number(item.rotationBefore[turn])},
                      {"turnAfter", number(item.rotationAfter[turn])}};
        if (!item.meshCorners.empty()) {
            json corners = json::array();
            for (const host::Vec3 &corner : item.meshCorners)
                corners.push_back(pixel(view, corner));
            shown["box"] = corners;
        }
        items.push_back(shown);
    }
    json lines = json::array();
    for (const host::DrawnLine &line : session.drawing(index))
        if (line.coordinates == DRAW_WINDOW_COORDINATES)
            lines.push_back({{"from", {number(line.from[0]), number(line.from[1])}},
                             {"to", {number(line.to[0]), number(line.to[1])}},
                             {"color", colour(line.color)}});
    return {{"view", replay::viewName(view.view)},
            {"grid", number(view.gridSize)},
            {"scale", number(view.pixelsPerUnit)},
            {"center", {number(view.centerX), number(view.centerY)}},
            {"home", {{"scale", number(home.pixelsPerUnit)}, {"center", {number(home.centerX), number(home.centerY)}}}},
            {"items", items},
            {"lines", lines}};
}

const char *kindOf(host::ControlKind kind) {
    switch (kind) {
    case host::ControlKind::floatField: return "float";
    case host::ControlKind::choice: return "choice";
    case host::ControlKind::button: return "button";
    case host::ControlKind::dragButton: return "drag";
    case host::ControlKind::info: return "info";
    case host::ControlKind::itemList: return "list";
    default: return "heading";
    }
}

std::string itemName(const host::Scene &scene, intptr_t id) {
    for (const host::Item &item : scene.items())
        if (reinterpret_cast<intptr_t>(&item) == id)
            return item.name;
    return "";
}

json panelJson(host::Host &host) {
    host::Panel *panel = host.currentPanel();
    if (!panel)
        return nullptr;
    const auto controls = replay::numbered(*panel);
    // A drag button is worked through the float field it sits beside.
    auto fieldOf = [&](const host::Control &button) -> json {
        for (const auto &[c, nth] : controls)
            if (c->kind == host::ControlKind::floatField && replay::dragButtonBeside(*c) == &button)
                return {{"label", replay::trimmed(c->label)}, {"nth", nth}};
        return nullptr;
    };
    json out = json::array();
    for (const auto &[c, nth] : controls) {
        json control = {{"kind", kindOf(c->kind)}, {"label", replay::trimmed(c->label)}, {"nth", nth},
                        {"x", c->x}, {"y", c->y}, {"width", c->width}, {"height", c->height}};
        if (c->kind == host::ControlKind::floatField) {
            control["value"] = number(c->number);
            control["text"] = replay::formatNumber(c->number);
        } else if (c->kind == host::ControlKind::choice) {
            control["value"] = c->integer;
            control["entries"] = c->entries;
        } else if (c->kind == host::ControlKind::info) {
            control["text"] = c->text;
        } else if (c->kind == host::ControlKind::itemList) {
            json items = json::array();
            for (ItemId item : host.listItems())
                items.push_back(itemName(host.scene, reinterpret_cast<intptr_t>(item)));
            control["items"] = items;
            const std::string picked = itemName(host.scene, c->integer);
            control["picked"] = picked.empty() ? json(nullptr) : json(picked);
        } else if (c->kind == host::ControlKind::dragButton) {
            control["field"] = fieldOf(*c);
        }
        out.push_back(control);
    }
    return {{"title", panel->title},
            {"open", panel->open && !panel->destroyed},
            {"width", panel->width},
            {"height", panel->height},
            {"controls", out}};
}

} // namespace

json stateJson(replay::Session &session, const replay::Scenario &scenario) {
    const Outcome outcome = session.outcome();
    json items = json::array();
    for (const replay::ItemPose &item : outcome.items)
        items.push_back({{"name", item.name}, {"selected", item.selected}});
    json viewports = json::array();
    for (std::size_t i = 0; i < session.host().viewports.size(); ++i)
        viewports.push_back(viewportJson(session, outcome, scenario.viewports[i], static_cast<int>(i)));
    json keys = json::array();
    for (const replay::ChannelChange &c : outcome.channels)
        keys.push_back({{"item", c.item},
                        {"channel", c.channel},
                        {"before", keyJson(c.before)},
                        {"after", keyJson(c.after)},
                        {"change", replay::changeName(c)}});
    return {{"time", number(outcome.time)},
            {"module", scenario.module},
            {"tool", {{"active", session.activeTool() != nullptr}, {"server", outcome.server}}},
            {"items", items},
            {"viewports", viewports},
            {"keys", keys},
            {"panel", panelJson(session.host())},
            {"timeline", timelineJson(session.host().scene, session.host().viewports)}};
}

} // namespace studio
