// scenario.h: a scenario file as plain data. A scenario is a scene (items,
// time, selection, viewports), the tool module to load and the steps a user
// takes; README.md, "Scenario files", describes the format.
#pragma once

#include "host.h"
#include "gltf/scene_file.h"

#include <memory>

#include <optional>
#include <string>
#include <vector>

namespace replay {

struct ChannelKeys {
    std::string channel;
    std::vector<host::Key> keys;
};

// An item of the scene as the scenario sets it up.
struct ItemSetup {
    std::string name;
    host::Vec3 position{}; // the position channels' values where they have no key
    host::Vec3 rotation{}; // heading, pitch, bank in radians, likewise
    std::vector<ChannelKeys> keys;
    std::vector<std::string> missing; // default channels the item lacks
    host::Vec3 scale{1.0, 1.0, 1.0}; // the scale channels' values where they have no key
    std::string parent; // the item its channels are relative to; empty for none
};

// A viewport as the scenario sets it up.
struct ViewportSetup {
    host::View view = host::View::front;
    double grid = 1.0;
    double pixelsPerUnit = 50.0;
    double centerX = 320.0, centerY = 240.0;
};

// Where a mouse event happens.
struct Cursor {
    enum class Kind { none, world, pixel, offset };
    Kind kind = Kind::none;
    host::Vec3 value{}; // a world point; a window pixel x, y; or pixels dx, dy from the press
};

enum class Action { activate, down, move, up, drag, type, choose, press, nudge, pick, close, time, select, frame, done };

// The framings a "frame" step may give a viewport: pixels per unit, and how
// far from the window's corner (in pixels) the world origin may be put.
constexpr double smallestScale = 0.001, largestScale = 1e6;
constexpr double farthestCenter = 1e9;

struct Step {
    Action action = Action::activate;
    int number = 0; // 1-based, for messages
    int line = 0;   // where it starts in the file, 0 when not from a file

    // down, move, up, drag, frame
    int viewport = 0;
    Cursor at;     // down, move, up; where a drag starts
    Cursor by;     // drag: pixels from the start to the end
    bool modifier = false; // the modifier key held: the tool sees event flag bit 8

    // type, choose, press, nudge, pick: the control, by its label without
    // surrounding blanks and its 1-based place among the controls of its kind
    // with that label
    std::string control;
    int nth = 1;
    double value = 0.0;            // type: the number; time: the seconds
    std::optional<int> entryIndex; // choose: by 0-based index ...
    std::string entryText;         // ... or by the entry's text
    std::vector<int> positions;    // nudge: the drag button's successive positions
    std::optional<std::string> item; // pick: the item; none picks no item
    std::vector<std::string> items;  // select
    // frame: the viewport's new pixels per unit and the window pixel the
    // world origin projects to
    double scale = 0.0;
    double centerX = 0.0, centerY = 0.0;
};

struct Scenario {
    std::string file;   // as given, for messages
    std::string folder; // the folder relative module paths start from
    std::string module; // a tool name or a module file path
    int moduleLine = 0;
    double time = 0.0;
    std::vector<ItemSetup> items;
    // A scene read from a glTF file in place of the items: the file's path
    // as read, what the reading said, and what writing it back needs.
    std::string sceneFile;
    std::vector<std::string> sceneNotes;
    std::shared_ptr<const gltf::Kept> sceneKept;
    std::vector<std::string> selection;
    std::vector<ViewportSetup> viewports;
    std::vector<Step> steps;
    // The line of a last appended step that was cut off while it was being
    // written (a recording that ended mid-step): it is not among the
    // steps. 0 when there is none.
    int cutOffLine = 0;
};

const char *actionName(Action action);
const char *viewName(host::View view);

// "FILE:LINE: step N (ACTION): " or "FILE: step N (ACTION): ".
std::string stepPrefix(const Scenario &scenario, const Step &step);

// Parses a scenario. Step objects may also follow the scenario's object,
// one a line, as a recording appends them; a last one that was cut off in
// the middle is left out (`cutOffLine`). Anything wrong (malformed JSON, an unknown or misspelt
// field, a value of the wrong type, a name that is not in the scene) throws
// InputError naming the file, the line and the step.
Scenario parseScenario(const std::string &text, const std::string &file, const std::string &folder);
Scenario loadScenario(const std::string &path);

// Puts the glTF scene at `path` in place of the scenario's scene (its items
// or its own glTF scene); the selection, time and steps stay. A selected
// item the new scene lacks, or a file that cannot be read, throws
// InputError.
void replaceScene(Scenario &scenario, const std::string &path);
// A scenario of the glTF scene at `path`, every item selected, the three
// views, no module and no steps.
Scenario sceneScenario(const std::string &path);

// Refuses items whose parents name no item, make a loop or a chain of more
// than host::Scene::maxParentDepth parents; messages start with `where`.
void checkParents(const std::vector<ItemSetup> &items, const std::string &where);

// One step object, as a scenario file's "steps" hold them, read against
// `scenario`'s scene and viewports and numbered as the step after its last.
// Messages start with `source`. Throws InputError as parseScenario does.
Step parseStep(const std::string &text, const Scenario &scenario, const std::string &source);

} // namespace replay
