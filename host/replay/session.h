// session.h: playing a scenario on the headless host and collecting what the
// tool changed.
#pragma once

#include "replay/scenario.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace replay {

// A channel at the current time: the value of its key there, or, without a
// key, the value the channel has there anyway.
struct KeyAt {
    bool keyed = false;
    double value = 0.0;
};

struct ChannelChange {
    std::string item, channel;
    KeyAt before, after;
};

// "created", "changed", "kept" (a key with the same value), "removed" or
// "none" (no key before or after).
const char *changeName(const ChannelChange &change);

struct ItemPose {
    std::string name;
    bool selected = false;
    host::Vec3 positionBefore{}, positionAfter{}; // in the world: through the item's parents

    host::Vec3 rotationBefore{}, rotationAfter{};
};

struct FieldValue {
    std::string label; // without surrounding blanks
    int nth = 1;       // its place among the controls of its kind with that label
    std::string kind;  // "float", "choice", "info", "list"
    std::optional<double> number; // float: the value; choice: the index
    std::string text;  // choice: the entry; info: the text; list: the item
};

struct PanelState {
    std::string title;
    bool open = false;
    std::vector<FieldValue> fields;
};

// Where the tool shows its origin in one kind of view, as its drawing
// says; the coordinate along the view's depth axis is 0.
struct OriginMark {
    host::View view;
    host::Vec3 point;
};

struct Outcome {
    std::string title;  // what was played: the scenario file or a demo's name
    std::string modulePath, server;
    double time = 0.0;  // the current time at the end, where keys are compared
    std::vector<ChannelChange> channels; // the position and rotation channels, and any other keyed at the time
    std::vector<ItemPose> items;
    std::optional<PanelState> panel;     // the tool's last panel
    std::vector<OriginMark> origins;     // none when the tool draws no origin or is done
    std::vector<ViewportSetup> viewports; // the scenario's
};

// A scenario's scene and module, played one step at a time. `toolhost run`
// plays every step and reads the outcome; the studio plays the steps a user
// takes in the browser and reads the state after each.
class Session {
public:
    // Builds the scene and opens the module; nothing is played yet. The
    // scenario must outlive the session. A module that will not load throws
    // InputError naming the file and line.
    explicit Session(const Scenario &scenario);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // A step the scene or the panel cannot do (a control or item that does
    // not exist, a move without a press, ...), or a tool that will not
    // activate, throws InputError naming the file, line and step. Most steps
    // are refused before they reach the tool; a drag whose move is refused
    // has pressed already.
    void play(const Step &step);

    // The keys compared with those before the first step, the items, the
    // panel and the origin marks, now.
    Outcome outcome();

    host::Host &host();
    host::Tool *activeTool(); // null before "activate" and after "done"
    // What the active tool draws in one of the scenario's viewports, in its
    // window pixels; nothing without an active tool.
    std::vector<host::DrawnLine> drawing(int viewport);

private:
    class Player;
    std::unique_ptr<Player> player_;
};

// Plays every step: a Session, then its outcome.
Outcome play(const Scenario &scenario);

// Each control of a panel with its place (from 1) among the controls of its
// kind with the same label: how steps name controls.
std::vector<std::pair<host::Control *, int>> numbered(host::Panel &panel);

// The drag button on the row of a float field, the first to its right; null
// when there is none. A "nudge" step works it.
host::Control *dragButtonBeside(const host::Control &field);

// A control's label as steps name it: without surrounding blanks.
std::string trimmed(const std::string &label);

} // namespace replay
