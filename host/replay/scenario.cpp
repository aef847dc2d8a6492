// scenario.cpp: reading a scenario file into plain data, checking every
// field so that a mistake is reported where it was made.
#include "replay/scenario.h"

#include "replay/files.h"
#include "replay/input_error.h"
#include "replay/json_fields.h"
#include "replay/located_json.h"
#include "replay/message_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <iomanip>
#include <map>
#include <limits>
#include <set>
#include <sstream>

namespace replay {

using nlohmann::json;

namespace {

// Maps each Action to its "do" name; readStep uses it to parse, actionName uses it to print, and
// its order is the order the "steps: ..." message lists.
const struct {
    Action action;
    const char *name;
} actionNames[] = {
    {Action::activate, "activate"}, {Action::down, "down"},     {Action::move, "move"},
    {Action::up, "up"},             {Action::drag, "drag"},     {Action::type, "type"},
    {Action::choose, "choose"},     {Action::press, "press"},   {Action::nudge, "nudge"},
    {Action::pick, "pick"},         {Action::close, "close"},   {Action::time, "time"},
    {Action::select, "select"},     {Action::frame, "frame"},   {Action::done, "done"},
};

// The host's channel names, copied into a vector once so that find and joined can work on them.
const std::vector<std::string> &defaultChannels() {
    static const std::vector<std::string> names(host::defaultChannelNames.begin(), host::defaultChannelNames.end());
    return names;
}

// The keys of an item: {"Position.X": [[time, value], ...], ...}.
std::vector<ChannelKeys> readKeys(const Fields &f, const std::vector<std::string> &missing) {
    // Example: {"Position.X": [[0, 1], [2, 3]]} gives one ChannelKeys for "Position.X" with the
    // keys (0, 1) and (2, 3).
    const json &keys = f.at("keys");
    if (!keys.is_object())
        f.fail("keys", "must be an object of channel names, not " + typeOf(keys));
    std::vector<ChannelKeys> out;
    for (const auto &[channel, list] : keys.items()) {
        // The child context makes a message name the channel inside "keys" of this item, not the
        // item alone.
        const Fields channelField = f.child("keys", "\"keys\" of " + f.context());
        if (std::find(defaultChannels().begin(), defaultChannels().end(), channel) == defaultChannels().end())
            channelField.fail(channel, "is not a channel (channels: " + joined(defaultChannels()) + ")");
        // A channel listed in "missing" cannot also have keys; readItem reads "missing" first so
        // that this list is filled in.
        if (std::find(missing.begin(), missing.end(), channel) != missing.end())
            channelField.fail(channel, "is listed as missing, so it can have no keys");
        ChannelKeys entry{channel, {}};
        const std::string badKey = "must be a list of [time, value] pairs";
        if (!list.is_array())
            channelField.fail(channel, badKey);
        for (const json &key : list) {
            // Each key must hold exactly two entries, its time and its value, both read as
            // numbers.
            if (!key.is_array() || key.size() != 2)
                channelField.fail(channel, badKey);
            entry.keys.push_back({channelField.numberAt(key[0], channel), channelField.numberAt(key[1], channel)});
        }
        out.push_back(std::move(entry));
    }
    return out;
}

ItemSetup readItem(const Fields &f) {
    // These are the only field names an item may hold.
    f.allow({"name", "position", "rotation", "scale", "keys", "missing", "parent"});
    ItemSetup item;
    item.name = f.text("name");
    // An empty name is rejected because steps, the selection and parents all refer to items by
    // name.
    if (item.name.empty())
        f.fail("name", "must not be empty");
    // Position, rotation and scale keep ItemSetup's defaults when the file leaves them out.
    if (f.has("position"))
        item.position = f.vec3("position");
    if (f.has("rotation"))
        item.rotation = f.vec3("rotation");
    if (f.has("scale"))
        item.scale = f.vec3("scale");
    if (f.has("missing")) {
        item.missing = f.names("missing");
        for (const std::string &name : item.missing)
            if (std::find(defaultChannels().begin(), defaultChannels().end(), name) == defaultChannels().end())
                f.fail("missing", "names " + quotedInput(name) + ", which is not a channel (channels: " +
                                      joined(defaultChannels()) + ")");
    }
    if (f.has("keys"))
        item.keys = readKeys(f, item.missing);
    if (f.has("parent")) {
        // Only emptiness is checked here; whether the parent exists and whether parents form a
        // loop are checked by checkParents once every item has been read.
        item.parent = f.text("parent");
        if (item.parent.empty())
            f.fail("parent", "must name an item");
    }
    return item;
}

// The reverse of viewName over the three views; any other text gives nullopt.
std::optional<host::View> viewNamed(const std::string &name) {
    for (host::View view : {host::View::front, host::View::top, host::View::side})
        if (name == viewName(view))
            return view;
    return std::nullopt;
}

// A number for a message, as short as it reads exactly enough.
std::string formatBound(double v) { return numberText(v); }

// "; did you mean \"drag\"?" when one of `names` is near `word`.
std::string nearest(const std::string &word, const std::vector<std::string> &names) {
    // Gives "" when no name is within two edits, so the hint can be appended to a message
    // unconditionally.
    const std::string close = closestName(word, names);
    return close.empty() ? "" : "; did you mean \"" + close + "\"?";
}

// A framing a view can be drawn at: the scenario's viewports and "frame"
// steps keep to the same bounds.
[[noreturn]] void failScale(const Fields &f, double scale) {
    // The bounds and the value are printed with numberText, so the message shows them as they were
    // given rather than padded to six decimals.
    f.fail("scale", "must be from " + formatBound(smallestScale) + " to " + formatBound(largestScale) +
                        " pixels per unit, not " + formatBound(scale));
}

[[noreturn]] void failCenter(const Fields &f) {
    f.fail("center", "must be window pixels no farther than " + formatBound(farthestCenter) + " from 0");
}

// "view" is required; grid and scale fall back to ViewportSetup's defaults, and center is
// optional.
ViewportSetup readViewport(const Fields &f) {
    f.allow({"view", "grid", "scale", "center"});
    ViewportSetup v;
    const std::string view = f.text("view");
    const auto named = viewNamed(view);
    if (!named)
        f.fail("view", "must be \"front\", \"top\" or \"side\", not " + quotedInput(view));
    v.view = *named;
    v.grid = f.number("grid", v.grid);
    if (v.grid < 0)
        f.fail("grid", "must not be negative");
    v.pixelsPerUnit = f.number("scale", v.pixelsPerUnit);
    // The test is written as a negation so that a NaN, which fails every comparison, is rejected
    // as well.
    if (!(v.pixelsPerUnit >= smallestScale && v.pixelsPerUnit <= largestScale))
        failScale(f, v.pixelsPerUnit);
    if (f.has("center")) {
        // The center is read as two numbers, x and y, both checked against farthestCenter.
        const host::Vec3 c = f.vec3("center", 2);
        if (!(std::fabs(c[0]) <= farthestCenter && std::fabs(c[1]) <= farthestCenter))
            failCenter(f);
        v.centerX = c[0];
        v.centerY = c[1];
    }
    return v;
}

// What a step may hold besides "do", by action.
std::vector<std::string> stepFields(Action action) {
    // The fields each action may hold besides "do"; the "viewport" field appears only for the
    // actions that start a press or change a framing.
    switch (action) {
    case Action::down: return {"viewport", "at", "pixel", "modifier", "fine"};
    case Action::move:
    case Action::up: return {"at", "pixel", "by", "modifier", "fine"};
    case Action::drag: return {"viewport", "at", "pixel", "by", "modifier", "fine"};
    case Action::type: return {"control", "nth", "value"};
    case Action::choose: return {"control", "nth", "entry"};
    case Action::press: return {"control", "nth"};
    case Action::nudge: return {"control", "nth", "positions"};
    case Action::pick: return {"nth", "item"};
    case Action::time: return {"value"};
    case Action::select: return {"items"};
    case Action::frame: return {"viewport", "scale", "center"};
    case Action::activate:
    case Action::close:
    case Action::done: return {};
    }
    // Reached only for a value outside the enumeration.
    return {};
}

// "at" (a world point), "pixel" (a window pixel) or "by" (pixels from the
// press); at most one of those `allowed`.
Cursor readCursor(const Fields &f, const std::vector<std::string> &allowed, bool required) {
    // Collects which of the allowed position fields are present; when two or more are given, the
    // message names the first two found.
    std::vector<std::string> given;
    for (const std::string &key : allowed)
        if (f.has(key))
            given.push_back(key);
    if (given.size() > 1)
        f.failHere("give one of \"" + given[0] + "\" and \"" + given[1] + "\", not both");
    if (given.empty()) {
        if (required)
            f.failHere("say where: \"" + joined(allowed) + "\" (one of them) is missing");
        // Optional and absent, for example an "up" step with no position, gives a default Cursor.
        return {};
    }
    const std::string &key = given[0];
    // "at" is a full world point, while "pixel" and "by" are read as two numbers each, in window
    // pixels.
    if (key == "at")
        return {Cursor::Kind::world, f.vec3(key)};
    return {key == "pixel" ? Cursor::Kind::pixel : Cursor::Kind::offset, f.vec3(key, 2)};
}

// An absent field gives 0, the first viewport; a name picks the first viewport of that view; a
// number must be a valid index.
int readViewportRef(const Fields &f, const std::vector<ViewportSetup> &viewports) {
    if (!f.has("viewport"))
        return 0;
    const json &v = f.at("viewport");
    if (v.is_string()) {
        const std::string name = v.get<std::string>();
        for (std::size_t i = 0; i < viewports.size(); ++i)
            if (name == viewName(viewports[i].view))
                return static_cast<int>(i);
        f.fail("viewport", "names " + quotedInput(name) + ", but the scene has no such viewport");
    }
    const int index = f.integerAt(v, "viewport", 0);
    // The list always holds at least one viewport, so size() - 1 cannot wrap; with the three
    // default viewports, "top" gives 1, and 3 fails with "0 to 2".
    if (static_cast<std::size_t>(index) >= viewports.size())
        f.fail("viewport", "is " + std::to_string(index) + ", but the scene has " + std::to_string(viewports.size()) +
                               " viewports (0 to " + std::to_string(viewports.size() - 1) + ")");
    return index;
}

// A viewport's framing: both the scale and the center, within bounds a
// view can be drawn at.
void readFraming(const Fields &f, Step &step, const std::vector<ViewportSetup> &viewports) {
    // Unlike a viewport setup, a "frame" step must give both scale and center, and both are held
    // to the same bounds.
    step.viewport = readViewportRef(f, viewports);
    f.require("scale");
    step.scale = f.number("scale");
    if (!(step.scale >= smallestScale && step.scale <= largestScale))
        failScale(f, step.scale);
    f.require("center");
    const host::Vec3 c = f.vec3("center", 2);
    if (!(std::fabs(c[0]) <= farthestCenter && std::fabs(c[1]) <= farthestCenter))
        failCenter(f);
    step.centerX = c[0];
    step.centerY = c[1];
}

// Scans all items for each name and reports the first name that matches no item.
void requireItems(const Fields &f, const std::string &key, const std::vector<std::string> &names,
                  const std::vector<ItemSetup> &items) {
    for (const std::string &name : names)
        if (std::none_of(items.begin(), items.end(), [&](const ItemSetup &i) { return i.name == name; }))
            f.fail(key, "names " + quotedInput(name) + ", which is not an item of the scene");
}

// Whether a mouse step holds the modifier key: "modifier", or "fine", the
// name older files give it.
bool readModifier(const Fields &f) {
    // Giving both names is an error; otherwise the one that is present is read, and false is used
    // when neither is.
    if (f.has("modifier") && f.has("fine"))
        f.failHere("give \"modifier\" only: \"fine\" is its old name, and a step holds one of them");
    return f.boolean(f.has("fine") ? "fine" : "modifier", false);
}

// The step's "do" must match the table exactly; an unknown name lists every step name and a near
// match if there is one.
Step readStep(const Fields &f, const Scenario &scenario) {
    Step step;
    const std::string name = f.text("do");
    const auto found = std::find_if(std::begin(actionNames), std::end(actionNames),
                                    [&](const auto &a) { return name == a.name; });
    if (found == std::end(actionNames)) {
        std::vector<std::string> known;
        for (const auto &a : actionNames)
            known.push_back(a.name);
        f.fail("do", "is " + quotedInput(name) + ", which is no step (steps: " + joined(known) + ")" + nearest(name, known));
    }
    step.action = found->action;
    // Extends the context with the action, for example "step 3 (drag)", so later messages say
    // which kind of step was meant.
    const Fields s(f, f.context() + " (" + name + ")");
    std::vector<std::string> known = stepFields(step.action);
    // "do" is always allowed, in addition to the action's own fields.
    known.insert(known.begin(), "do");
    s.allow(known);

    switch (step.action) {
    case Action::down:
        step.viewport = readViewportRef(s, scenario.viewports);
        // A press must say where it happens, as a world point or a window pixel; "by" is not
        // allowed because an offset counts from a press.
        step.at = readCursor(s, {"at", "pixel"}, true);
        break;
    case Action::move:
        step.at = readCursor(s, {"at", "pixel", "by"}, true);
        break;
    case Action::up:
        // A release may leave out its position.
        step.at = readCursor(s, {"at", "pixel", "by"}, false);
        break;
    case Action::drag:
        step.viewport = readViewportRef(s, scenario.viewports);
        step.at = readCursor(s, {"at", "pixel"}, true);
        // A drag gives its start with at or pixel and must also give "by", the pixel offset from
        // there.
        s.require("by");
        step.by = {Cursor::Kind::offset, s.vec3("by", 2)};
        break;
    case Action::type:
        step.value = s.number("value");
        break;
    case Action::choose: {
        s.require("entry");
        const json &entry = s.at("entry");
        // A string chooses the entry by its text; anything else is read as an index, 0 or more.
        if (entry.is_string())
            step.entryText = entry.get<std::string>();
        else
            step.entryIndex = s.integerAt(entry, "entry", 0);
        break;
    }
    case Action::nudge: {
        s.require("positions");
        const json &positions = s.at("positions");
        // An empty list is rejected; each position may be any int, negative ones included, since
        // the lower bound given is int's minimum.
        if (!positions.is_array() || positions.empty())
            s.fail("positions", "must be a list of whole numbers, the drag button's positions in turn");
        for (const json &p : positions)
            step.positions.push_back(s.integerAt(p, "positions", std::numeric_limits<int>::min()));
        break;
    }
    case Action::pick:
        s.require("item");
        // "item" must be present, but null is accepted and leaves step.item empty; a name must
        // match an item of the scene.
        if (!s.at("item").is_null()) {
            step.item = s.text("item");
            requireItems(s, "item", {*step.item}, scenario.items);
        }
        break;
    case Action::time:
        step.value = s.number("value");
        break;
    case Action::select:
        s.require("items");
        step.items = s.names("items");
        requireItems(s, "items", step.items, scenario.items);
        break;
    case Action::frame:
        readFraming(s, step, scenario.viewports);
        break;
    case Action::press:
    case Action::activate:
    case Action::close:
    case Action::done:
        break;
    }
    // Fields shared by several actions are read after the switch, once for all of them.
    if (step.action == Action::down || step.action == Action::move || step.action == Action::up ||
        step.action == Action::drag)
        step.modifier = readModifier(s);
    if (step.action == Action::type || step.action == Action::choose || step.action == Action::press ||
        step.action == Action::nudge)
        step.control = s.text("control");
    if (step.action == Action::type || step.action == Action::choose || step.action == Action::press ||
        step.action == Action::nudge || step.action == Action::pick)
        step.nth = s.integer("nth", 1, 1);
    return step;
}

} // namespace

// A linear scan of the table; a value that is not in it gives "?".
const char *actionName(Action action) {
    for (const auto &a : actionNames)
        if (a.action == action)
            return a.name;
    return "?";
}

const char *viewName(host::View view) {
    switch (view) {
    case host::View::front: return "front";
    case host::View::top: return "top";
    case host::View::side: return "side";
    }
    return "?";
}

// Example: "demo.json:12: step 3 (drag): "; a step whose line is not positive, such as one from
// parseStep, gets no ":line" part.
std::string stepPrefix(const Scenario &scenario, const Step &step) {
    return scenario.file + (step.line > 0 ? ":" + std::to_string(step.line) : std::string()) + ": step " +
           std::to_string(step.number) + " (" + actionName(step.action) + "): ";
}

namespace {

// Reads the glTF scene at `path` into the scenario's items, every item
// selected (a scenario's "selection" or --scene's caller may narrow it).
void loadSceneFile(Scenario &scenario, const std::string &path) {
    // A glTF FileError is turned into an InputError, so callers have only one kind of input error
    // to catch.
    gltf::SceneItems scene;
    try {
        scene = gltf::readScene(path);
    } catch (const gltf::FileError &e) {
        throw InputError(e.what());
    }
    // The items and the selection are replaced, not added to: every node becomes an item and is
    // selected.
    scenario.items.clear();
    scenario.selection.clear();
    for (const gltf::NodeItem &node : scene.items) {
        ItemSetup item;
        item.name = node.name;
        item.position = node.position;
        item.rotation = node.rotation;
        item.scale = node.scale;
        // A negative parent index marks a root; any other index refers to another node whose name
        // becomes the parent.
        if (node.parent >= 0)
            item.parent = scene.items[std::size_t(node.parent)].name;
        for (const gltf::ChannelKeys &keys : node.keys)
            item.keys.push_back({keys.channel, keys.keys});
        scenario.items.push_back(std::move(item));
        scenario.selection.push_back(node.name);
    }
    // Kept whole, so a scenario written elsewhere (the studio's Save)
    // still finds it.
    char *whole = ::realpath(path.c_str(), nullptr);
    // When realpath fails it returns null, and the path is kept as given; the memory realpath
    // allocates is released with free.
    scenario.sceneFile = whole ? whole : path;
    std::free(whole);
    scenario.sceneNotes = std::move(scene.notes);
    scenario.sceneKept = std::move(scene.kept);
}

} // namespace

// The first JSON document is the scenario; any later documents are steps that a recording
// appended, one per line.
Scenario parseScenario(const std::string &text, const std::string &file, const std::string &folder) {
    const LocatedJsonValues values = parseLocatedJsonValues(text, file);
    const LocatedJson &doc = values.documents.front();
    // Items or scene, then selection, then viewports are read before steps, because steps check
    // item names and viewport references against them.
    const Fields top(doc, file, doc.value, doc.documentLine(), "scenario");
    top.allow({"module", "time", "items", "scene", "selection", "viewports", "steps"});

    Scenario scenario;
    scenario.file = file;
    scenario.folder = folder;
    scenario.module = top.text("module");
    scenario.moduleLine = top.lineOf("module");
    // The time defaults to 0.0 when the file does not give one.
    scenario.time = top.number("time", 0.0);

    if (top.has("items")) {
        const json &items = top.at("items");
        if (!items.is_array())
            top.fail("items", "must be a list of items, not " + typeOf(items));
        std::set<std::string> names;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Fields f(doc, file, items[i], doc.lineOfElement(items, i), "items[" + std::to_string(i) + "]");
            scenario.items.push_back(readItem(f));
            // A repeated name fails at the later item, since the first one was already added to
            // the set.
            if (!names.insert(scenario.items.back().name).second)
                f.fail("name", quotedInput(scenario.items.back().name) + " is the name of an earlier item too; steps name items, so names must differ", false);
        }
        // checkParents runs only after every item has been read, so an item may name a parent that
        // is listed after it.
        checkParents(scenario.items, file + ": items: ");
    }
    if (top.has("scene")) {
        if (top.has("items"))
            top.fail("scene", "a scenario has \"items\" or a \"scene\" file, not both");
        const std::string path = top.text("scene");
        if (path.empty())
            top.fail("scene", "must name a glTF file");
        try {
            // A relative scene path is taken from the scenario's folder; the loader's message is
            // reported again at the "scene" field.
            loadSceneFile(scenario, path.front() == '/' ? path : folder + "/" + path);
        } catch (const InputError &e) {
            top.fail("scene", e.what());
        }
    }

    // Without "selection", every item is selected, including the items that come from a scene
    // file.
    if (top.has("selection")) {
        scenario.selection = top.names("selection");
        requireItems(top, "selection", scenario.selection, scenario.items);
    } else {
        scenario.selection.clear();
        for (const ItemSetup &item : scenario.items)
            scenario.selection.push_back(item.name);
    }

    if (top.has("viewports")) {
        const json &viewports = top.at("viewports");
        if (!viewports.is_array() || viewports.empty())
            top.fail("viewports", "must be a list of at least one viewport");
        for (std::size_t i = 0; i < viewports.size(); ++i) {
            scenario.viewports.push_back(readViewport(
                Fields(doc, file, viewports[i], doc.lineOfElement(viewports, i), "viewports[" + std::to_string(i) + "]")));
        }
    } else {
        // The default viewports are front, top and side, at indices 0, 1 and 2.
        scenario.viewports = {{host::View::front}, {host::View::top}, {host::View::side}};
    }

    top.require("steps");
    const json &steps = top.at("steps");
    if (!steps.is_array())
        top.fail("steps", "must be a list of steps, not " + typeOf(steps));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Steps in the list are numbered from 1, and each one records the line of its element.
        const int line = doc.lineOfElement(steps, i);
        Step step = readStep(Fields(doc, file, steps[i], line, "step " + std::to_string(i + 1)), scenario);
        step.number = static_cast<int>(i + 1);
        step.line = line;
        scenario.steps.push_back(std::move(step));
    }
    // Steps appended after the scenario, one a line, as a recording writes
    // them while it goes on.
    for (std::size_t i = 1; i < values.documents.size(); ++i) {
        const LocatedJson &appended = values.documents[i];
        // Appended steps continue the numbering: with 4 steps in the list and 2 appended, they
        // become steps 5 and 6.
        const int number = static_cast<int>(scenario.steps.size() + 1);
        Step step = readStep(Fields(appended, file, appended.value, appended.documentLine(),
                                    "step " + std::to_string(number)),
                             scenario);
        step.number = number;
        step.line = appended.documentLine();
        scenario.steps.push_back(std::move(step));
    }
    // The cut-off line found by the parser is passed through to the scenario.
    scenario.cutOffLine = values.cutOffLine;
    return scenario;
}

// Reads one step against an existing scenario; it gets the next number after the scenario's steps,
// but its line is left unset.
Step parseStep(const std::string &text, const Scenario &scenario, const std::string &source) {
    const LocatedJson doc = parseLocatedJson(text, source);
    const int number = static_cast<int>(scenario.steps.size() + 1);
    Step step = readStep(Fields(doc, source, doc.value, doc.documentLine(), "step " + std::to_string(number)), scenario);
    step.number = number;
    return step;
}

Scenario loadScenario(const std::string &path) {
    // Relative module and scene paths are then resolved from the scenario file's own folder.
    return parseScenario(readFile(path), path, folderOf(path));
}

void checkParents(const std::vector<ItemSetup> &items, const std::string &where) {
    // emplace keeps the first item of a repeated name; parseScenario has already rejected repeats
    // among "items".
    std::map<std::string, const ItemSetup *> byName;
    for (const ItemSetup &item : items)
        byName.emplace(item.name, &item);
    for (const ItemSetup &item : items) {
        if (item.parent.empty())
            continue;
        if (!byName.count(item.parent))
            throw InputError(where + quotedInput(item.name) + " has the parent " + quotedInput(item.parent) +
                             ", which is not an item of the scene");
        int above = 0;
        // Walks up from the parent: for example, if A has parent B and B has parent A, the walk
        // from A reaches A again and reports a loop.
        for (const ItemSetup *up = byName.at(item.parent); up; up = up->parent.empty() ? nullptr : byName.at(up->parent)) {
            if (up == &item)
                throw InputError(where + "the parents of " + quotedInput(item.name) + " make a loop back to it");
            // The depth is counted per item, so a chain longer than maxParentDepth is rejected
            // even when it has no loop.
            if (++above > host::Scene::maxParentDepth)
                throw InputError(where + quotedInput(item.name) + " has more than " +
                                 std::to_string(host::Scene::maxParentDepth) + " parents above it");
            // Stopping here keeps byName.at from throwing on an unknown name; that ancestor's own
            // turn of the loop reports the name.
            if (!up->parent.empty() && !byName.count(up->parent))
                break; // reported for that item
        }
    }
}

// Saves the selection, since loading the scene selects every item, then puts it back only if each
// saved name exists in the new scene.
void replaceScene(Scenario &scenario, const std::string &path) {
    const std::vector<std::string> selection = scenario.selection;
    scenario.items.clear();
    loadSceneFile(scenario, path);
    for (const std::string &name : selection)
        if (std::none_of(scenario.items.begin(), scenario.items.end(), [&](const ItemSetup &i) { return i.name == name; }))
            throw InputError(scenario.file + ": selection: " + quotedInput(name) + " is not an item of the scene " + path);
    scenario.selection = selection;
}

// Builds a scenario with no steps from a glTF file alone, using the three default viewports and
// the pellwyn tool.
Scenario sceneScenario(const std::string &path) {
    Scenario scenario;
    scenario.file = path;
    scenario.folder = folderOf(path);
    loadSceneFile(scenario, path);
    for (const ItemSetup &item : scenario.items)
        scenario.selection.push_back(item.name);
    scenario.viewports = {{host::View::front}, {host::View::top}, {host::View::side}};
    scenario.module = "pellwyn";
    return scenario;
}

} // namespace replay
