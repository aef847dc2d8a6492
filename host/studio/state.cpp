// state.cpp: the session read back for the page. Window pixels come from the
// host's own viewports, so the page draws exactly where the tool's events
// land.
#include "studio/state.h"

#include "replay/layout.h"
#include "replay/report.h"
#include "replay/svg.h"
#include "studio/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace studio {

using nlohmann::json;
using replay::Outcome;

namespace {

// Numbers the page can hold: JSON has no NaN or infinity, so a value a
// module broke is shown as null and its text says what it was.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The height of the items' names in the views, in window pixels.
const double labelSize = 12;
// The most names a view is given: far more than can be read apart in one,
// and few enough that a big scene's answer stays small.
const std::size_t mostLabels = 256;

json keyJson(const replay::KeyAt &k) {
    return {{"key", k.keyed}, {"value", number(k.value)}, {"text", replay::formatNumber(k.value)}};
}

std::string colour(const std::array<float, 4> &rgba) {
    auto byte = [](float c) { return static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, c)) * 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(rgba[0]), byte(rgba[1]), byte(rgba[2]));
    return text;
}

// Which entries a list of at most `room` keeps, given each entry's rank
// (0 first): every entry of a rank before any of the next, each rank's in
// order; the list itself stays in the order given.
std::vector<bool> keptByRank(const std::vector<unsigned char> &rank, std::size_t room) {
    std::array<std::size_t, 4> count{};
    for (unsigned char r : rank)
        ++count[r];
    std::array<std::size_t, 4> roomFor{};
    for (std::size_t r = 0; r < count.size(); ++r) {
        roomFor[r] = std::min(room, count[r]);
        room -= roomFor[r];
    }
    std::vector<bool> kept(rank.size());
    for (std::size_t i = 0; i < rank.size(); ++i) {
        if (roomFor[rank[i]] > 0) {
            kept[i] = true;
            --roomFor[rank[i]];
        }
    }
    return kept;
}

// The selected entries first, then the others.
std::vector<bool> keptFirstSelected(const std::vector<bool> &selected, std::size_t room) {
    std::vector<unsigned char> rank(selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i)
        rank[i] = selected[i] ? 0 : 1;
    return keptByRank(rank, room);
}

bool inSight(const host::Viewport &view, double x, double y) {
    return x >= -sightMargin && x <= view.width + sightMargin && y >= -sightMargin && y <= view.height + sightMargin;
}

// The box round the selected items where they are now (every item's when
// none is selected): what framing them all needs, wherever they are.
json fitBox(const std::vector<std::array<double, 2>> &after, const std::vector<bool> &selected) {
    const bool anySelected = std::find(selected.begin(), selected.end(), true) != selected.end();
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (std::size_t i = 0; i < after.size(); ++i) {
        if ((anySelected && !selected[i]) || !std::isfinite(after[i][0]) || !std::isfinite(after[i][1]))
            continue;
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], after[i][k]);
            hi[k] = std::max(hi[k], after[i][k]);
        }
    }
    if (lo[0] > hi[0])
        return nullptr;
    return {{lo[0], lo[1]}, {hi[0], hi[1]}};
}

// The names of the items whose dot is now inside a view's window, its
// edges included but not the margin that counts as in sight (the first 256
// of them), placed by the C++ that places them in the pictures: the page
// draws each name where it says. `before` and `after` are the items' dots,
// in window pixels.
// Each: the item's name, the text drawn (cut where it is too long) and
// its box [x, y, width, height] in window pixels.
json labelsJson(const host::Viewport &view, const Outcome &outcome, const std::vector<std::array<double, 2>> &before,
                const std::vector<std::array<double, 2>> &after) {
    std::vector<replay::NameToPlace> names;
    for (std::size_t i = 0; i < outcome.items.size() && names.size() < mostLabels; ++i) {
        const std::array<double, 2> &p = after[i];
        // A name by a dot out of the window would be pushed against the
        // edge, over the names of others out there.
        if (p[0] >= 0 && p[0] <= view.width && p[1] >= 0 && p[1] <= view.height)
            names.push_back({outcome.items[i].name, p});
    }
    // The dots a name had better not cover, when the names are searched a
    // place at all: only those that reach where a name may go, the window
    // (or, in a window narrower or lower than a cut name, that name's box).
    std::vector<replay::Box> dots;
    if (names.size() <= replay::mostNamesSearched) {
        const double shortest = replay::nameWidth("...", labelSize);
        const replay::Box reach{0, 0, std::max(static_cast<double>(view.width), shortest + 4),
                                std::max(static_cast<double>(view.height), labelSize + 4)};
        const auto keepClear = [&](const std::array<double, 2> &p, double r) {
            const replay::Box dot{p[0] - r, p[1] - r, 2 * r, 2 * r};
            if (std::isfinite(p[0]) && std::isfinite(p[1]) && dot.meets(reach))
                dots.push_back(dot);
        };
        for (std::size_t i = 0; i < outcome.items.size(); ++i) {
            keepClear(before[i], 10);
            keepClear(after[i], 8);
        }
    }
    replay::NameStyle style;
    style.size = labelSize;
    style.beside = 9;
    style.corner = 5;
    style.straight = 10;
    const replay::Box window{0, 0, static_cast<double>(view.width), static_cast<double>(view.height)};
    json out = json::array();
    for (const replay::PlacedName &p : replay::placedNames(names, dots, window, style))
        out.push_back({{"name", p.name}, {"text", p.text}, {"box", {p.box.x, p.box.y, p.box.w, p.box.h}}});
    return out;
}

json viewportJson(replay::Session &session, const Outcome &outcome, const replay::ViewportSetup &home, int index) {
    const host::Viewport &view = session.host().viewports[static_cast<std::size_t>(index)];
    const std::size_t turn = replay::rotationShownIn(view.view);
    const std::size_t n = outcome.items.size();
    std::vector<std::array<double, 2>> before(n), after(n);
    std::vector<bool> selected(n), sighted(n);
    // The items in sight (before or after) come first, the selected first
    // among them; items out of sight fill what room is left, so a view of
    // a small scene holds every item, ready to be panned to.
    std::vector<unsigned char> rank(n);
    for (std::size_t i = 0; i < n; ++i) {
        const replay::ItemPose &item = outcome.items[i];
        double depth = 0;
        view.project(item.positionBefore, before[i][0], before[i][1], depth);
        view.project(item.positionAfter, after[i][0], after[i][1], depth);
        selected[i] = item.selected;
        sighted[i] = inSight(view, before[i][0], before[i][1]) || inSight(view, after[i][0], after[i][1]);
        rank[i] = static_cast<unsigned char>((sighted[i] ? 0 : 2) + (selected[i] ? 0 : 1));
    }
    const std::vector<bool> drawn = keptByRank(rank, maxDrawnItems);
    json items = json::array();
    std::size_t itemsLeftOut = 0, itemsOutOfSight = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!drawn[i]) {
            ++(sighted[i] ? itemsLeftOut : itemsOutOfSight);
            continue;
        }
        const replay::ItemPose &item = outcome.items[i];
        json shown = {{"name", item.name},
                      {"selected", item.selected},
                      {"before", {number(before[i][0]), number(before[i][1])}},
                      {"after", {number(after[i][0]), number(after[i][1])}},
                      {"turnBefore", number(item.rotationBefore[turn])},
                      {"turnAfter", number(item.rotationAfter[turn])}};
        if (!item.meshCorners.empty()) {
            json corners = json::array();
            for (const host::Vec3 &corner : item.meshCorners) {
                double x = 0, y = 0, depth = 0;
                view.project(corner, x, y, depth);
                corners.push_back({number(x), number(y)});
            }
            shown["box"] = std::move(corners);
        }
        items.push_back(std::move(shown));
    }
    json lines = json::array();
    std::size_t linesLeftOut = 0;
    for (const host::DrawnLine &line : session.drawing(index)) {
        if (line.coordinates != DRAW_WINDOW_COORDINATES)
            continue;
        if (lines.size() == maxDrawnLines) {
            ++linesLeftOut;
            continue;
        }
        lines.push_back({{"from", {number(line.from[0]), number(line.from[1])}},
                         {"to", {number(line.to[0]), number(line.to[1])}},
                         {"color", colour(line.color)}});
    }
    return {{"view", replay::viewName(view.view)},
            {"grid", number(view.gridSize)},
            {"scale", number(view.pixelsPerUnit)},
            {"center", {number(view.centerX), number(view.centerY)}},
            {"size", {view.width, view.height}},
            {"home", {{"scale", number(home.pixelsPerUnit)},
                      {"center", {number(home.centerX), number(home.centerY)}},
                      {"size", {home.width, home.height}}}},
            {"items", std::move(items)},
            {"itemsLeftOut", itemsLeftOut},
            {"itemsOutOfSight", itemsOutOfSight},
            {"fit", fitBox(after, selected)},
            {"lines", std::move(lines)},
            {"linesLeftOut", linesLeftOut},
            {"labelSize", labelSize},
            {"labels", labelsJson(view, outcome, before, after)}};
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

// The items a list control offers, as far as a list is shown: an item is
// an Item of the scene (the host hands out their addresses).
json listedItems(const std::vector<ItemId> &offered, std::size_t &leftOut) {
    json names = json::array();
    const std::size_t shown = std::min(offered.size(), maxListedItems);
    for (std::size_t i = 0; i < shown; ++i)
        names.push_back(static_cast<const host::Item *>(offered[i])->name);
    leftOut = offered.size() - shown;
    return names;
}

// Where each control is drawn in the panel's flow, [x, y, width, height]
// in host pixels: the guide's pictures place them the same way.
std::map<const host::Control *, json> placesOf(const host::Panel &panel) {
    std::map<const host::Control *, json> out;
    for (const replay::PlacedControl &p : replay::flowedControls(panel))
        out[p.control] = {p.box.x, p.box.y, p.box.w, p.box.h};
    return out;
}

json panelJson(host::Host &host) {
    host::Panel *panel = host.currentPanel();
    if (!panel)
        return nullptr;
    const auto controls = replay::numbered(*panel);
    const auto places = placesOf(*panel);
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
        const auto place = places.find(c);
        if (place != places.end())
            control["place"] = place->second;
        if (c->kind == host::ControlKind::floatField) {
            control["value"] = number(c->number);
            control["text"] = replay::formatNumber(c->number);
        } else if (c->kind == host::ControlKind::choice) {
            control["value"] = c->integer;
            control["entries"] = c->entries;
        } else if (c->kind == host::ControlKind::info) {
            control["text"] = c->text;
        } else if (c->kind == host::ControlKind::itemList) {
            std::size_t leftOut = 0;
            control["items"] = listedItems(host.listItems(), leftOut);
            control["itemsLeftOut"] = leftOut;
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
    std::vector<bool> selected;
    selected.reserve(outcome.items.size());
    for (const replay::ItemPose &item : outcome.items)
        selected.push_back(item.selected);
    const std::vector<bool> listed = keptFirstSelected(selected, maxListedItems);
    json items = json::array();
    std::size_t itemsLeftOut = 0, selectedLeftOut = 0;
    for (std::size_t i = 0; i < outcome.items.size(); ++i) {
        if (listed[i]) {
            items.push_back({{"name", outcome.items[i].name}, {"selected", selected[i]}});
        } else {
            ++itemsLeftOut;
            selectedLeftOut += selected[i];
        }
    }
    json viewports = json::array();
    for (std::size_t i = 0; i < session.host().viewports.size(); ++i)
        viewports.push_back(viewportJson(session, outcome, scenario.viewports[i], static_cast<int>(i)));

    // The rows come item by item, in the items' order: each row's item is
    // found by walking the items alongside.
    std::vector<bool> rowSelected;
    rowSelected.reserve(outcome.channels.size());
    std::size_t at = 0;
    for (const replay::ChannelChange &c : outcome.channels) {
        while (at < outcome.items.size() && outcome.items[at].name != c.item)
            ++at;
        rowSelected.push_back(at < outcome.items.size() && selected[at]);
    }
    const std::vector<bool> rowListed = keptFirstSelected(rowSelected, maxKeyRows);
    json keys = json::array();
    std::size_t keysLeftOut = 0;
    for (std::size_t i = 0; i < outcome.channels.size(); ++i) {
        const replay::ChannelChange &c = outcome.channels[i];
        if (!rowListed[i]) {
            ++keysLeftOut;
            continue;
        }
        keys.push_back({{"item", c.item},
                        {"channel", c.channel},
                        {"before", keyJson(c.before)},
                        {"after", keyJson(c.after)},
                        {"change", replay::changeName(c)}});
    }
    return {{"time", number(outcome.time)},
            {"module", scenario.module},
            {"tool", {{"active", session.activeTool() != nullptr}, {"server", outcome.server}}},
            {"items", std::move(items)},
            {"itemsLeftOut", itemsLeftOut},
            {"selectedLeftOut", selectedLeftOut},
            {"viewports", std::move(viewports)},
            {"keys", std::move(keys)},
            {"keysLeftOut", keysLeftOut},
            {"panel", panelJson(session.host())},
            {"timeline", timelineJson(session.host().scene, session.host().viewports)}};
}

} // namespace studio
