// panels.h: the headless host's floating panels and their controls, as
// the panel service makes them and a test works them.
#pragma once

#include "host_interface.h"
#include "pointee_iterator.h"

#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Panel;

// The kinds of control the host makes, by the type name a module asks for:
// "ChoiceControl", "TextControl", "FloatControl", "DragButtonControl",
// "ButtonControl", "InfoControl", "LWListControl"; any other is unknown.
enum class ControlKind { choice, text, floatField, dragButton, button, info, itemList, unknown };

// A type name's kind, and the size a new control of it gets:
//   ChoiceControl 150x20, TextControl 100x16, FloatControl 80x20,
//   DragButtonControl 30x20, ButtonControl 60x20, InfoControl 80x20,
//   LWListControl 100x60.
struct ControlType {
    std::string_view typeName;
    ControlKind kind;
    int width, height;
};
// The type of that name, or null for a name the host does not make
// (addControl refuses it).
const ControlType *controlType(std::string_view typeName);

// A control as addControl made it. The value attribute (4) keeps one value
// per ControlValue kind: integer for kind 2, number for kind 3, text for
// kind 1; reading gives the variant of the kind the caller asks for.
struct Control {
    std::string typeName;  // "FloatControl", ...
    ControlKind kind = ControlKind::unknown; // of typeName
    ControlDesc desc{};    // as the module passed it
    std::string label;
    std::vector<std::string> entries; // a choice's entries or a text control's lines, copied at creation
    int x = 0, y = 0, width = 0, height = 0;
    intptr_t integer = 0;  // choice index, drag-button position, list item
    double number = 0.0;   // a float field's value
    std::string text;      // an info field's text
    intptr_t eventHandler = 0;
    intptr_t userData = 0;
    Panel *panel = nullptr; // the panel it belongs to
};

// A panel's controls, in creation order. It holds handles into the host's
// ControlStore and reads like a container of Control.
class ControlList {
public:
    using iterator = PointeeIterator<Control>;

    iterator begin() const { return iterator(controls_.begin()); }
    iterator end() const { return iterator(controls_.end()); }
    std::size_t size() const { return controls_.size(); }
    bool empty() const { return controls_.empty(); }
    Control &operator[](std::size_t i) const { return *controls_[i]; }
    Control &front() const { return *controls_.front(); }
    Control &back() const { return *controls_.back(); }

    void push_back(Control &control) { controls_.push_back(&control); }
    void clear() { controls_.clear(); }

private:
    std::vector<Control *> controls_;
};

struct Panel {
    std::string title;
    ControlList controls; // in creation order; ControlId is a Control*
    bool open = false;
    // A destroyed panel keeps this record, so its handle stays answerable
    // (calls naming it are refused) and a test can read what happened to it.
    // Its controls are freed, unless Host::reuseControls is off (see there).
    bool destroyed = false;
    int width = 0, height = 0;
    PanelCloseFunc closeCallback = nullptr;

    // What the module asked of this panel.
    int addControlCalls = 0; // including refused ones; Faults::addControlFailsAt counts these
    int openCalls = 0;
    int closeCalls = 0;      // closePanel through the service (not the user's close)
    int destroyCalls = 0;

    // The n-th control (0-based) with this label, or null.
    Control *find(const std::string &label, int occurrence = 0);
    Control *at(std::size_t index) { return index < controls.size() ? &controls[index] : nullptr; }
};

// Where the host keeps every control it makes. The storage never moves or
// shrinks while the host lives, so a handle, even one of a freed control,
// always points at a Control: a test reading it never reads freed memory.
// A freed control is cleared (it belongs to no panel) and waits to be made
// again: make() takes the one freed longest ago, so the controls of a panel
// built after a destroyed one of the same make-up get exactly the handles the
// destroyed panel's controls had.
class ControlStore {
public:
    Control &make();             // a cleared control: a freed one if any
    void free(Control &control); // clears it and keeps it for make()

private:
    std::deque<Control> controls_;
    std::deque<Control *> freed_; // oldest first
};

// New controls are stacked in creation order: x = 10; the first at y = 10,
// each next one 4 pixels below the bottom (y + height) of the one before.

} // namespace host
