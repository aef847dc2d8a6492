// replay.cpp: a scenario's scene built in a headless host, its steps worked
// as a user would, and the keys and panel read back.
#include "replay/session.h"

#include "replay/input_error.h"
#include "replay/message_text.h"
#include "replay/modules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace replay {

namespace {

// The default branch covers headings and any kind not listed above.
const char *kindName(host::ControlKind kind) {
    switch (kind) {
    case host::ControlKind::floatField: return "float field";
    case host::ControlKind::choice: return "choice";
    case host::ControlKind::button: return "button";
    case host::ControlKind::itemList: return "item list";
    case host::ControlKind::dragButton: return "drag button";
    case host::ControlKind::info: return "info field";
    default: return "heading";
    }
}

// How steps name a control: "X", "X #2" for the second of its kind so named.
std::string shownName(const std::string &label, int nth) {
    // An empty label is shown as "(no label)", and nth 1 adds no suffix; ("Size", 2) gives "Size
    // #2".
    const std::string name = label.empty() ? "(no label)" : label;
    return nth > 1 ? name + " #" + std::to_string(nth) : name;
}

// With no missing channels and a unit scale the item takes the plain path. Otherwise the default
// channels are listed in order, skipping those named in `missing`: indices 0 to 2 take position, 3
// to 5 rotation, and the rest scale.
host::Item &buildItem(host::Scene &scene, const ItemSetup &item) {
    const bool unitScale = item.scale[0] == 1.0 && item.scale[1] == 1.0 && item.scale[2] == 1.0;
    if (item.missing.empty() && unitScale)
        return scene.addItem(item.name, item.position, item.rotation);
    std::vector<std::pair<std::string, double>> channels;
    for (std::size_t i = 0; i < host::defaultChannelNames.size(); ++i) {
        const std::string name = host::defaultChannelNames[i];
        if (std::find(item.missing.begin(), item.missing.end(), name) != item.missing.end())
            continue;
        const double value = i < 3 ? item.position[i] : i < 6 ? item.rotation[i - 3] : item.scale[i - 6];
        channels.emplace_back(name, value);
    }
    return scene.addItem(item.name, channels);
}

// When a key sits exactly at t, its value is returned with keyed true. Otherwise the envelope's
// value at t is returned with keyed false, which changeName reads as no key.
KeyAt keyAt(const host::Envelope &envelope, double t) {
    const std::ptrdiff_t i = envelope.find(t);
    if (i >= 0)
        return {true, envelope.keys()[static_cast<std::size_t>(i)].value};
    return {false, envelope.valueAt(t)};
}

// A channel as it was before the run: its name and a copy of its envelope.
struct ChannelCopy {
    const char *name;
    host::Envelope envelope;
};

// Envelopes are stored by value in ChannelCopy, so later edits by the tool leave these copies
// unchanged for collect to compare against.
std::vector<ChannelCopy> copyChannels(const host::Item &item) {
    std::vector<ChannelCopy> copies;
    for (const host::Channel &c : item.channels)
        copies.push_back({c.name, c.envelope});
    return copies;
}

// Position (first) or rotation (offset 3) of a copied channel group at t.
// The three default channels from `first` on, as copied; a missing one
// reads `missing`.
host::Vec3 readVector(const std::vector<ChannelCopy> &channels, std::size_t first, double t, double missing = 0.0) {
    // For each axis, every copy is scanned and the last one with a matching name wins. An axis
    // with no such channel keeps `missing`, which collect sets to 1.0 for scale.
    host::Vec3 out{missing, missing, missing};
    for (std::size_t k = 0; k < 3; ++k)
        for (const ChannelCopy &c : channels)
            if (std::strcmp(c.name, host::defaultChannelNames[first + k]) == 0)
                out[k] = c.envelope.valueAt(t);
    return out;
}

} // namespace

class Session::Player {
public:
    // The scene is built before it is copied, so before_ holds the scenario's starting keys. An
    // error opening the module is rethrown with the scenario file and the module's line.
    explicit Player(const Scenario &scenario) : scenario_(scenario) {
        buildScene();
        for (const host::Item &item : host_.scene.items())
            before_.push_back(copyChannels(item));
        try {
            module_ = openModule(scenario_.module, scenario_.folder);
        } catch (const InputError &e) {
            throw InputError(scenario_.file + ":" + std::to_string(scenario_.moduleLine) + ": module " +
                             quotedInput(scenario_.module) + ": " + e.what());
        }
    }

    // A logic_error from the host is reported as an InputError prefixed with the step's file, line
    // and number.
    void take(const Step &step) {
        try {
            play(step);
        } catch (const std::logic_error &e) { // the host refused what no user could do
            throw InputError(stepPrefix(scenario_, step) + e.what());
        }
    }

    Outcome outcome() { return collect(before_); }

    host::Host &host() { return host_; }
    // Returns null when no activate step has run yet or the tool has finished.
    host::Tool *activeTool() { return tool_ && tool_->active() ? tool_.get() : nullptr; }

    // drawn is cleared before drawing and after the move, so lines from other draws neither leak
    // in nor remain.
    std::vector<host::DrawnLine> drawing(int viewport) {
        host_.drawn.clear();
        if (host::Tool *tool = activeTool())
            tool->draw(viewport);
        std::vector<host::DrawnLine> lines = std::move(host_.drawn);
        host_.drawn.clear();
        return lines;
    }

private:
    [[noreturn]] void fail(const Step &step, const std::string &message) const {
        throw InputError(stepPrefix(scenario_, step) + message);
    }

    // Keys are set on each item as it is built. Parents are set in a second pass so a parent may
    // come after its child in the list; parseScenario has already refused names that are not in
    // the scene.
    void buildScene() {
        host_.scene.setTime(scenario_.time);
        for (const ItemSetup &described : scenario_.items) {
            host::Item &item = buildItem(host_.scene, described);
            for (const ChannelKeys &keys : described.keys)
                for (const host::Key &key : keys.keys)
                    item.channel(keys.channel)->envelope.setKey(key.time, key.value);
        }
        for (const ItemSetup &described : scenario_.items)
            if (!described.parent.empty())
                host_.scene.setParent(*host_.scene.find(described.name), host_.scene.find(described.parent));
        select(scenario_.selection);
        host_.viewports.clear();
        for (const ViewportSetup &v : scenario_.viewports) {
            host::Viewport viewport;
            viewport.view = v.view;
            viewport.gridSize = v.grid;
            viewport.pixelsPerUnit = v.pixelsPerUnit;
            viewport.centerX = v.centerX;
            viewport.centerY = v.centerY;
            viewport.width = v.width;
            viewport.height = v.height;
            host_.viewports.push_back(viewport);
        }
    }

    // By a table of the scene's names, so that selecting much of a large
    // scene costs what reading the names does. Names are unique; one the
    // scene lacks is passed over.
    void select(const std::vector<std::string> &names) {
        // The string_view keys point into the scene's item names, which outlive this local map.
        // const_cast is used because items() yields const items while select needs mutable
        // pointers.
        std::unordered_map<std::string_view, host::Item *> byName;
        byName.reserve(host_.scene.items().size());
        for (const host::Item &item : host_.scene.items())
            byName.emplace(item.name, const_cast<host::Item *>(&item));
        std::vector<host::Item *> items;
        items.reserve(names.size());
        for (const std::string &name : names) {
            const auto found = byName.find(name);
            if (found != byName.end())
                items.push_back(found->second);
        }
        host_.scene.select(items);
    }

    host::Tool &activeTool(const Step &step) {
        if (!tool_)
            fail(step, "no tool is active: add an \"activate\" step before this one");
        if (!tool_->active())
            fail(step, "the tool is done: add an \"activate\" step to use it again");
        return *tool_;
    }

    host::Panel &panel(const Step &step) {
        activeTool(step);
        host::Panel *panel = host_.currentPanel();
        if (!panel)
            fail(step, "the tool has no panel");
        return *panel;
    }

    // A control matches when its kind, trimmed label and nth from numbered() all agree. On
    // failure, the message lists the controls of that kind, e.g. "float fields: Size, Size #2".
    host::Control &control(const Step &step, host::ControlKind kind, const std::string &label) {
        host::Panel &p = panel(step);
        std::string offered;
        for (const auto &[control, nth] : numbered(p)) {
            if (control->kind != kind)
                continue;
            if (trimmed(control->label) == trimmed(label) && nth == step.nth)
                return *control;
            offered += (offered.empty() ? "" : ", ") + shownName(trimmed(control->label), nth);
        }
        const std::string name = kindName(kind);
        fail(step, "the panel \"" + p.title + "\" has no " + name + " \"" + shownName(trimmed(label), step.nth) + "\" (" +
                       (offered.empty() ? "it has no " + name : name + "s: " + offered) + ")");
    }

    // The drag button is found by the free function below: on the field's row, the nearest one to
    // its right.
    host::Control &dragButtonBeside(const Step &step, const host::Control &field) {
        host::Control *button = replay::dragButtonBeside(field);
        if (!button)
            fail(step, "the float field \"" + trimmed(field.label) + "\" has no drag button beside it");
        return *button;
    }

    int pixelDelta(const Step &step, double from, double to) const {
        // The difference is rounded; from 100.4 to 103 gives round(2.6) = 3. NaN also fails the
        // check, because every comparison with NaN is false.
        const double d = std::round(to - from);
        if (!(std::fabs(d) < INT_MAX))
            fail(step, "the cursor is too far from the press to be a mouse movement");
        return static_cast<int>(d);
    }

    // The event for a cursor in the pressed viewport, with the pixel offsets
    // from the press.
    ToolEvent eventAt(const Step &step, const Cursor &cursor) {
        const host::Viewport &view = host_.viewports[static_cast<std::size_t>(mouse_.viewport)];
        const int flags = step.modifier ? EVENT_FLAG_MODIFIER : 0;
        double x = 0, y = 0, depth = 0;
        switch (cursor.kind) {
        case Cursor::Kind::world:
            view.project(cursor.value, x, y, depth);
            return host_.eventAt(mouse_.viewport, cursor.value, pixelDelta(step, mouse_.x, x),
                                 pixelDelta(step, mouse_.y, y), flags);
        case Cursor::Kind::pixel:
            x = cursor.value[0];
            y = cursor.value[1];
            break;
        case Cursor::Kind::offset:
            x = mouse_.x + cursor.value[0];
            y = mouse_.y + cursor.value[1];
            break;
        case Cursor::Kind::none:
            return mouse_.last;
        }
        return host_.eventAtPixel(mouse_.viewport, x, y, pixelDelta(step, mouse_.x, x), pixelDelta(step, mouse_.y, y),
                                  flags);
    }

    // The press pixel is stored before eventAt runs, so the press event's own offsets are 0. A
    // second press without an up is refused.
    void press(const Step &step, int viewport, const Cursor &at) {
        host::Tool &tool = activeTool(step);
        if (mouse_.down)
            fail(step, "the mouse button is already down: add an \"up\" step first");
        mouse_.viewport = viewport;
        const host::Viewport &view = host_.viewports[static_cast<std::size_t>(viewport)];
        double depth = 0;
        if (at.kind == Cursor::Kind::world) {
            view.project(at.value, mouse_.x, mouse_.y, depth);
        } else {
            mouse_.x = at.value[0];
            mouse_.y = at.value[1];
        }
        const ToolEvent event = eventAt(step, at);
        // Layout starts the tool's interaction, then reports the press.
        tool.start(event);
        tool.down(event);
        mouse_.down = true;
        mouse_.last = event;
    }

    void moveTo(const Step &step, const Cursor &at) {
        host::Tool &tool = activeTool(step);
        if (!mouse_.down)
            fail(step, "the mouse button is not down: add a \"down\" step first");
        mouse_.last = eventAt(step, at);
        tool.move(mouse_.last);
    }

    void release(const Step &step, const Cursor &at) {
        host::Tool &tool = activeTool(step);
        if (!mouse_.down)
            fail(step, "the mouse button is not down: add a \"down\" step first");
        mouse_.last = eventAt(step, at);
        // The flags are reset from this step, because a cursor of kind none returns the last event
        // with that step's flags.
        mouse_.last.eventFlags = step.modifier ? EVENT_FLAG_MODIFIER : 0;
        tool.up(mouse_.last);
        mouse_.down = false;
    }

    void play(const Step &step) {
        switch (step.action) {
        // The old tool is told it is done, then destroyed before the new one is made, and the
        // mouse state is reset. A nonzero activation result is a failure.
        case Action::activate: {
            if (tool_)
                tool_->done();
            mouse_ = Mouse{};
            tool_.reset();
            tool_ = std::make_unique<host::Tool>(host_, *module_);
            if (tool_->result() != 0)
                fail(step, "the tool did not activate: " + host::activationResultText(tool_->result()));
            break;
        }
        case Action::down:
            press(step, step.viewport, step.at);
            break;
        case Action::move:
            moveTo(step, step.at);
            break;
        case Action::up:
            release(step, step.at);
            break;
        case Action::drag:
            press(step, step.viewport, step.at);
            // In a drag, `by` serves for both the move and the release, so the release happens
            // where the move ended.
            moveTo(step, step.by);
            release(step, step.by);
            break;
        case Action::type:
            host_.typeNumber(control(step, host::ControlKind::floatField, step.control), step.value);
            break;
        case Action::choose: {
            host::Control &choice = control(step, host::ControlKind::choice, step.control);
            // The index is taken as given, or found by exact text. A miss lists every entry with
            // its index, e.g. 0 "Linear", 1 "Smooth".
            int index = step.entryIndex.value_or(-1);
            if (!step.entryIndex) {
                const auto found = std::find(choice.entries.begin(), choice.entries.end(), step.entryText);
                index = found == choice.entries.end() ? -1 : static_cast<int>(found - choice.entries.begin());
            }
            if (index < 0 || static_cast<std::size_t>(index) >= choice.entries.size()) {
                std::string entries;
                for (std::size_t i = 0; i < choice.entries.size(); ++i)
                    entries += (i ? ", " : "") + std::to_string(i) + " \"" + choice.entries[i] + "\"";
                const std::string asked = step.entryIndex ? std::to_string(*step.entryIndex) : "\"" + step.entryText + "\"";
                fail(step, "the choice \"" + trimmed(choice.label) + "\" has no entry " + asked + " (entries: " + entries + ")");
            }
            host_.choose(choice, index);
            break;
        }
        case Action::press:
            host_.press(control(step, host::ControlKind::button, step.control));
            break;
        case Action::nudge: {
            // The positions are sent to the drag button one after another, in order.
            host::Control &button = dragButtonBeside(step, control(step, host::ControlKind::floatField, step.control));
            for (int position : step.positions)
                host_.dragTo(button, position);
            break;
        }
        case Action::pick:
            // The list is matched with an empty label, so only an item list whose trimmed label is
            // empty, taken as the step's nth, qualifies.
            host_.pick(control(step, host::ControlKind::itemList, ""), step.item ? host_.scene.find(*step.item) : nullptr);
            break;
        case Action::close:
            host_.closePanel(panel(step));
            break;
        case Action::time:
            host_.scene.setTime(step.value);
            break;
        case Action::select:
            select(step.items);
            break;
        case Action::frame: {
            // A press is turned into world points by the framing it began
            // in, so the framing changes only between drags.
            if (mouse_.down)
                fail(step, "the mouse button is down: add an \"up\" step first");
            host::Viewport &view = host_.viewports[static_cast<std::size_t>(step.viewport)];
            view.pixelsPerUnit = step.scale;
            view.centerX = step.centerX;
            view.centerY = step.centerY;
            // The viewport's size changes only when the step gives a positive width.
            if (step.width > 0) {
                view.width = step.width;
                view.height = step.height;
            }
            break;
        }
        case Action::done: {
            // The panel's state is saved before done, and marked closed afterwards, so the outcome
            // reports the panel as it stood at done.
            host::Tool &tool = activeTool(step);
            // Destroying the panel frees its controls: the fields the report
            // shows of it are read before.
            if (host::Panel *panel = host_.currentPanel())
                panelAtDone_ = panelState(*panel);
            tool.done();
            if (panelAtDone_)
                panelAtDone_->open = false;
            mouse_ = Mouse{};
            break;
        }
        }
    }

    // List controls hold an item's address as an integer. The scene is searched linearly for it,
    // and "(none)" is returned for 0 or an address that matches no item.
    std::string itemName(intptr_t id) const {
        for (const host::Item &item : host_.scene.items())
            if (reinterpret_cast<intptr_t>(&item) == id)
                return item.name;
        return "(none)";
    }

    PanelState panelState(host::Panel &panel) const {
        // Only float, choice, info and list controls are reported; buttons, drag buttons and
        // headings are skipped. A choice index out of range keeps an empty text.
        PanelState state{panel.title, panel.open && !panel.destroyed, {}};
        for (const auto &[c, nth] : numbered(panel)) {
            FieldValue field{trimmed(c->label), nth, "", std::nullopt, ""};
            if (c->kind == host::ControlKind::floatField) {
                field.kind = "float";
                field.number = c->number;
            } else if (c->kind == host::ControlKind::choice) {
                field.kind = "choice";
                field.number = static_cast<double>(c->integer);
                if (c->integer >= 0 && static_cast<std::size_t>(c->integer) < c->entries.size())
                    field.text = c->entries[static_cast<std::size_t>(c->integer)];
            } else if (c->kind == host::ControlKind::info) {
                field.kind = "info";
                field.text = c->text;
            } else if (c->kind == host::ControlKind::itemList) {
                field.kind = "list";
                field.text = itemName(c->integer);
            } else {
                continue;
            }
            state.fields.push_back(field);
        }
        return state;
    }

    // Where the tool draws its origin cross in a front, a top and a side view.
    // The scenario's own viewports are put back after: a session goes on.
    std::vector<OriginMark> origins() {
        // With no active tool, no marks are returned. The cross's center is the mean of all line
        // endpoints: lines (90,100)-(110,100) and (100,90)-(100,110) sum to 400 in each coordinate
        // over n = 4, giving (100,100).
        std::vector<OriginMark> marks;
        if (!tool_ || !tool_->active())
            return marks;
        const std::vector<host::Viewport> kept = host_.viewports;
        host_.viewports = {{host::View::front}, {host::View::top}, {host::View::side}};
        for (int v = 0; v < 3; ++v) {
            host_.drawn.clear();
            tool_->draw(v);
            if (host_.drawn.empty())
                continue;
            double x = 0, y = 0;
            for (const host::DrawnLine &line : host_.drawn) {
                x += line.from[0] + line.to[0];
                y += line.from[1] + line.to[1];
            }
            const double n = 2.0 * static_cast<double>(host_.drawn.size());
            const host::Viewport &view = host_.viewports[static_cast<std::size_t>(v)];
            marks.push_back({view.view, view.unproject(x / n, y / n)});
        }
        host_.drawn.clear();
        host_.viewports = kept;
        return marks;
    }

    // Position and rotation channels are always reported, and other channels only when keyed at t
    // before or after. Before and after are paired by position: the i-th copy belongs to the i-th
    // item, and c walks channels in the same order.
    Outcome collect(const std::vector<std::vector<ChannelCopy>> &before) {
        Outcome out;
        out.title = scenario_.file;
        out.modulePath = module_->path();
        out.server = module_->server().name ? module_->server().name : "";
        out.time = host_.scene.time();
        out.viewports = scenario_.viewports;
        const double t = out.time;
        // Sorted, so that a large selection of a large scene costs n log n.
        std::vector<ItemId> selection = host_.scene.selectedItems();
        std::sort(selection.begin(), selection.end());
        // Where each item was in the world before: its own channels as they
        // were, carried through its parents' as they were. The parents' are
        // found by an index built only when some item has a parent.
        std::map<const host::Item *, std::size_t> indexOf;
        bool parented = false;
        for (const host::Item &item : host_.scene.items())
            parented = parented || item.parent;
        if (parented)
            for (const host::Item &item : host_.scene.items())
                indexOf.emplace(&item, indexOf.size());
        // The item's copied position is carried through each ancestor's copied position, rotation
        // and scale in turn, nearest parent first. indexOf is used only when some item has a
        // parent, so at() is not reached without one.
        const auto worldBefore = [&](const host::Item &item, const std::vector<ChannelCopy> &own) {
            host::Vec3 p = readVector(own, 0, t);
            for (const host::Item *up = item.parent; up; up = up->parent) {
                const std::vector<ChannelCopy> &was = before[indexOf.at(up)];
                p = host::placeInParent(p, readVector(was, 0, t), readVector(was, 3, t), readVector(was, 6, t, 1.0));
            }
            return p;
        };
        std::size_t i = 0;
        for (const host::Item &item : host_.scene.items()) {
            const std::vector<ChannelCopy> &was = before[i++];
            std::size_t c = 0;
            for (const host::Channel &channel : item.channels) {
                ChannelChange change{item.name, channel.name, keyAt(was[c++].envelope, t), keyAt(channel.envelope, t)};
                const std::string_view name = channel.name;
                const bool moves = name.rfind("Position.", 0) == 0 || name.rfind("Rotation.", 0) == 0;
                if (moves || change.before.keyed || change.after.keyed)
                    out.channels.push_back(change);
            }
            ItemPose pose;
            pose.name = item.name;
            // Selected ids are compared as item addresses.
            pose.selected = std::binary_search(selection.begin(), selection.end(), static_cast<const void *>(&item));
            pose.positionBefore = worldBefore(item, was);
            pose.rotationBefore = readVector(was, 3, t);
            pose.positionAfter = host_.scene.worldPosition(item, t);
            if (i - 1 < scenario_.items.size() && scenario_.items[i - 1].hasMeshBox) {
                const ItemSetup &setup = scenario_.items[i - 1];
                // Bit k of the corner number picks max or min on axis k; corner 5 (binary 101)
                // takes max x, min y and max z.
                for (int corner = 0; corner < 8; ++corner) {
                    host::Vec3 local;
                    for (std::size_t k = 0; k < 3; ++k)
                        local[k] = (corner >> k) & 1 ? setup.meshMax[k] : setup.meshMin[k];
                    pose.meshCorners.push_back(host_.scene.worldPoint(item, local, t));
                }
            }
            pose.rotationAfter = host_.scene.rotation(item, t);
            out.items.push_back(pose);
        }
        // A destroyed panel is reported from the snapshot taken at done, since its controls are
        // gone.
        if (host::Panel *panel = host_.currentPanel())
            out.panel = panel->destroyed && panelAtDone_ ? *panelAtDone_ : panelState(*panel);
        out.origins = origins();
        return out;
    }

    // The pressed viewport and pixel, and the last event sent, kept between down, move and up
    // steps.
    struct Mouse {
        bool down = false;
        int viewport = 0;
        double x = 0, y = 0; // the pixel pressed
        ToolEvent last{};
    };

    // The Player holds only a reference, so the scenario must outlive the Session.
    const Scenario &scenario_;
    std::vector<std::vector<ChannelCopy>> before_; // every item's channels before the first step
    // Destroyed in reverse: the tool is done before its module closes, and
    // both before the host goes.
    host::Host host_;
    std::unique_ptr<host::Module> module_;
    std::unique_ptr<host::Tool> tool_;
    Mouse mouse_;
    std::optional<PanelState> panelAtDone_; // the panel as the last done step found it
};

Session::Session(const Scenario &scenario) : player_(std::make_unique<Player>(scenario)) {}
Session::~Session() = default;
void Session::play(const Step &step) { player_->take(step); }
Outcome Session::outcome() { return player_->outcome(); }
host::Host &Session::host() { return player_->host(); }
host::Tool *Session::activeTool() { return player_->activeTool(); }
std::vector<host::DrawnLine> Session::drawing(int viewport) { return player_->drawing(viewport); }

// A control's nth counts the earlier controls that share its kind and trimmed label, starting at
// 1. The scan is quadratic in the number of controls.
std::vector<std::pair<host::Control *, int>> numbered(host::Panel &panel) {
    std::vector<std::pair<host::Control *, int>> out;
    for (host::Control &control : panel.controls) {
        int nth = 1;
        for (const auto &[earlier, ignored] : out)
            nth += earlier->kind == control.kind && trimmed(earlier->label) == trimmed(control.label);
        out.emplace_back(&control, nth);
    }
    return out;
}

// Among drag buttons on the field's panel, the one on the same y, to the right of the field, with
// the smallest x is chosen; null if there is none.
host::Control *dragButtonBeside(const host::Control &field) {
    host::Control *best = nullptr;
    for (host::Control &c : field.panel->controls)
        if (c.kind == host::ControlKind::dragButton && c.y == field.y && c.x > field.x && (!best || c.x < best->x))
            best = &c;
    return best;
}

// Only spaces and tabs are trimmed; a label made only of them gives "".
std::string trimmed(const std::string &label) {
    const std::size_t first = label.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return label.substr(first, label.find_last_not_of(" \t") - first + 1);
}

// Compares the key state at the scene time before and after the run: none, created, removed, kept
// (same value) or changed.
const char *changeName(const ChannelChange &change) {
    if (!change.before.keyed)
        return change.after.keyed ? "created" : "none";
    if (!change.after.keyed)
        return "removed";
    return change.before.value == change.after.value ? "kept" : "changed";
}

// One session is built, every step is played in order, and the first failing step throws before
// any outcome is made.
Outcome play(const Scenario &scenario) {
    Session session(scenario);
    for (const Step &step : scenario.steps)
        session.play(step);
    return session.outcome();
}

} // namespace replay
